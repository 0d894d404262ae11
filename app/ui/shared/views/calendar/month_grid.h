#pragma once

// The month picker's arithmetic: 480 month pages from ten years before the initial month, and the cells of
// one month as rows of Monday-first weeks including the neighbouring months' days. UI-free.

#include <QList>

#include "platform/values/date_time.h"

struct MonthGridCell {
    DateTime date; // local midnight
    bool isInMonth = false;
    bool isToday = false;
};

class MonthGridPages {
public:
    static constexpr int pageCount = 480;

    explicit MonthGridPages(const DateTime& initialMonth);

    const DateTime& minMonth() const { return minMonth_; }
    int pageIndexFor(const DateTime& month) const;
    // The first day of the page's month.
    DateTime monthForPage(int page) const;

    // Rows of the month's grid; with weekends hidden each row keeps Monday to Friday only.
    static QList<QList<MonthGridCell>> monthGrid(const DateTime& month, bool showWeekends, const DateTime& today);

private:
    DateTime minMonth_;
};
