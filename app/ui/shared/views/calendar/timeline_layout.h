#pragma once

// Where a day's events sit in a timeline day column: split into columns (one per therapist in the week
// view) and, inside a column, into side-by-side lanes for events that overlap. UI-free, so the layout is
// tested without a display and shared by every timeline caller.
//
// Decided: lanes are never reused inside an overlap cluster (a chain A–B–C where A and C do not overlap
// still gives each a third); equal starts keep the store's stable order, which decides their lanes.

#include <algorithm>
#include <functional>
#include <optional>
#include <vector>

#include <QList>
#include <QString>

#include "app/data/services/calendar/timeline_event.h"

template<class P>
struct PositionedTimelineEvent {
    TimelineEvent<P> event;
    double top = 0;
    double height = 0;
    double left = 0; // inset from the column's left edge
    double right = 0; // inset from the column's right edge
};

// The lane of one event of an overlap cluster.
struct TimelineLane {
    int index = 0;
    int count = 1;
};

// Lanes for spans sorted by start (begin, end in any comparable unit): each cluster of m > 1 overlapping
// spans gives its members count m and indices 0 .. m − 1 in order; touching spans do not overlap.
std::vector<TimelineLane> assignTimelineLanes(const std::vector<std::pair<qint64, qint64>>& sortedSpans);

// Minute of the day an event ends at, for the layout: 1440 when it ends on a later day, or at 00:00 after
// its start (an event ending at midnight runs to the end of its day).
int timelineEndMinute(const DateTime& start, const DateTime& end);

struct TimelineLayoutOptions {
    double edgeInset = 0;
    int startHour = 0;
    int endHour = 24;
    double heightPerMinute = 1;
    double width = 0;
};

// Column ids are whatever the caller splits by (therapist ids in the week view); an event whose id is
// missing or unknown goes to the first column.
template<class P, class Id = qint64>
QList<PositionedTimelineEvent<P>> layoutTimelineEvents(const TimelineLayoutOptions& options,
                                                       const QList<TimelineEvent<P>>& events,
                                                       const QList<Id>& columnIds = {},
                                                       const std::function<std::optional<Id>(const TimelineEvent<P>&)>& columnIdOf = {})
{
    QList<PositionedTimelineEvent<P>> positioned;
    if (events.isEmpty() || !(options.width > 0))
        return positioned;
    const int windowStart = options.startHour * 60;
    const int windowEnd = options.endHour * 60;
    const int columnCount = columnIds.isEmpty() ? 1 : int(columnIds.size());
    const double columnWidth = options.width / columnCount;

    std::vector<std::vector<const TimelineEvent<P>*>> columns(static_cast<std::size_t>(columnCount));
    for (const TimelineEvent<P>& event : events) {
        qsizetype column = 0;
        if (!columnIds.isEmpty() && columnIdOf) {
            if (const std::optional<Id> id = columnIdOf(event)) {
                column = std::max<qsizetype>(0, columnIds.indexOf(*id));
            }
        }
        columns[std::size_t(column)].push_back(&event);
    }

    for (int column = 0; column < columnCount; ++column) {
        std::vector<const TimelineEvent<P>*>& group = columns[std::size_t(column)];
        std::stable_sort(group.begin(), group.end(),
                         [](const auto* a, const auto* b) { return a->start.isBefore(b->start); });
        std::vector<std::pair<qint64, qint64>> spans;
        spans.reserve(group.size());
        for (const auto* event : group)
            spans.emplace_back(event->start.microsecondsSinceEpoch(), event->end.microsecondsSinceEpoch());
        const std::vector<TimelineLane> lanes = assignTimelineLanes(spans);

        for (std::size_t i = 0; i < group.size(); ++i) {
            const TimelineEvent<P>& event = *group[i];
            const int rawStart = event.start.hour() * 60 + event.start.minute();
            const int rawEnd = timelineEndMinute(event.start, event.end);
            const int start = std::clamp(rawStart, windowStart, std::max(windowStart, windowEnd));
            const int end = std::clamp(rawEnd, windowStart, std::max(windowStart, windowEnd));
            if (end <= start)
                continue;
            const double laneWidth = columnWidth / lanes[i].count;
            double left = column * columnWidth + lanes[i].index * laneWidth;
            double right = options.width - (left + laneWidth);
            if (left == 0)
                left = options.edgeInset;
            if (right == 0)
                right = options.edgeInset;
            positioned.append(PositionedTimelineEvent<P>{event, (start - windowStart) * options.heightPerMinute,
                               (end - start) * options.heightPerMinute, left, right});
        }
    }
    return positioned;
}
