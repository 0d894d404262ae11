/*
 * Shows a therapist's colour as a swatch beside its name and hex text. The palette index in
 * values_ is the source of all three: setValues() stores it, recolours the swatch and refills both
 * texts through the public getters. The tap action is fixed at construction and is shared by the
 * swatch and the button.
 */
#include "app/ui/office/screens/therapists/detail/therapist_color_section.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

#include "app/data/entities/therapist_colors.h"
#include "app/ui/office/screens/shared/therapist_detail_texts.h"
#include "app/ui/shared/theme/theme_helpers.h"
#include "app/ui/shared/views/buttons/buttons.h"
#include "app/ui/shared/views/buttons/clickable_surface.h"
#include "app/ui/shared/views/buttons/kit_button.h"
#include "app/ui/shared/views/sections/section.h"
#include "app/ui/shared/views/text/base_text.h"

using namespace Qt::StringLiterals;

namespace therapist_detail {

namespace {

// Fills its whole area with one colour. The setter schedules a repaint, so a new colour needs no
// rebuild of the section.
class ColorSwatch final : public ClickableSurface {
public:
    explicit ColorSwatch(QWidget* parent) : ClickableSurface(parent) { setFixedSize(56, 56); }

    void setColor(const QColor& color)
    {
        color_ = color;
        update();
    }
    void setOnTap(std::function<void()> onTap)
    {
        setOnClick(std::move(onTap));
        // Asks hasOnClick() after the handler was set, so the cursor matches the new state: an
        // empty function gives the arrow.
        setCursor(hasOnClick() ? Qt::PointingHandCursor : Qt::ArrowCursor);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(color_);
        painter.drawRoundedRect(rect(), 16, 16);
    }

private:
    QColor color_;
};

} // namespace

TherapistColorSection::TherapistColorSection(Values values, std::function<void()> onTap, QWidget* parent)
    : QWidget(parent), onTap_(std::move(onTap))
{
    auto* content = new QWidget();
    auto* row = new QHBoxLayout(content);
    row->setContentsMargins(16, 16, 16, 16);
    row->setSpacing(16);
    auto* swatch = new ColorSwatch(content);
    swatch->setOnTap(onTap_);
    // Kept as a QWidget pointer because ColorSwatch is local to this file; setValues() casts it
    // back.
    swatch_ = swatch;
    row->addWidget(swatch_);
    auto* texts = new QVBoxLayout();
    texts->setSpacing(4);
    name_ = new TextTitleMedium(QString(), {}, content);
    texts->addWidget(name_);
    QColor faded = ThemeHelpers::onPrimary();
    faded.setAlphaF(0.7);
    detail_ = new TextBodySmall(QString(), {.maxLines = 2, .color = faded}, std::nullopt, content);
    texts->addWidget(detail_);
    // The stretch hands the spare width to the texts and pushes the button to the end of the row.
    row->addLayout(texts, 1);
    // Without a tap action change_ stays null, so callers of changeButton() have to expect that.
    if (onTap_) {
        change_ = new ButtonOutlined(u"Ändern"_s, {.onPressed = onTap_}, Scheduler::system(), content);
        row->addWidget(change_, 0, Qt::AlignVCenter);
    }
    section_ = new Section(content, {.title = u"Kennfarbe"_s, .padding = QMargins(), .subtitle = u"In Kalender & Patientenliste"_s});
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(section_);
    // Comes last because setValues() uses the swatch and both labels without null checks.
    setValues(std::move(values));
}

void TherapistColorSection::setValues(Values values)
{
    values_ = std::move(values);
    static_cast<ColorSwatch*>(swatch_)->setColor(shownColor());
    name_->setText(colorNameText());
    detail_->setText(detailText());
}

QColor TherapistColorSection::shownColor() const
{
    return therapistColors(values_.colorIndex);
}

QString TherapistColorSection::colorNameText() const
{
    return colorName(values_.colorIndex);
}

// Takes the hex text from shownColor(), so it cannot differ from the swatch for the same values.
QString TherapistColorSection::detailText() const
{
    return colorHexText(shownColor()) + u" · kennzeichnet "_s + values_.firstName + u" in allen Ansichten"_s;
}

} // namespace therapist_detail
