/*
 * Draws and drives one calendar column: backgrounds, a ghost at the slot under the pointer, and
 * the label bubble. Background shapes and the slot rules sit together in one lazily built cache,
 * which a store change drops and the next use rebuilds. Pointer input is turned into a slot time
 * by timeAt(), kept as either the hover or the drag start, then passed through syncBubble() for
 * label and blocked state and repaintGhost() for the screen. A drag start takes precedence over a
 * hover start in painting, labels and repaints.
 */
#include "app/ui/office/screens/appointments/planner/finder_calendar_detector.h"

#include <algorithm>
#include <cmath>

#include <QPainter>
#include <QWidget>

#include "app/data/entities/therapist_colors.h"
#include "app/ui/shared/theme/theme_helpers.h"

using namespace Qt::StringLiterals;
using namespace finder_calendar;

namespace {

const QColor kGhostGrey(0x9E, 0x9E, 0x9E);
const QColor kBubbleGrey(97, 97, 97);

QColor withAlpha(QColor color, int alpha)
{
    color.setAlpha(alpha);
    return color;
}

// A rectangle whose corners each have their own radius (0: square).
QPainterPath cornerPath(const QRectF& r, double topLeft, double topRight, double bottomRight, double bottomLeft, double limit)
{
    // Radii are capped before any point is placed, so arcs on a small rectangle cannot run past
    // each other. With half the shorter side as limit, a block 6 high gets corners of at most 3.
    topLeft = std::min(topLeft, limit);
    topRight = std::min(topRight, limit);
    bottomRight = std::min(bottomRight, limit);
    bottomLeft = std::min(bottomLeft, limit);
    QPainterPath path;
    path.moveTo(r.left() + topLeft, r.top());
    path.lineTo(r.right() - topRight, r.top());
    // A square corner needs no arc, because the line before it already ended exactly on the
    // corner. Each arc turns clockwise and starts where that line stopped.
    if (topRight > 0)
        path.arcTo(QRectF(r.right() - 2 * topRight, r.top(), 2 * topRight, 2 * topRight), 90, -90);
    path.lineTo(r.right(), r.bottom() - bottomRight);
    if (bottomRight > 0)
        path.arcTo(QRectF(r.right() - 2 * bottomRight, r.bottom() - 2 * bottomRight, 2 * bottomRight, 2 * bottomRight), 0, -90);
    path.lineTo(r.left() + bottomLeft, r.bottom());
    if (bottomLeft > 0)
        path.arcTo(QRectF(r.left(), r.bottom() - 2 * bottomLeft, 2 * bottomLeft, 2 * bottomLeft), 270, -90);
    path.lineTo(r.left(), r.top() + topLeft);
    if (topLeft > 0)
        path.arcTo(QRectF(r.left(), r.top(), 2 * topLeft, 2 * topLeft), 180, -90);
    path.closeSubpath();
    return path;
}

// The fillet: its rectangle minus the same rectangle with one corner rounded (a lone rounded corner may
// take the rectangle's shorter side).
QPainterPath filletPath(const QRectF& r, bool topLeft, bool topRight, bool bottomRight, bool bottomLeft)
{
    QPainterPath whole;
    whole.addRect(r);
    const double radius = kCornerRadius;
    const double limit = std::min(r.width(), r.height());
    // What survives the subtraction is the sliver between the arc and the rectangle's own corner,
    // so passing true for a corner keeps colour at that corner and clears the rest.
    return whole.subtracted(cornerPath(r, topLeft ? radius : 0, topRight ? radius : 0, bottomRight ? radius : 0,
                                       bottomLeft ? radius : 0, limit));
}

} // namespace

