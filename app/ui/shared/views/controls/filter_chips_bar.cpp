#include "app/ui/shared/views/controls/filter_chips_bar.h"

#include <algorithm>
#include <cmath>

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

#include "app/ui/shared/theme/theme_helpers.h"
#include "app/ui/shared/views/buttons/buttons.h"
#include "app/ui/shared/views/chrome/tooltip_default.h"
#include "app/ui/shared/views/controls/wrap_box.h"
#include "app/ui/shared/views/layout/practice_rounded_l_shape.h"
#include "app/ui/shared/views/text/base_text.h"

namespace {

// A flat chip without tick: filled with its accent (the primary colour by default) when selected, a 1-pixel on-primary line in the
// rounded chip shape.
class OptionChip final : public QAbstractButton {
public:
    explicit OptionChip(FilterChipOption option) : option_(std::move(option))
    {
        setCheckable(true);
        setChecked(option_.selected);
        setText(option_.label);
        setCursor(Qt::PointingHandCursor);
        setAttribute(Qt::WA_Hover);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        // The palette tells what the chip paints, for assistive technology and the checks that read it.
        QPalette p = palette();
        p.setColor(QPalette::ButtonText, ThemeHelpers::titleSmall().color);
        setPalette(p);
    }

    QSize sizeHint() const override
    {
        const int label = int(std::ceil(QFontMetricsF(ThemeHelpers::titleSmall().font).horizontalAdvance(text())));
        return {12 + label + 12, 32};
    }

protected:
    void nextCheckState() override
    {
        if (option_.onSelected)
            option_.onSelected(!option_.selected);
    }

    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QPainterPath shape = PracticeRoundedLShape::path(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
        if (option_.selected)
            painter.fillPath(shape, option_.accentColor.value_or(ThemeHelpers::primaryColor()));
        else if (underMouse())
            painter.fillPath(shape, ThemeHelpers::white(0.08));
        painter.setPen(QPen(ThemeHelpers::onPrimary(), 1));
        painter.drawPath(shape);
        const TextStyle style = ThemeHelpers::titleSmall();
        painter.setFont(style.font);
        painter.setPen(style.color);
        painter.drawText(rect(), Qt::AlignCenter, text());
    }

private:
    FilterChipOption option_;
};

} // namespace

FilterChipsBar::FilterChipsBar(bool visible, QList<FilterChipOption> options, std::function<void()> onClose,
                               Scheduler& scheduler, QWidget* parent)
    : QWidget(parent), shown_(visible), transition_(scheduler)
{
    setObjectName(QStringLiteral("FilterChipsBar"));
    body_ = new QWidget(this);
    auto* row = new QHBoxLayout(body_);
    row->setContentsMargins(0, 0, 0, 16);
    row->setSpacing(0);
    auto* title = new QWidget(body_);
    auto* titleLayout = new QVBoxLayout(title);
    titleLayout->setContentsMargins(0, 4, 8, 0);
    titleLayout->addWidget(new TextTitleMedium(QStringLiteral("Filtern:"), {}, title));
    row->addWidget(title, 0, Qt::AlignTop);
    QList<QWidget*> chips;
    for (FilterChipOption& option : options) {
        auto* chip = new OptionChip(std::move(option));
        chips_.append(chip);
        chips.append(chip);
    }
    row->addWidget(new WrapBox(chips, 8, 4, body_), 1, Qt::AlignTop);
    if (onClose) {
        close_ = new TooltipDefault(new ButtonIcon(Symbols::close, std::move(onClose), ThemeHelpers::onPrimary()),
                                    QStringLiteral("Filter schließen"), {}, scheduler, body_);
        row->addWidget(close_, 0, Qt::AlignTop);
    }

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(body_, 0, Qt::AlignTop);
    setMaximumHeight(shown_ ? QWIDGETSIZE_MAX : 0);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Maximum);
}

int FilterChipsBar::fullHeight() const
{
    return body_->sizeHint().height();
}

void FilterChipsBar::setShown(bool shown)
{
    if (shown == shown_)
        return;
    shown_ = shown;
    const qreal from = std::min(maximumHeight(), fullHeight());
    const qreal to = shown ? fullHeight() : 0;
    transition_.start(
        from, to, kTransition, QEasingCurve(QEasingCurve::Linear), [this](qreal height) { setMaximumHeight(int(std::round(height))); },
        [this] {
            if (shown_)
                setMaximumHeight(QWIDGETSIZE_MAX);
        });
}
