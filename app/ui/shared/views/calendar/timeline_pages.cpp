/*
 * Maps dates to pages and back by counting calendar days from the anchor of the earliest date. The
 * constructor fixes both anchors and the page count, and the lookups rest on these. For seven-day
 * pages the anchors are Mondays, so a page spans one whole week.
 */
#include "app/ui/shared/views/calendar/timeline_pages.h"

#include <algorithm>

namespace {

DateTime localDay(const DateTime& date)
{
    return DateTime::local(date.year(), date.month(), date.day());
}

} // namespace

TimelinePages::TimelinePages(int daysPerPage, const DateTime& minDate, const std::optional<DateTime>& maxDate,
                             const DateTime& initialDate)
    : daysPerPage_(std::max(1, daysPerPage))
{
    // anchorOf reads daysPerPage_, which the initializer list has already set to at least 1, so
    // the divisions by it are defined too.
    minAnchor_ = anchorOf(minDate);
    maxAnchor_ = anchorOf(maxDate.value_or(DateTime::local(initialDate.year() + 5, initialDate.month(), initialDate.day())));
    // The page holding the last anchor counts as well: weekly anchors 14 days apart give 14 / 7 +
    // 1 = 3 pages.
    pageCount_ = std::max(0, daysBetween(minAnchor_, maxAnchor_)) / daysPerPage_ + 1;
}

DateTime TimelinePages::anchorOf(const DateTime& date) const
{
    const DateTime day = localDay(date);
    if (daysPerPage_ != 7)
        return day;
    // Weekdays count from Monday as 1, so a Wednesday (3) goes back two days.
    return day.addCalendarDays(-(day.weekday() - 1));
}

int TimelinePages::daysBetween(const DateTime& a, const DateTime& b)
{
    const DateTime ua = DateTime::utc(a.year(), a.month(), a.day());
    const DateTime ub = DateTime::utc(b.year(), b.month(), b.day());
    return int(std::chrono::duration_cast<std::chrono::hours>(ub.difference(ua)).count() / 24);
}

DateTime TimelinePages::clampAnchor(const DateTime& anchor) const
{
    if (anchor.isBefore(minAnchor_))
        return minAnchor_;
    if (anchor.isAfter(maxAnchor_))
        return maxAnchor_;
    return anchor;
}

int TimelinePages::pageIndexFor(const DateTime& date) const
{
    // Integer division puts a date inside a page on that page: with three-day pages, day offset 5
    // gives page 1.
    const int page = daysBetween(minAnchor_, clampAnchor(anchorOf(date))) / daysPerPage_;
    return std::clamp(page, 0, pageCount_ - 1);
}

DateTime TimelinePages::dateForPage(int page) const
{
    return DateTime::local(minAnchor_.year(), minAnchor_.month(), minAnchor_.day() + page * daysPerPage_);
}

QList<DateTime> TimelinePages::visibleDatesFor(const DateTime& pageStart, bool showWeekends) const
{
    QList<DateTime> dates;
    const DateTime first = localDay(pageStart);
    for (int i = 0; i < daysPerPage_; ++i) {
        const DateTime date = DateTime::local(first.year(), first.month(), first.day() + i);
        // A one-day page that falls on a weekend yields an empty list here.
        if (!showWeekends && date.weekday() >= 6)
            continue;
        dates.append(date);
    }
    return dates;
}

bool TimelinePages::sameRangeAs(const TimelinePages& other) const
{
    return daysPerPage_ == other.daysPerPage_ && minAnchor_.isAtSameMomentAs(other.minAnchor_)
        && maxAnchor_.isAtSameMomentAs(other.maxAnchor_);
}
