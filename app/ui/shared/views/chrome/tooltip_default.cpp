/*
 * Opens a message bubble near a wrapped child widget and takes it away again. Pointer and click
 * events lead to showTooltip and hideTooltip, at once or through the one timer, and both cancel
 * that timer first, so an older wait cannot act on a newer state. Each opening builds a fresh
 * TooltipBubble in the window, measures it with sizeFor and then places and shows it. As the
 * bubble belongs to the window and not to the wrapper, the wrapper has to hide and delete it
 * itself.
 */
#include "app/ui/shared/views/chrome/tooltip_default.h"

#include <algorithm>
#include <cmath>

#include <QEnterEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include "app/ui/shared/theme/theme_helpers.h"
#include "app/ui/shared/views/text/base_text.h"

namespace {

constexpr QMargins kBubblePadding(16, 6, 16, 8);
constexpr int kBubbleMinHeight = 24;
constexpr int kWindowMargin = 8;

} // namespace

// The bubble: a child of the window, raised over everything, closed by a click on it.
class TooltipBubble final : public QWidget {
public:
    TooltipBubble(const QString& message, const QColor& background, const TextStyle& style, int radius, QWidget* window)
        : QWidget(window), message_(message), background_(background), style_(style), radius_(radius)
    {
        setObjectName(QStringLiteral("TooltipBubble"));
        setAttribute(Qt::WA_TranslucentBackground);
    }

    QString message() const { return message_; }

    // The width follows the longest line of the message, up to maxWidth, and the height the number
    // of lines after wrapping. The text keeps at least 1 pixel, even where the padding alone
    // exceeds maxWidth.
    QSize sizeFor(int maxWidth) const
    {
        const int textWidth = std::max(1, maxWidth - kBubblePadding.left() - kBubblePadding.right());
        const QFontMetricsF metrics(style_.font);
        qreal natural = 0;
        for (const QString& part : message_.split(QLatin1Char('\n')))
            natural = std::max(natural, metrics.horizontalAdvance(part));
        // The extra pixel makes up for rounding, so that text which just fits is not wrapped: a
        // natural width of 100.3 gives 102, and 134 with the padding.
        const int width = std::min(textWidth, int(std::ceil(natural)) + 1);
        const QStringList lines = layoutTextLines(message_, style_.font, width, std::nullopt, TextOverflow::clip);
        // pixelSize() is -1 for a font set in points, so the style's font needs a pixel size. One
        // line at 14 pixels and a height of 1.5 takes 21, and 35 with the padding.
        const qreal lineHeight = style_.font.pixelSize() * style_.height;
        const int height = int(std::ceil(lines.size() * lineHeight)) + kBubblePadding.top() + kBubblePadding.bottom();
        return {width + kBubblePadding.left() + kBubblePadding.right(), std::max(kBubbleMinHeight, height)};
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        // A radius above half the height is cut: a bubble 34 pixels high with a radius of 24 gets
        // round ends of 17.
        const qreal r = std::min<qreal>(radius_, height() / 2.0);
        shape.addRoundedRect(QRectF(rect()), r, r);
        painter.fillPath(shape, background_);
        painter.setFont(style_.font);
        painter.setPen(style_.color);
        const QRect area = rect().marginsRemoved(kBubblePadding);
        // The same wrapping as in sizeFor, over the width reserved there, so the lines match the
        // height.
        const QStringList lines = layoutTextLines(message_, style_.font, area.width(), std::nullopt, TextOverflow::clip);
        const qreal lineHeight = style_.font.pixelSize() * style_.height;
        qreal y = area.top();
        for (const QString& line : lines) {
            painter.drawText(QRectF(area.left(), y, area.width(), lineHeight), Qt::AlignLeft | Qt::AlignVCenter, line);
            y += lineHeight;
        }
    }

    void mouseReleaseEvent(QMouseEvent*) override { hide(); }

private:
    QString message_;
    QColor background_;
    TextStyle style_;
    int radius_;
};

TooltipDefault::TooltipDefault(QWidget* child, const QString& message, TooltipOptions options, Scheduler& scheduler,
                               QWidget* parent)
    : QWidget(parent), child_(child), message_(message), options_(std::move(options)), scheduler_(&scheduler)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    if (child_)
        layout->addWidget(child_);
    // An outer layout then stretches or fixes the wrapper as it would the child alone.
    if (child_)
        setSizePolicy(child_->sizePolicy());
}