QPainterPath finderBlockPath(const BackgroundBlock& block, double left, double width)
{
    // Two rounded corners can share a side here, hence the limit of half the shorter side, unlike
    // the full side a single fillet corner may use.
    const QRectF rect(left, block.top, width, block.height);
    const auto radius = [](bool square) { return square ? 0.0 : kCornerRadius; };
    QPainterPath path = cornerPath(rect, radius(block.squareTopLeft), radius(block.squareTopRight),
                                   radius(block.squareBottomRight), radius(block.squareBottomLeft),
                                   std::min(rect.width(), rect.height()) / 2);
    // Fillets lie outside the block's rectangle, above its top or below its bottom, so the path
    // reaches beyond the block's height. They join the same path and are filled in one call with
    // one translucent colour.
    const double right = left + width;
    // Above the block at its right: only the corner next to the block and the neighbour stays filled.
    if (block.filletTopRight)
        path.addPath(filletPath(QRectF(right - kFilletWidth, block.top - kFilletHeight, kFilletWidth, kFilletHeight), false, false, true, false));
    if (block.filletTopLeft)
        path.addPath(filletPath(QRectF(left, block.top - kFilletHeight, kFilletWidth, kFilletHeight), false, false, false, true));
    // Below the block the picture is mirrored: the corner that stays filled is the top one, where
    // the fillet touches the block.
    const double bottom = block.top + block.height;
    if (block.filletBottomRight)
        path.addPath(filletPath(QRectF(right - kFilletWidth, bottom, kFilletWidth, kFilletHeight), false, true, false, false));
    if (block.filletBottomLeft)
        path.addPath(filletPath(QRectF(left, bottom, kFilletWidth, kFilletHeight), true, false, false, false));
    return path;
}

FinderCalendarDetector::FinderCalendarDetector(Inputs inputs, QWidget* column) : inputs_(std::move(inputs)), column_(column)
{
    // The days before and after are watched too, because neighbour() reads their events to shape
    // the corners of the first and last column. The callback only drops the cache and schedules a
    // repaint; the rebuild waits for the next use.
    if (inputs_.store) {
        for (int offset : {-1, 0, 1}) {
            listening_.push_back(inputs_.store->listenableForDay(inputs_.spec.date.addCalendarDays(offset)).addListener([this] {
                invalidate();
                if (column_)
                    column_->update();
            }));
        }
    }
    // The drag object is kept as a raw pointer and used again in the destructor, so it must
    // outlive this detector.
    if (inputs_.drag)
        inputs_.drag->addTarget(this);
}

FinderCalendarDetector::~FinderCalendarDetector()
{
    if (inputs_.drag)
        inputs_.drag->removeTarget(this);
    // A bubble still on screen would otherwise stay after its column is gone. The callback
    // therefore has to remain callable until destruction.
    if (inputs_.showBubble && !shownLabel_.isEmpty())
        inputs_.showBubble(QString(), QColor(), QPointF());
}

QList<PreviewEvent> FinderCalendarDetector::filtered(const QList<PreviewEvent>& events,
                                                    const std::function<bool(const PreviewEvent&)>& filter)
{
    if (!filter)
        return events;
    QList<PreviewEvent> kept;
    for (const PreviewEvent& event : events) {
        if (filter(event))
            kept.append(event);
    }
    return kept;
}

void FinderCalendarDetector::invalidate()
{
    cache_.reset();
}

// Finds the coloured time of the column next to this one, on side -1 or 1, stepping to the
// adjacent day at the day's edge. With 3 columns, index 2 and side 1 give index 3, which is out of
// range, so column 0 of the next day is used; index 0 and side -1 give column 2 of the day before.
ColouredTime FinderCalendarDetector::neighbour(int side) const
{
    if (!inputs_.store)
        return {};
    const int count = inputs_.columnCount;
    const int index = inputs_.columnIndex + side;
    DateTime day = inputs_.spec.date;
    int neighbourIndex = index;
    bool acrossDays = false;
    if (count <= 1 || index < 0 || index >= count) {
        day = day.addCalendarDays(side);
        acrossDays = true;
        neighbourIndex = count <= 1 ? 0 : (side < 0 ? count - 1 : 0);
    }
    // Holidays paint no backgrounds, so nothing there can touch this column. The test is needed
    // only across days, since cache() does not ask for neighbours when its own day is a holiday.
    if (acrossDays && inputs_.isHoliday && inputs_.isHoliday(day))
        return {};
    const auto& filters = inputs_.columnFilters;
    // When no filter exists for that index, as with an empty list, this column's own filter
    // applies.
    const auto& filter = neighbourIndex >= 0 && neighbourIndex < int(filters.size()) ? filters[std::size_t(neighbourIndex)]
                                                                                      : inputs_.eventFilter;
    const QList<PreviewEvent> events = filtered(inputs_.store->eventsOnDay(day), filter);
    return ColouredTime(splitDayRangesPerTherapist(events, inputs_.spec.therapist, inputs_.spec.orderedTherapists(), day,
                                                   inputs_.spec.startHour));
}

