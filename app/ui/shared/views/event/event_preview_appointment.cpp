/*
 * Paints the planner's tiles and gives their tooltips, both chosen by the kind derived from the
 * event's type. Resize holds the state of one edge drag: press stores the range and limits, move
 * turns the summed movement into a delta, and release returns the result and clears the drag.
 * While it runs, currentRange and resizedTile apply that delta to the stored range and the given
 * tile, which gives the values for drawing the overlay.
 */
#include "app/ui/shared/views/event/event_preview_appointment.h"

#include <QPainter>
#include <QPainterPath>

#include "app/ui/shared/theme/theme_helpers.h"
#include "app/ui/shared/views/event/event_appointment.h"
#include "app/ui/shared/views/icons/practice_icon.h"
#include "app/utils/date_time_formatting.h"

using namespace Qt::StringLiterals;

namespace {

constexpr Symbol kHistory{0xE889};
constexpr Symbol kAddTask{0xF23A};

} // namespace

EventPreviewAppointment::Kind EventPreviewAppointment::kindOf(const Event& event)
{
    // The two background types leave the switch and share the final return with any value not
    // listed, so an unknown type draws nothing.
    switch (event.payload.type) {
    case CalendarEntryType::patientOld: return Kind::existing;
    case CalendarEntryType::patientNew: return Kind::planned;
    case CalendarEntryType::appointmentSuggestion: return Kind::suggestion;
    case CalendarEntryType::patientAvailable:
    case CalendarEntryType::therapistBlocked: break;
    }
    return Kind::none;
}

void EventPreviewAppointment::paint(QPainter& painter, const QRectF& tile, const Event& event, const QColor& therapistColor)
{
    const Kind kind = kindOf(event);
    // Leaves before save(), so every save() below is matched by the one restore() at the end.
    if (kind == Kind::none)
        return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // The 1 px inset on each side leaves a 2 px gap between tiles that touch.
    const QRectF box = tile.adjusted(1, 1, -1, -1);
    QFont font = painter.font();
    font.setPixelSize(11);
    font.setWeight(QFont::DemiBold);
    painter.setFont(font);
    switch (kind) {
    case Kind::existing: {
        QColor fill = therapistColor;
        // 160 of 255 is about 63 % opacity, so an existing appointment looks paler than a planned
        // slot in the same colour.
        fill.setAlpha(160);
        painter.setPen(Qt::NoPen);
        painter.setBrush(fill);
        painter.drawRoundedRect(box, 8, 8);
        PracticeIcon::paint(painter, QRectF(box.left(), box.top() + 2, box.width(), 14), kHistory, 14, ThemeHelpers::white());
        painter.setPen(ThemeHelpers::white());
        // The text starts 16 px below the box top, just under the icon row, which begins at 2 px
        // and is 14 px high.
        painter.drawText(box.adjusted(4, 16, -4, -2), Qt::AlignHCenter | Qt::AlignTop, u"bestehend"_s);
        break;
    }
    case Kind::planned:
        painter.setPen(Qt::NoPen);
        painter.setBrush(therapistColor);
        painter.drawRoundedRect(box, 8, 8);
        painter.setPen(ThemeHelpers::white());
        painter.drawText(box, Qt::AlignCenter, DateTimeFormatting::formattedTime(event.start));
        break;
    case Kind::suggestion: {
        painter.setPen(QPen(therapistColor, 2));
        painter.setBrush(ThemeHelpers::white());
        // The 2 px pen is centred on its path, so one more pixel of inset keeps the outer half of
        // the stroke inside the box.
        painter.drawRoundedRect(box.adjusted(1, 1, -1, -1), 8, 8);
        const QRectF content = box.adjusted(4, 2, -4, -2);
        PracticeIcon::paint(painter, QRectF(content.left(), content.top(), 16, content.height()), kAddTask, 14, therapistColor);
        painter.setPen(therapistColor);
        // The first 16 px belong to the icon; the time is centred in the rest, not in the whole
        // tile.
        painter.drawText(content.adjusted(16, 0, 0, 0), Qt::AlignCenter, DateTimeFormatting::formattedTime(event.start));
        break;
    }
    case Kind::none: break;
    }
    painter.restore();
}

QString EventPreviewAppointment::toolTip(const Event& event, const QString& therapistName)
{
    switch (kindOf(event)) {
    case Kind::existing:
        return therapistName.isEmpty() ? u"Bestehender Termin"_s : u"Bestehender Termin bei "_s + therapistName;
    case Kind::planned: return u"Ziehen zum Verschieben · Kante ziehen: Dauer ändern · Klick zum Löschen"_s;
    case Kind::suggestion: return u"Vorgeschlagenen Termin übernehmen"_s;
    case Kind::none: break;
    }
    return {};
}

