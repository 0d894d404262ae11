/*
 * Lets the user pick one of the offered palette colours in a dialog. The choice is held as a
 * palette index in selected_: the constructor fills it from the current colour, a tap on a tile
 * sets it through select(), and render() derives tile marks, preview line and primary button from
 * it. The colour leaves as a QColor through onColorChosen when the primary action runs.
 * showColorPicker() wraps the widget in a dialog and waits for it to close, without using the
 * dialog's own result.
 */
#include "app/ui/office/screens/therapists/detail/predefined_color_picker_dialog.h"

#include <algorithm>

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include "app/data/entities/therapist_colors.h"
#include "app/ui/office/screens/shared/therapist_detail_texts.h"
#include "app/ui/shared/theme/theme_helpers.h"
#include "app/ui/shared/views/buttons/buttons.h"
#include "app/ui/shared/views/buttons/clickable_surface.h"
#include "app/ui/shared/views/buttons/kit_button.h"
#include "app/ui/shared/views/dialogs/dialogs.h"
#include "app/ui/shared/views/dialogs/show_dialog.h"
#include "app/ui/shared/views/layout/wrap_layout.h"
#include "app/ui/shared/views/text/base_text.h"

using namespace Qt::StringLiterals;

namespace therapist_detail {

namespace {

// Opacity runs from 0 to 1; the tile border uses 0.2 and the secondary texts use 0.7.
QColor faded(qreal opacity)
{
    QColor color = ThemeHelpers::onPrimary();
    color.setAlphaF(opacity);
    return color;
}

// One palette colour: a 76 × 68 tile with its name at the bottom; the selected one framed, with a check.
class ColorTile final : public ClickableSurface {
public:
    // The index is the one within the palette, not the position among the tiles. Colour and name
    // are looked up from it at each paint.
    ColorTile(int index, std::function<void()> onTap, QWidget* parent)
        : ClickableSurface(std::move(onTap), parent), index_(index)
    {
        setFixedSize(76, 68);
        setCursor(Qt::PointingHandCursor);
    }