// Builds rules, blocks and paths together from one event list, so they cannot disagree. The
// returned reference is valid until invalidate() runs, so don't keep it across calls that may
// change the store.
FinderCalendarDetector::Cache& FinderCalendarDetector::cache()
{
    if (!cache_) {
        ++computations_;
        const QList<PreviewEvent> events =
            inputs_.store ? filtered(inputs_.store->eventsOnDay(inputs_.spec.date), inputs_.eventFilter) : QList<PreviewEvent>{};
        Cache fresh{FinderColumn(inputs_.spec, events), {}, {}};
        // On a holiday the rules are still built, because labels and clicks need them, while
        // blocks and paths stay empty.
        if (!inputs_.spec.isHoliday) {
            // weekEdges() sets only the two outer flags; the neighbours' coloured time must be
            // filled in before backgroundBlocks() picks the corners.
            ColumnEdges edges = weekEdges(inputs_.spec.date, inputs_.columnIndex, inputs_.columnCount, inputs_.showWeekends);
            edges.left = neighbour(-1);
            edges.right = neighbour(1);
            fresh.blocks = backgroundBlocks(
                inputs_.spec,
                splitDayRangesPerTherapist(events, inputs_.spec.therapist, inputs_.spec.orderedTherapists(),
                                           inputs_.spec.date, inputs_.spec.startHour),
                edges);
            for (const BackgroundBlock& block : fresh.blocks) {
                QPainterPath path = finderBlockPath(block, inputs_.left, inputs_.spec.width);
                const QRectF bounds = path.boundingRect();
                fresh.paths.push_back({withAlpha(therapistColors(block.colorIndex), block.alpha), std::move(path), bounds});
            }
        }
        cache_.emplace(std::move(fresh));
    }
    return *cache_;
}

const std::vector<BackgroundBlock>& FinderCalendarDetector::blocks()
{
    return cache().blocks;
}

const FinderColumn& FinderCalendarDetector::rules()
{
    return cache().rules;
}

QColor FinderCalendarDetector::therapistColor() const
{
    return therapistColors(inputs_.spec.therapist.color);
}

const QImage& FinderCalendarDetector::hoverGhost(bool blocked, qreal pixelRatio)
{
    // Size and colour come from inputs that stay fixed for the detector's life, so an image is
    // redrawn only when the pixel ratio changes, for example after a move to another screen.
    QImage& image = ghostImages_[blocked ? 1 : 0];
    if (!image.isNull() && image.devicePixelRatio() == pixelRatio)
        return image;
    const QRectF ghost(0, 0, inputs_.spec.width, ghostHeight(inputs_.spec));
    // Rounded up so the last row and column are not cut off: 67 wide at ratio 1.5 is 100.5 and
    // becomes 101 pixels.
    const QSize pixels(int(std::ceil(ghost.width() * pixelRatio)), int(std::ceil(ghost.height() * pixelRatio)));
    // A very short slot can have a ghost height of zero or less. The null image returned then is
    // what paint() tests before drawing.
    if (pixels.isEmpty()) {
        image = QImage();
        return image;
    }
    image = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
    // With the ratio set, the painter below works in logical units. The fill must follow because a
    // new QImage starts with undefined pixels.
    image.setDevicePixelRatio(pixelRatio);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const QColor color = therapistColor();
    QPainterPath outer;
    outer.addRoundedRect(ghost, 8, 8);
    QPainterPath inner;
    inner.addRoundedRect(ghost.adjusted(1, 1, -1, -1), 7, 7);
    // The border is a ring one unit wide, cut out so that it does not overlap the fill; two
    // translucent layers would otherwise add up to a darker edge.
    painter.fillPath(outer.subtracted(inner), blocked ? withAlpha(kGhostGrey, 120) : withAlpha(color, 160));
    painter.fillPath(inner, blocked ? withAlpha(kGhostGrey, 40) : withAlpha(color, 50));
    if (!blocked) {
        const QPointF centre = ghost.center();
        painter.fillRect(QRectF(centre.x() - 5, centre.y() - 1, 10, 2), withAlpha(color, 220));
        painter.fillRect(QRectF(centre.x() - 1, centre.y() - 5, 2, 10), withAlpha(color, 220));
    }
    return image;
}

