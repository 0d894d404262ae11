/*
 * Shows a count pill or a dot over the top right corner of an icon, in two ways: as a widget that
 * holds a child, and as a static painter for icons that are themselves painted. Both choose the
 * fill, ring, text and pill size through the same helpers. The widget reserves margins for the
 * part that sticks out and places its indicator on each resize, so those margins and the offsets
 * in the painter have to stay equal.
 */
#include "app/ui/shared/views/buttons/navigation_badge.h"

#include <cmath>

#include <QFontMetricsF>
#include <QPainter>
#include <QVBoxLayout>

#include "app/ui/shared/theme/theme_helpers.h"
#include "app/ui/shared/views/buttons/dot_badge.h"
#include "app/ui/shared/views/buttons/status_pill.h"
#include "app/ui/shared/views/chrome/tooltip_default.h"

namespace {

QFont countFont()
{
    // Used for measuring as well as drawing, so the pill's width matches the text painted in it.
    QFont font = ThemeHelpers::bodySmall().font;
    font.setPixelSize(9);
    font.setWeight(QFont::Bold);
    return font;
}

QSize countPillSize(const QString& text)
{
    const qreal textWidth = QFontMetricsF(countFont()).horizontalAdvance(text);
    // Adds 4 on each side of the text and never goes below 16: text 5 wide gives 16, text 13 wide
    // gives 21. The line height of 9 * 1.2 rounds up to 11, so the height is 16.
    return {std::max(16, int(std::ceil(textWidth)) + 8), std::max(16, int(std::ceil(9 * 1.2)))};
}

void paintCountPill(QPainter& painter, const QRectF& rect, const QString& text, const QColor& fill,
                    const std::optional<QColor>& ring)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // Half of the 1.5-pixel pen, so that the ring's outer edge lies on the rectangle and is not
    // clipped by the widget.
    const qreal inset = ring ? 0.75 : 0;
    painter.setBrush(fill);
    if (ring)
        painter.setPen(QPen(*ring, 1.5));
    else
        painter.setPen(Qt::NoPen);
    painter.drawRoundedRect(rect.adjusted(inset, inset, -inset, -inset), 10, 10);
    painter.setFont(countFont());
    painter.setPen(ThemeHelpers::white());
    painter.drawText(rect, Qt::AlignCenter, text);
    painter.restore();
}

// The count pill: at least 16 × 16, 4 to the sides, rounded 10, white bold 9-pixel text.
class CountPill final : public QWidget {
public:
    CountPill(const QString& text, const QColor& fill, std::optional<QColor> ring, QWidget* parent)
        : QWidget(parent), text_(text), fill_(fill), ring_(ring)
    {
        setAttribute(Qt::WA_TranslucentBackground);
        setFixedSize(countPillSize(text_));
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        paintCountPill(painter, QRectF(rect()), text_, fill_, ring_);
    }

private:
    QString text_;
    QColor fill_;
    std::optional<QColor> ring_;
};

} // namespace

QString NavigationBadge::countText(int count)
{
    return count > 99 ? QStringLiteral("99+") : QString::number(count);
}

std::optional<QColor> NavigationBadge::ringFor(const MainNavBadge& badge, const std::optional<QColor>& given)
{
    if (given)
        return given;
    if (badge.tone == MainNavBadgeTone::success)
        return statusBorderColor(ThemeHelpers::statusGreen());
    return std::nullopt;
}

void NavigationBadge::paintIndicator(QPainter& painter, const QRectF& childRect, const MainNavBadge& badge,
                                     const std::optional<QColor>& ringColor)
{
    const std::optional<QColor> ring = ringFor(badge, ringColor);
    const QColor fill = DotBadge::colorForTone(badge.tone);
    // A count that is missing, zero or negative falls through to the dot.
    if (badge.count && *badge.count > 0) {
        const QString text = countText(*badge.count);
        const QSize size = countPillSize(text);
        // The pill ends 8 beyond the child's right edge and starts 6 above its top. For a right
        // edge at 24 and a pill 16 wide it spans 16 to 32, so wider counts grow to the left, over
        // the icon.
        paintCountPill(painter, QRectF(childRect.right() + 8 - size.width(), childRect.top() - 6, size.width(), size.height()),
                       text, fill, ring);
        return;
    }
    const qreal diameter = ring ? 12 : 8;
    // Same rule with 2 and 2: a ringed dot at a right edge of 24 spans 14 to 26.
    const QRectF dot(childRect.right() + 2 - diameter, childRect.top() - 2, diameter, diameter);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawEllipse(dot);
    if (ring) {
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(*ring, 2));
        painter.drawEllipse(dot.adjusted(1, 1, -1, -1));
    }
    painter.restore();
}

NavigationBadge::NavigationBadge(std::optional<MainNavBadge> badge, QWidget* child, std::optional<QColor> ringColor,
                                 QWidget* parent)
    : QWidget(parent), child_(child)
{
    setAttribute(Qt::WA_TranslucentBackground);
    holder_ = new QWidget(this);
    auto* layout = new QVBoxLayout(holder_);
    layout->setContentsMargins(0, 0, 0, 0);
    if (child_)
        layout->addWidget(child_);
    if (badge) {
        const std::optional<QColor> ring = ringFor(*badge, ringColor);
        const QColor fill = DotBadge::colorForTone(badge->tone);
        if (badge->count && *badge->count > 0) {
            indicator_ = new CountPill(countText(*badge->count), fill, ring, this);
            // Room for the overhang, equal to the offsets in paintIndicator. It becomes the outer
            // layout's margins, so it must be settled before that layout is set up.
            top_ = 6;
            right_ = 8;
        } else {
            indicator_ = new DotBadge(fill, ring, this);
            indicator_->setFixedSize(indicator_->sizeHint());
            top_ = 2;
            right_ = 2;
        }
        // With no icon to overlap, nothing sticks out and the badge stands alone without margins.
        if (!child_) {
            top_ = 0;
            right_ = 0;
        }
    }
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, top_, right_, 0);
    outer->setSpacing(0);
    QWidget* shown = holder_;
    if (badge && badge->hint && !badge->hint->isEmpty()) {
        tooltip_ = new TooltipDefault(holder_, *badge->hint,
                                      {.backgroundColor = DotBadge::colorForTone(badge->tone), .radius = 24});
        shown = tooltip_;
    }
    outer->addWidget(shown);
    // The indicator is in no layout, so without a child the layout would report no room for it;
    // the minimum size supplies it.
    if (!child_ && indicator_)
        setMinimumSize(indicator_->size());
    // Raised after the holder or its tooltip wrapper has been added, since a sibling added later
    // would otherwise cover the indicator.
    if (indicator_)
        indicator_->raise();
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void NavigationBadge::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (!indicator_)
        return;
    if (!child_) {
        indicator_->move(0, 0);
        return;
    }
    // Its top right corner over the child's, sticking out by the room kept for it.
    indicator_->move(width() - indicator_->width(), 0);
    indicator_->raise();
}
