/*
 * Turns weekly time ranges into dated events, one calendar day at a time from today, and tells
 * whether those days run past Sunday. Both functions limit the days to 1 to 14, so grid and events
 * agree on the last day.
 */
#include "app/ui/office/screens/waitlist/waitlist_preview_events.h"

#include <algorithm>

QList<WaitlistPreviewEvent> waitlistPreviewEvents(const std::map<int, QList<TimeRange>>& parsed, const DateTime& today,
                                                  int days, int startHour, int endHour)
{
    const int start = std::clamp(startHour, 0, 22);
    // Capping the start at 22 keeps start + 2 within 24, so these bounds are never reversed.
    const int end = std::clamp(endHour, start + 2, 24);
    const int count = std::clamp(days, 1, 14);
    const DateTime first = today.toLocal().dateOnly();
    QList<WaitlistPreviewEvent> events;
    for (int i = 0; i < count; ++i) {
        const DateTime day = first.addCalendarDays(i);
        QList<TimeRange> ranges;
        if (parsed.empty()) {
            ranges.append(TimeRange{TimeOfDay{start, 0}, TimeOfDay{std::min(end, 23), end == 24 ? 59 : 0}});
        } else if (const auto found = parsed.find(day.weekday() - 1); found != parsed.end()) {
            ranges = found->second;
        }
        for (const TimeRange& range : ranges) {
            // Clipped to the visible hours: 7:00 to 9:30 in a window from 8 becomes 8:00 to 9:30,
            // and 6:00 to 8:00 is dropped.
            const int from = std::max(range.start.minutesSinceMidnight(), start * 60);
            const int to = std::min(range.end.minutesSinceMidnight(), end * 60);
            if (to <= from)
                continue;
            const DateTime at = DateTime::local(day.year(), day.month(), day.day(), from / 60, from % 60);
            const DateTime until = to >= 24 * 60 ? DateTime::local(day.year(), day.month(), day.day(), 23, 59)
                                                 : DateTime::local(day.year(), day.month(), day.day(), to / 60, to % 60);
            events.append({at, until, QStringLiteral("Verfügbar")});
        }
    }
    return events;
}

bool waitlistPreviewNeedsTwoWeeks(const DateTime& today, int days)
{
    const DateTime first = today.toLocal().dateOnly();
    // From a Wednesday (3), Sunday is 4 days on: 5 days fit one week, 6 need two.
    const DateTime sunday = first.addCalendarDays(7 - first.weekday());
    return first.addCalendarDays(std::clamp(days, 1, 14) - 1).isAfter(sunday);
}
