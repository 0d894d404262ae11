#pragma once

// The office calendar's three layouts and the period title its control bar shows for a date.

#include <optional>

#include <QList>
#include <QString>

#include "platform/values/date_time.h"

enum class CalendarViewMode { day, week, weeks }; // weeks: nine weeks

// "day", "week", "weeks": the stored name.
QString calendarViewModeName(CalendarViewMode mode);
// The mode of that name (day, week, weeks compared in this order); none for any other text.
std::optional<CalendarViewMode> calendarViewModeNamed(const QString& name);
// "CalendarViewMode." and the name.
QString calendarViewModeText(CalendarViewMode mode);

// The control bar's choices in order: "Tag", "Woche", "9 Wochen".
struct CalendarViewOption {
    CalendarViewMode mode;
    QString label;
};
const QList<CalendarViewOption>& viewOptions();

class CalendarViewModeFormatter {
public:
    // Day: "5. März 2025". Week (Monday + 6 days) and nine weeks (Monday + 62 days): the month and year of
    // the Monday, and " - " and those of the last day when they differ ("Januar 2025 - Februar 2025").
    static QString format(CalendarViewMode mode, const DateTime& date);
};