    void setSelected(bool selected)
    {
        selected_ = selected;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The inset of 1.5 is half of the 3 pixel frame of a selected tile. A pen is centred on
        // its line, so with a width of 76 the box runs from 1.5 to 74.5 and its frame from 0 to
        // 76, without being cut off at the widget's edge.
        const QRectF box = QRectF(rect()).adjusted(1.5, 1.5, -1.5, -1.5);
        painter.setBrush(therapistColors(index_));
        painter.setPen(selected_ ? QPen(ThemeHelpers::onPrimary(), 3) : QPen(faded(0.2), 1));
        painter.drawRoundedRect(box, 16, 16);
        QFont font = painter.font();
        font.setPixelSize(11);
        font.setWeight(QFont::DemiBold);
        painter.setFont(font);
        painter.setPen(ThemeHelpers::white());
        painter.drawText(box.adjusted(4, 0, -4, -6), Qt::AlignHCenter | Qt::AlignBottom, colorName(index_));
        if (selected_) {
            // With the box ending at 74.5 and starting at 1.5 from the top, the badge spans 52.5
            // to 70.5 across and 5.5 to 23.5 down. The tick then goes from (57, 14.5) over (60,
            // 18.5) to (66.5, 10.5).
            const QRectF badge(box.right() - 22, box.top() + 4, 18, 18);
            painter.setPen(Qt::NoPen);
            painter.setBrush(ThemeHelpers::white());
            painter.drawEllipse(badge);
            QPainterPath tick;
            tick.moveTo(badge.left() + 4.5, badge.center().y());
            tick.lineTo(badge.left() + 7.5, badge.bottom() - 5);
            tick.lineTo(badge.right() - 4, badge.top() + 5);
            painter.setPen(QPen(therapistColors(index_), 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            painter.setBrush(Qt::NoBrush);
            painter.drawPath(tick);
        }
    }

private:
    int index_;
    bool selected_ = false;
};

// The preview square beside the selection text. Without a colour it hides itself, so the layout
// gives its place to the label.
class SelectionSquare final : public QWidget {
public:
    explicit SelectionSquare(QWidget* parent) : QWidget(parent) { setFixedSize(20, 20); }
    void setColor(std::optional<QColor> color)
    {
        color_ = color;
        setVisible(color.has_value());
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        if (!color_)
            return;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(*color_);
        painter.drawRoundedRect(rect(), 4, 4);
    }

private:
    std::optional<QColor> color_;
};

} // namespace

PredefinedColorPickerDialog::PredefinedColorPickerDialog(Options options, std::function<void()> close, QWidget* parent)
    : QWidget(parent), options_(std::move(options))
{
    if (options_.currentColor) {
        // A palette colour that is not offered starts with no selection. Otherwise the primary
        // button would be active while no tile is marked.
        const std::optional<int> index = paletteIndexOf(*options_.currentColor);
        const std::vector<int>& offered = offeredColorIndices();
        if (index && std::find(offered.begin(), offered.end(), *index) != offered.end())
            selected_ = index;
    }

    auto* content = new QWidget();
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(new TextBodyMedium(introText(), {.color = faded(0.7)}, {}, content));
    column->addSpacing(16);
    auto* tiles = new QWidget(content);
    auto* wrap = new WrapLayout(tiles, 8, 8);
    for (int index : offeredColorIndices()) {
        auto* tile = new ColorTile(index, [this, index] { select(index); }, tiles);
        wrap->addWidget(tile);
        // Stored as QWidget pointers because the header does not know ColorTile; render() casts
        // them back, so only ColorTile objects may go in here.
        tiles_.emplace_back(index, tile);
    }
    column->addWidget(tiles);
    column->addSpacing(16);
    auto* selection = new QWidget(content);
    auto* line = new QHBoxLayout(selection);
    line->setContentsMargins(8, 8, 8, 8);
    line->setSpacing(8);
    selectionSquare_ = new SelectionSquare(selection);
    line->addWidget(selectionSquare_);
    selectionLabel_ = new TextBodyMedium(QString(), {}, {}, selection);
    line->addWidget(selectionLabel_);
    selectionHex_ = new TextBodyMedium(QString(), {.color = faded(0.7)}, {}, selection);
    line->addWidget(selectionHex_);
    line->addStretch(1);
    column->addWidget(selection);

    frame_ = new DialogAlertContent({.title = u"Farbe auswählen"_s,
                                     .content = content,
                                     .primaryLabel = u"Übernehmen"_s,
                                     .cancelLabel = u"Abbrechen"_s,
                                     .onPrimaryAction =
                                         [this] {
                                             // Checks the selection again at the press, besides
                                             // the button being disabled, because dereferencing an
                                             // empty selected_ would be undefined.
                                             if (selected_ && options_.onColorChosen)
                                                 options_.onColorChosen(therapistColors(*selected_));
                                         }},
                                    std::move(close), this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(frame_);
    // Runs after frame_ is set, so that the primary button gets its first enabled state too.
    render();
}

QString PredefinedColorPickerDialog::introText() const
{
    // A missing and an empty name are treated alike, which avoids a sentence with a gap in it.
    if (!options_.therapistName || options_.therapistName->isEmpty())
        return u"Diese Farbe kennzeichnet den Therapeuten in Kalender, Terminen und Patientenliste."_s;
    return u"Diese Farbe kennzeichnet "_s + *options_.therapistName + u" in Kalender, Terminen und Patientenliste."_s;
}

// Joins in one string what render() spreads over two labels, so a change of wording has to be made
// in both places.
QString PredefinedColorPickerDialog::selectionText() const
{
    if (!selected_)
        return u"Keine Farbe ausgewählt"_s;
    return u"Ausgewählt: "_s + colorName(*selected_) + u" "_s + colorHexText(therapistColors(*selected_));
}

// Expects the index of an offered tile and does not check it: another index would enable the
// button with no tile marked.
void PredefinedColorPickerDialog::select(int paletteIndex)
{
    selected_ = paletteIndex;
    render();
}

void PredefinedColorPickerDialog::render()
{
    // An empty optional equals no index, so without a selection this clears the mark of each tile.
    for (auto& [index, tile] : tiles_)
        static_cast<ColorTile*>(tile)->setSelected(selected_ == index);
    static_cast<SelectionSquare*>(selectionSquare_)
        ->setColor(selected_ ? std::optional<QColor>(therapistColors(*selected_)) : std::nullopt);
    selectionLabel_->setText(selected_ ? u"Ausgewählt: "_s + colorName(*selected_) : u"Keine Farbe ausgewählt"_s);
    selectionHex_->setText(selected_ ? colorHexText(therapistColors(*selected_)) : QString());
    selectionHex_->setVisible(selected_.has_value());
    if (frame_ && frame_->primaryButton())
        frame_->primaryButton()->button()->setEnabled(selected_.has_value());
}

// The arguments are taken by value because the coroutine is suspended while the dialog is open,
// and references could dangle by then.
QCoro::Task<void> showColorPicker(QWidget* context, std::optional<qint64> colorIndex, std::optional<QString> therapistName,
                                  std::function<void(QColor)> onColorChosen)
{
    std::optional<QColor> current;
    if (colorIndex)
        current = therapistColors(*colorIndex);
    std::function<QWidget*(DialogClose<bool>)> build = [current, therapistName, onColorChosen](DialogClose<bool> close) -> QWidget* {
        // The builder passes copies into the options. The close function ends the dialog with an
        // empty result in each case, since the colour travels through onColorChosen alone.
        return new PredefinedColorPickerDialog(
            {.currentColor = current, .therapistName = therapistName, .onColorChosen = onColorChosen},
            [close] { close(std::nullopt); });
    };
    QCoro::Task<std::optional<bool>> shown = showDialog<bool>(context, std::move(build));
    co_await shown;
}

} // namespace therapist_detail