QRectF FinderCalendarDetector::ghostRect(const DateTime& at) const
{
    return QRectF(inputs_.left, slotTop(inputs_.spec, at), inputs_.spec.width, ghostHeight(inputs_.spec));
}

void FinderCalendarDetector::paint(QPainter& painter)
{
    const Cache& current = cache();
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    for (const PaintedBlock& block : current.paths)
        painter.fillPath(block.path, block.color);
    // At most one ghost is drawn. The drag ghost is painted directly with its time, the hover
    // ghost comes from the cached image.
    if (dragStart_) {
        const QRectF ghost = ghostRect(*dragStart_);
        const QColor color = therapistColor();
        painter.setPen(QPen(dragBlocked_ ? ThemeHelpers::error() : color, 2));
        painter.setBrush(dragBlocked_ ? withAlpha(kGhostGrey, 70) : withAlpha(color, 200));
        // Drawn one unit inside, so the pen of width 2, centred on the outline, stays within the
        // ghost's rectangle.
        painter.drawRoundedRect(ghost.adjusted(1, 1, -1, -1), 8, 8);
        QFont font = painter.font();
        font.setPixelSize(12);
        font.setWeight(QFont::Bold);
        painter.setFont(font);
        painter.setPen(Qt::white);
        painter.drawText(ghost, Qt::AlignCenter, hhmm(*dragStart_));
    } else if (hoverStart_) {
        const QRectF ghost = ghostRect(*hoverStart_);
        const qreal ratio = painter.device() ? painter.device()->devicePixelRatio() : 1.0;
        const QImage& image = hoverGhost(hoverBlocked_, ratio);
        if (!image.isNull())
            painter.drawImage(QPointF(std::round(ghost.left()), std::round(ghost.top())), image);
    }
    painter.restore();
}

// Gives no time outside the column, and also none when computeTime() finds no valid minute of the
// day. Points exactly on the edges count as inside.
std::optional<DateTime> FinderCalendarDetector::timeAt(const QPointF& at) const
{
    if (at.x() < inputs_.left || at.x() > inputs_.left + inputs_.spec.width || at.y() < 0 || at.y() > inputs_.spec.height)
        return std::nullopt;
    return computeTime(inputs_.spec, at.y());
}

void FinderCalendarDetector::repaintGhost(const std::optional<DateTime>& before)
{
    if (!column_)
        return;
    // One pixel around for the antialiased border and the rounding of the blitted ghost.
    const auto area = [this](const DateTime& at) { return ghostRect(at).adjusted(-2, -2, 2, 2).toAlignedRect(); };
    if (before)
        column_->update(area(*before));
    // If the ghost kept its place and only changed its look, the first update has already covered
    // it.
    if (const std::optional<DateTime>& now = ghostAt(); now && now != before)
        column_->update(area(*now));
}

void FinderCalendarDetector::hover(const QPointF& at)
{
    if (dragStart_)
        return;
    const std::optional<DateTime> t = timeAt(at);
    // Movement within one snap step ends here, so labels and repaints are worked out only when the
    // slot changes.
    if (t == hoverStart_)
        return;
    const std::optional<DateTime> before = hoverStart_;
    hoverStart_ = t;
    // This also refreshes hoverBlocked_, which paint() uses to pick the ghost image, so it has to
    // run whenever hoverStart_ changes.
    syncBubble();
    repaintGhost(before);
}

void FinderCalendarDetector::clearHover()
{
    if (!hoverStart_)
        return;
    const std::optional<DateTime> before = hoverStart_;
    hoverStart_.reset();
    syncBubble();
    repaintGhost(before);
}

// Sorts a click into three outcomes: a hard-blocked slot reports a refusal, a slot running past
// the visible end is ignored silently, and anything else is tapped. Unavailable patient time is
// not a hard block, so it can still be tapped.
void FinderCalendarDetector::click(const QPointF& at)
{
    const std::optional<DateTime> t = timeAt(at);
    if (!t)
        return;
    const FinderColumn& column = rules();
    if (column.isHardBlocked(*t)) {
        if (inputs_.onRefused)
            inputs_.onRefused(refusalMessage(column.hoverLabel(*t)));
        return;
    }
    if (!fitsInVisibleDay(inputs_.spec, *t))
        return;
    if (inputs_.onSlotTap)
        inputs_.onSlotTap(DateTimeRange{*t, t->add(std::chrono::minutes(inputs_.spec.durationMinutes))});
}

