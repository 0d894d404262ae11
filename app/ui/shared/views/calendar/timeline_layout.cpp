/*
 * Groups start-sorted time spans into overlap clusters in one pass, and turns an event's end into
 * a minute of its start day.
 */
#include "app/ui/shared/views/calendar/timeline_layout.h"

std::vector<TimelineLane> assignTimelineLanes(const std::vector<std::pair<qint64, qint64>>& sortedSpans)
{
    // Spans outside a cluster keep the default lane, index 0 of 1.
    std::vector<TimelineLane> lanes(sortedSpans.size());
    if (sortedSpans.size() < 2)
        return lanes;
    std::size_t clusterBegin = 0;
    qint64 clusterEnd = sortedSpans.front().second;
    const auto close = [&](std::size_t clusterStop) {
        const int count = int(clusterStop - clusterBegin);
        if (count < 2)
            return;
        for (std::size_t i = clusterBegin; i < clusterStop; ++i)
            lanes[i] = {int(i - clusterBegin), count};
    };
    for (std::size_t i = 1; i < sortedSpans.size(); ++i) {
        if (sortedSpans[i].first < clusterEnd) {
            // The furthest end so far counts: after 0–100 and 10–20, a span from 50 still joins
            // the cluster, though the previous one ended at 20.
            clusterEnd = std::max(clusterEnd, sortedSpans[i].second);
            continue;
        }
        close(i);
        clusterBegin = i;
        clusterEnd = sortedSpans[i].second;
    }
    // No later span closes the last cluster.
    close(sortedSpans.size());
    return lanes;
}

int timelineEndMinute(const DateTime& start, const DateTime& end)
{
    const bool otherDay = end.year() != start.year() || end.month() != start.month() || end.day() != start.day();
    const bool midnightAfterStart = end.hour() == 0 && end.minute() == 0 && end.isAfter(start);
    if (otherDay || midnightAfterStart)
        return 1440;
    return end.hour() * 60 + end.minute();
}