TooltipDefault::~TooltipDefault()
{
    // Timer callbacks hold a token of life_ and do nothing once it has expired. If the window has
    // already destroyed the bubble, the QPointer is null and nothing is deleted twice.
    life_.expire();
    if (bubble_)
        bubble_->deleteLater();
}

void TooltipDefault::setMessage(const QString& message)
{
    message_ = message;
    if (isTooltipShown())
        showTooltip();
}

QColor TooltipDefault::backgroundColor() const
{
    return options_.backgroundColor.value_or(ThemeHelpers::primaryColor());
}

TextStyle TooltipDefault::textStyle() const
{
    if (options_.textStyle)
        return *options_.textStyle;
    return options_.onContainer ? ThemeHelpers::bodyMediumOnPrimaryContainer() : ThemeHelpers::bodyMedium();
}

bool TooltipDefault::isTooltipShown() const
{
    return bubble_ && bubble_->isVisible();
}

QWidget* TooltipDefault::bubble() const
{
    return isTooltipShown() ? bubble_.data() : nullptr;
}

void TooltipDefault::showTooltip()
{
    timer_.cancel();
    if (!options_.visible || message_.isEmpty() || !isVisible())
        return;
    QWidget* host = window();
    // A bubble's content is fixed when it is built, so a new one takes its place with the current
    // message, colour and style.
    if (bubble_)
        bubble_->deleteLater();
    bubble_ = new TooltipBubble(message_, backgroundColor(), textStyle(), options_.radius, host);
    const QSize size = bubble_->sizeFor(std::max(1, host->width() - 2 * kWindowMargin));
    const QPoint centre = mapTo(host, rect().center());
    // Below the centre if possible. In a window 300 high, a centre at 280 and a bubble of 40 would
    // reach from 304 to 344, so it moves to 280 - 24 - 40 = 216. Without room above either, it
    // stays below.
    int top = centre.y() + kVerticalOffset;
    if (top + size.height() > host->height() && centre.y() - kVerticalOffset - size.height() >= 0)
        top = centre.y() - kVerticalOffset - size.height();
    // std::clamp needs a lower bound that is not above the upper one. In a window 40 wide the
    // bubble takes 33, and 40 - 8 - 33 = -1 is raised to 8.
    const int maxLeft = std::max(kWindowMargin, host->width() - kWindowMargin - size.width());
    const int left = std::clamp(centre.x() - size.width() / 2, kWindowMargin, maxLeft);
    bubble_->setGeometry(QRect(QPoint(left, top), size));
    bubble_->show();
    bubble_->raise();
}

void TooltipDefault::hideTooltip()
{
    timer_.cancel();
    if (bubble_)
        bubble_->hide();
}

void TooltipDefault::enterEvent(QEnterEvent* event)
{
    QWidget::enterEvent(event);
    if (options_.triggerMode != TooltipTrigger::hover)
        return;
    if (options_.waitDuration.count() == 0) {
        showTooltip();
        return;
    }
    // Leaving or hiding the widget before the wait is up cancels this timer, so no bubble opens.
    timer_ = scheduler_->singleShot(options_.waitDuration, [this, alive = life_.token()] {
        if (alive)
            showTooltip();
    });
}

void TooltipDefault::leaveEvent(QEvent* event)
{
    QWidget::leaveEvent(event);
    if (options_.triggerMode == TooltipTrigger::hover)
        hideTooltip();
}

void TooltipDefault::mousePressEvent(QMouseEvent* event)
{
    if (options_.triggerMode == TooltipTrigger::tap) {
        event->accept();
        return;
    }
    QWidget::mousePressEvent(event);
}

void TooltipDefault::mouseReleaseEvent(QMouseEvent* event)
{
    // Reaches here only when the child let the click through (a disabled or input-blocked child).
    if (options_.triggerMode == TooltipTrigger::tap) {
        showTooltip();
        // Has to follow showTooltip, which cancels timer_ and would otherwise drop the closing
        // timer.
        timer_ = scheduler_->singleShot(kTapShowDuration, [this, alive = life_.token()] {
            if (alive)
                hideTooltip();
        });
        event->accept();
        return;
    }
    // In hover mode a click closes the bubble and drops a pending wait; the pointer has to enter
    // again to start another.
    hideTooltip();
    QWidget::mouseReleaseEvent(event);
}

void TooltipDefault::hideEvent(QHideEvent* event)
{
    hideTooltip();
    QWidget::hideEvent(event);
}