void EventPreviewAppointment::paintResizeOverlay(QPainter& painter, const QRectF& tile, const DateTimeRange& range,
                                                 const QColor& darkColor)
{
    // Uses the inset and corner radius of the planned tile, so the overlay covers it exactly.
    EventAppointment::paintResizeBox(painter, tile.adjusted(1, 1, -1, -1), 8, darkColor, range.start, range.end);
}

std::optional<tile_rules::ResizeEdge> EventPreviewAppointment::Resize::edgeAt(const QPointF& pos, const QRectF& tile)
{
    if (!tile.contains(pos))
        return std::nullopt;
    // The top handle wins in tiles lower than 14 px: in one from y 200 to 210, y 205 lies in both
    // strips and gives the top.
    if (pos.y() < tile.top() + handleHeight)
        return tile_rules::ResizeEdge::top;
    if (pos.y() >= tile.bottom() - handleHeight)
        return tile_rules::ResizeEdge::bottom;
    return std::nullopt;
}

tile_rules::ResizeLimits EventPreviewAppointment::Resize::visibleDayLimits(const DateTimeRange& range, int startHour, int endHour,
                                                                          double heightPerMinute, int snapMinutes)
{
    // Converted to local time first, since the hours are set on the local calendar day of the
    // start. With hours 8 and 20 the slot may run from 8:00 to 20:00 of that day.
    const DateTime day = range.start.toLocal();
    return {.heightPerMinute = heightPerMinute,
            .snapMinutes = snapMinutes,
            .earliestStart = DateTime::local(day.year(), day.month(), day.day(), startHour),
            .latestEnd = DateTime::local(day.year(), day.month(), day.day(), endHour)};
}

bool EventPreviewAppointment::Resize::press(const QPointF& pos, const QRectF& tile, const DateTimeRange& range,
                                            const tile_rules::ResizeLimits& limits)
{
    // Overwritten even when no handle is hit, so a press elsewhere also ends a resize that was
    // still active.
    edge_ = edgeAt(pos, tile);
    if (!edge_)
        return false;
    range_ = range;
    limits_ = limits;
    lastY_ = pos.y();
    movement_ = 0;
    delta_ = 0;
    return true;
}

bool EventPreviewAppointment::Resize::move(const QPointF& pos)
{
    if (!edge_)
        return false;
    movement_ += pos.y() - lastY_;
    lastY_ = pos.y();
    // Computed from the whole movement and the range at the press, not from the last delta, so
    // rounding does not pile up: three moves of 4 px count as 12 px.
    const int delta = tile_rules::resizeDeltaMinutes(*edge_, movement_, range_, limits_);
    // The pointer may have moved, but with the same delta the range and box are unchanged and
    // nothing needs redrawing.
    if (delta == delta_)
        return false;
    delta_ = delta;
    return true;
}

std::optional<DateTimeRange> EventPreviewAppointment::Resize::release()
{
    if (!edge_)
        return std::nullopt;
    // Must come before cancel(), which clears the edge and the delta it reads.
    const std::optional<DateTimeRange> resized = tile_rules::resizedRange(*edge_, delta_, range_);
    cancel();
    return resized;
}

// Keeps range_ and limits_; without an edge, resizes() is false and resizedTile() returns the tile
// unchanged.
void EventPreviewAppointment::Resize::cancel()
{
    edge_.reset();
    movement_ = 0;
    delta_ = 0;
}

DateTimeRange EventPreviewAppointment::Resize::currentRange() const
{
    DateTimeRange range = range_;
    // An empty edge_ compares unequal to top and fails the second test too, so the stored range
    // comes back unshifted. With 9:00–9:30 and a delta of -10, the top edge gives 8:50–9:30 and
    // the bottom edge 9:00–9:20.
    if (edge_ == tile_rules::ResizeEdge::top)
        range.start = range.start.add(std::chrono::minutes(delta_));
    else if (edge_)
        range.end = range.end.add(std::chrono::minutes(delta_));
    return range;
}

QRectF EventPreviewAppointment::Resize::resizedTile(const QRectF& tile) const
{
    if (!edge_)
        return tile;
    const double shift = delta_ * limits_.heightPerMinute;
    return *edge_ == tile_rules::ResizeEdge::top ? tile.adjusted(0, shift, 0, 0) : tile.adjusted(0, 0, 0, shift);
}