QString FinderCalendarDetector::currentLabel() const
{
    // Being const, this cannot build the cache, so after invalidate() it returns nothing until
    // something else does. syncBubble() calls cache() first for that reason.
    if (!cache_)
        return {};
    // The dragged range is passed on so that a slot being moved does not count as busy because of
    // itself.
    if (dragStart_)
        return cache_->rules.hoverLabel(*dragStart_, dragRange_);
    if (hoverStart_)
        return cache_->rules.hoverLabel(*hoverStart_);
    return {};
}

void FinderCalendarDetector::syncBubble()
{
    cache();
    const QString label = currentLabel();
    hoverBlocked_ = hoverStart_ && FinderColumn::isBlockingLabel(label);
    // Only an empty label that stays empty ends here. An unchanged text is sent again, because the
    // bubble must follow the ghost to its new slot.
    if (label == shownLabel_ && label.isEmpty())
        return;
    shownLabel_ = label;
    if (!inputs_.showBubble)
        return;
    if (label.isEmpty()) {
        inputs_.showBubble(QString(), QColor(), QPointF());
        return;
    }
    // A label that is not empty means one of the two starts is set, so the dereference holds.
    const DateTime& at = dragStart_ ? *dragStart_ : *hoverStart_;
    const QPointF local(inputs_.left + inputs_.spec.width / 2, bubbleOffsetY(inputs_.spec, at));
    const QPointF anchor = column_ ? column_->mapToGlobal(local) : local;
    inputs_.showBubble(label, FinderColumn::isAvailableLabel(label) ? therapistColor() : kBubbleGrey, anchor);
}

bool FinderCalendarDetector::containsGlobal(const QPointF& globalPos) const
{
    if (!column_ || !column_->isVisible())
        return false;
    return area().contains(column_->mapFromGlobal(globalPos));
}

void FinderCalendarDetector::dragMoved(const DateTimeRange& dragged, const QPointF& globalPos)
{
    if (!column_)
        return;
    const std::optional<DateTime> t = timeAt(column_->mapFromGlobal(globalPos));
    // Where the pointer gives no time, the last ghost is kept; dragLeft() is what removes it.
    if (!t)
        return;
    // Taken before the hover is cleared, so a hover ghost left from before the drag is repainted
    // away as well.
    const std::optional<DateTime> before = ghostAt();
    if (hoverStart_)
        hoverStart_.reset();
    // Unlike a click, a drag treats a slot that runs past the visible end as blocked, and so shows
    // it in the ghost.
    const bool blocked = rules().isHardBlocked(*t, dragged) || !fitsInVisibleDay(inputs_.spec, *t);
    if (t == dragStart_ && dragRange_ == dragged && blocked == dragBlocked_)
        return;
    dragStart_ = t;
    dragRange_ = dragged;
    dragBlocked_ = blocked;
    syncBubble();
    repaintGhost(before);
}

void FinderCalendarDetector::dragLeft()
{
    const std::optional<DateTime> before = ghostAt();
    dragStart_.reset();
    dragRange_.reset();
    dragBlocked_ = false;
    syncBubble();
    repaintGhost(before);
}

void FinderCalendarDetector::dropped(const DateTimeRange& dragged, const QPointF& globalPos)
{
    // The release point is handled like a last move, so time and blocked state match it. The
    // results are copied because dragLeft() clears them, and it runs first so that ghost and
    // bubble are gone before the callback acts.
    dragMoved(dragged, globalPos);
    const std::optional<DateTime> start = dragStart_;
    const std::optional<DateTimeRange> range = dragRange_;
    const bool blocked = dragBlocked_;
    dragLeft();
    if (start && range && !blocked && inputs_.onSlotDrop)
        inputs_.onSlotDrop(*range, DateTimeRange{*start, start->add(std::chrono::minutes(inputs_.spec.durationMinutes))});
}
