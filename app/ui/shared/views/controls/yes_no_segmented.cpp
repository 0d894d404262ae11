/*
 * Draws a rounded box around two Segment buttons and passes their clicks to one callback. The
 * filled segment is chosen at construction; a click calls onChanged and leaves both checked states
 * as they are. The box paints only the background and outline, and each segment paints its own
 * fill and label over it.
 */
#include "app/ui/shared/views/controls/yes_no_segmented.h"

#include <cmath>

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>

#include "app/ui/shared/theme/theme_helpers.h"

namespace {

// Turns an opacity from 0 to 1 into an alpha from 0 to 255: 0.45 gives 114.75, rounded to 115.
QColor at(const QColor& color, qreal opacity)
{
    return ThemeHelpers::withAlpha(color, qRound(255 * opacity));
}

// One half of the control. The checked state picks both the fill and the text colour, and a click
// goes out through onTap_, so the class needs no signal of its own.
class Segment final : public QAbstractButton {
public:
    Segment(const QString& label, bool selected, QColor fill, std::function<void()> onTap)
        : fill_(std::move(fill)), onTap_(std::move(onTap))
    {
        setText(label);
        setCheckable(true);
        setChecked(selected);
        setCursor(Qt::PointingHandCursor);
        // The palette carries the painted text colour, so that whatever reads the button's colours
        // (accessibility, the readability check) sees the real one.
        QPalette palette = this->palette();
        // Has to follow setChecked, because textStyle picks the colour by the checked state.
        palette.setColor(QPalette::ButtonText, textStyle().color);
        setPalette(palette);
    }

    TextStyle textStyle() const
    {
        TextStyle style = ThemeHelpers::bodyMedium().withColor(isChecked() ? ThemeHelpers::onPrimary()
                                                                           : ThemeHelpers::onPrimaryContainer());
        style.font.setWeight(QFont::DemiBold);
        return style;
    }

    QSize sizeHint() const override
    {
        const QFontMetricsF metrics(textStyle().font);
        // The centred label gets 18 pixels on each side, and short ones are widened to 62: a label
        // 20.3 wide gives 21 + 36 = 57 and so 62, one 40 wide gives 76.
        const int width = std::max(62, int(std::ceil(metrics.horizontalAdvance(text()))) + 36);
        return {width, int(std::ceil(metrics.height())) + 14};
    }

protected:
    // Leaves the checked state alone, unlike the base class, so a click on the filled segment
    // reports its value again.
    void nextCheckState() override
    {
        if (onTap_)
            onTap_();
    }

    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        if (isChecked()) {
            QPainterPath shape;
            shape.addRoundedRect(QRectF(rect()), 8, 8);
            painter.fillPath(shape, fill_);
        }
        const TextStyle style = textStyle();
        painter.setFont(style.font);
        painter.setPen(style.color);
        painter.drawText(rect(), Qt::AlignCenter, text());
    }

private:
    QColor fill_;
    std::function<void()> onTap_;
};

} // namespace

YesNoSegmented::YesNoSegmented(std::optional<bool> value, std::function<void(bool)> onChanged, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("YesNoSegmented"));
    setAttribute(Qt::WA_TranslucentBackground);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // An empty optional equals neither true nor false, so without a value both segments start
    // unchecked. Each segment holds its own copy of onChanged.
    yes_ = new Segment(QStringLiteral("Ja"), value == true, ThemeHelpers::primaryColor(), [onChanged] {
        if (onChanged)
            onChanged(true);
    });
    no_ = new Segment(QStringLiteral("Nein"), value == false, at(ThemeHelpers::onPrimaryContainer(), 0.45), [onChanged] {
        if (onChanged)
            onChanged(false);
    });
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(3, 3, 3, 3);
    row->setSpacing(3);
    row->addWidget(yes_);
    row->addWidget(no_);
}

void YesNoSegmented::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Inset by half the pen's width of 1.5, so that the outline is not clipped.
    const QRectF area = QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75);
    QPainterPath shape;
    shape.addRoundedRect(area, 10, 10);
    painter.fillPath(shape, at(ThemeHelpers::onPrimary(), 0.55));
    painter.setPen(QPen(at(ThemeHelpers::onPrimaryContainer(), 0.22), 1.5));
    painter.drawPath(shape);
}
