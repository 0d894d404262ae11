/*
 * Builds a label and a wrapping group of option chips that report clicks without changing
 * themselves. Each chip's callback carries its own option string to the shared onToggle. The look
 * depends on the checked state, which the owner can set through the buttons in chips_; a change
 * then also renews the chip's palette. Size and painting use the same paddings and have to be
 * changed together.
 */
#include "app/ui/shared/views/controls/chips_row.h"

#include <cmath>

#include <QAbstractButton>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include "app/ui/shared/theme/theme_helpers.h"
#include "app/ui/shared/views/controls/wrap_box.h"
#include "app/ui/shared/views/icons/practice_icon.h"
#include "app/ui/shared/views/text/base_text.h"

namespace {

constexpr int kTick = 16;

// One option as a button, either a flat chip or an outlined pill. Its checked state decides the
// tick, the width and, for the flat kind, the fill and text colour.
class OptionChip final : public QAbstractButton {
public:
    OptionChip(const QString& option, bool selected, bool pill, std::function<void()> onTap)
        : pill_(pill), onTap_(std::move(onTap))
    {
        setText(option);
        setCheckable(true);
        setChecked(selected);
        setCursor(Qt::PointingHandCursor);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        // The palette tells what the chip paints, for assistive technology and the checks that read it.
        followPaintedColour();
        // The setChecked above runs before this connection and is not heard by it, which is why
        // the colour is also set once directly.
        connect(this, &QAbstractButton::toggled, this, [this] { followPaintedColour(); });
    }

    void followPaintedColour()
    {
        QPalette p = palette();
        p.setColor(QPalette::ButtonText, textStyle().color);
        setPalette(p);
    }

    // A pill keeps the primary colour when checked because it is never filled; a flat chip turns
    // to on-primary to stand out from its primary fill.
    TextStyle textStyle() const
    {
        if (pill_)
            return ThemeHelpers::bodyMedium().withColor(ThemeHelpers::primaryColor());
        return ThemeHelpers::bodySmall().withColor(isChecked() ? ThemeHelpers::onPrimary() : ThemeHelpers::primaryColor());
    }

    QSize sizeHint() const override
    {
        const int label = int(std::ceil(QFontMetricsF(textStyle().font).horizontalAdvance(text())));
        const int tick = isChecked() ? kTick + 4 : 0;
        if (pill_)
            return {8 + tick + label + 8, std::max(24, QFontMetrics(textStyle().font).height() + 8)};
        // A label of 40 pixels gives 8 + 4 + 40 + 4 + 8 = 64 unchecked, and 84 with the tick of 16
        // and its gap of 4.
        return {8 + tick + 4 + label + 4 + 8, 32};
    }

protected:
    // Leaves out the base class's toggle, so a click alone does not alter the chip.
    void nextCheckState() override
    {
        if (onTap_)
            onTap_();
    }

    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The half-pixel inset puts the 1-pixel outline on whole pixels and keeps it inside the
        // widget.
        const QRectF area = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        const QColor primary = ThemeHelpers::primaryColor();
        const qreal radius = pill_ ? area.height() / 2 : 20;
        QPainterPath shape;
        // The radius is limited to half the height: a flat chip 32 high has an area of 31 and so
        // corners of 15.5 instead of 20.
        shape.addRoundedRect(area, std::min(radius, area.height() / 2), std::min(radius, area.height() / 2));
        const QColor line = isChecked() ? primary : ThemeHelpers::withAlpha(primary, 120);
        if (!pill_)
            painter.fillPath(shape, isChecked() ? primary : ThemeHelpers::white());
        painter.setPen(QPen(line, 1));
        painter.drawPath(shape);
        const TextStyle style = textStyle();
        // The left padding counted in sizeHint: 8 for a pill, 8 + 4 for a flat chip.
        qreal x = pill_ ? 8 : 12;
        if (isChecked()) {
            PracticeIcon::paint(painter, QRectF(x, (height() - kTick) / 2.0, kTick, kTick), Symbols::check, kTick,
                                style.color);
            x += kTick + 4;
        }
        painter.setFont(style.font);
        painter.setPen(style.color);
        painter.drawText(QRectF(x, 0, width() - x, height()), Qt::AlignLeft | Qt::AlignVCenter, text());
    }

private:
    bool pill_;
    std::function<void()> onTap_;
};

} // namespace

ChipsRow::ChipsRow(const QString& label, const QStringList& options, const QSet<QString>& selected,
                   std::function<void(const QString&)> onToggle, bool pillStyle, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("ChipsRow"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(new TextBodyMedium(label, {.color = ThemeHelpers::onPrimaryContainer()}));
    column->addSpacing(6);
    QList<QWidget*> chips;
    for (const QString& option : options) {
        // The callback and the option are captured by value, since the chip outlives this
        // constructor's arguments.
        auto* chip = new OptionChip(option, selected.contains(option), pillStyle, [onToggle, option] {
            if (onToggle)
                onToggle(option);
        });
        chips_.append(chip);
        // The same chips twice: a list of QAbstractButton pointers does not convert to the list of
        // QWidget pointers built for WrapBox.
        chips.append(chip);
    }
    column->addWidget(new WrapBox(chips, 4, 4));
}
