#pragma once

// The page arithmetic of a paged timeline: which day opens each page, how many pages the reachable range
// has, and which dates a page shows. UI-free; the timeline widget holds one and asks it.
//
// Days between two dates are counted on their UTC calendar dates, so a week that crosses a daylight-saving
// change is still seven days and one page.

#include <optional>

#include <QList>

#include "platform/values/date_time.h"

class TimelinePages {
public:
    // `maxDate` defaults to `initialDate` five years later (same month and day).
    TimelinePages(int daysPerPage, const DateTime& minDate, const std::optional<DateTime>& maxDate,
                  const DateTime& initialDate);

    int daysPerPage() const { return daysPerPage_; }
    int pageCount() const { return pageCount_; }
    const DateTime& minAnchor() const { return minAnchor_; }
    const DateTime& maxAnchor() const { return maxAnchor_; }

    // The Monday of the date's week for a weekly view, else the date itself; local midnight.
    DateTime anchorOf(const DateTime& date) const;
    DateTime clampAnchor(const DateTime& anchor) const;
    int pageIndexFor(const DateTime& date) const;
    DateTime dateForPage(int page) const;
    // The page's dates from its first one, without Saturdays and Sundays unless `showWeekends`.
    QList<DateTime> visibleDatesFor(const DateTime& pageStart, bool showWeekends) const;

    static int daysBetween(const DateTime& a, const DateTime& b);
    // Same range (both anchors) as `other`: a new configuration that keeps them keeps the page.
    bool sameRangeAs(const TimelinePages& other) const;

private:
    int daysPerPage_;
    DateTime minAnchor_;
    DateTime maxAnchor_;
    int pageCount_ = 1;
};
