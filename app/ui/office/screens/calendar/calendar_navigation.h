#pragma once

// The calendar view model's rules that need no state of their own: which day a page, a weekend or
// "today" leads to, which therapists become columns, which hours the timeline shows and which text a
// day head carries. The view model feeds them its fields; tests feed them values.

#include <optional>
#include <utility>
#include <vector>

#include <QList>
#include <QString>

#include "app/data/entities/appointment_with_details.h"
#include "app/data/entities/therapist_with_details.h"
#include "app/data/services/appointmentfinder/scheduling_utils.h"
#include "app/data/services/calendar/calendar_view_mode.h"
#include "platform/values/date_time.h"

namespace calendar_navigation {

// Saturday: midnight two days later; Sunday: midnight one day later; any other day unchanged.
DateTime skipWeekend(const DateTime& date);
// `now`; with weekends hidden a Saturday or Sunday moves to the Monday, hour and minute kept.
DateTime cleanToday(const DateTime& now, bool weekendsShown);
// Midnight of the day before (Friday for a Monday with weekends hidden) / after (Monday for a Friday).
DateTime previousWorkingDay(const DateTime& date, bool weekendsShown);
DateTime nextWorkingDay(const DateTime& date, bool weekendsShown);
// Midnight of the Monday of the date's week.
DateTime mondayOf(const DateTime& date);
// The date a page back (forward) leads to: a working day, 7 days or 63 days.
DateTime pageTarget(CalendarViewMode mode, const DateTime& selected, bool weekendsShown, bool forward);
// The day a swiped page selects: in the week view the selected weekday of the page's week. None when that
// is the selected day already.
std::optional<DateTime> pageChangeTarget(CalendarViewMode mode, const DateTime& pageDate, const DateTime& selected);
// First and last day (midnight) whose day heads are visible.
std::pair<DateTime, DateTime> visibleDayRange(CalendarViewMode mode, const DateTime& selected, bool weekendsShown);
// "2025-03-07".
QString dateKey(const DateTime& day);

// Week and nine weeks show one therapist; the week view too in the narrow layout.
bool isSingleSelectMode(CalendarViewMode mode, bool narrowLayout);
// A main user's columns: all without stored ids, none for a stored empty list, the stored ones, or all
// when none of them is left.
QList<Therapist> mainDefaultSelection(const QList<Therapist>& candidates, const std::optional<QList<qint64>>& storedIds);

// The selections remembered for the single- and the multi-select modes.
struct SelectionStash {
    QList<Therapist> single;
    QList<Therapist> multi;

    void stash(const QList<Therapist>& current, bool singleSelect);
    // What a switch to a mode of that kind selects, mapped to the instances in `therapists`.
    QList<Therapist> selectionFor(bool singleSelect, const QList<Therapist>& current,
                                  const QList<Therapist>& therapists) const;
};

// The default appointment length of the practice's preset; the slot length for any other.
int appointmentDurationForPreset(const std::optional<QString>& preset, int slotLength);

struct HourRange {
    int openingHour = 7;
    int closingHour = 18;
    bool operator==(const HourRange&) const = default;
};
// The hours from the earliest start to the latest end of the selected therapists' working hours and
// shifts, widened by their appointments in the window (from the day before it). None when nothing
// counts or the end would not come after the start.
std::optional<HourRange> visibleHours(const std::vector<TherapistWithDetails>& therapists, const QList<qint64>& selectedIds,
                                      const std::vector<AppointmentWithDetails>& appointments, CalendarViewMode mode,
                                      const DateTime& selected);

struct WeekendInputs {
    bool officeShowsWeekends = false;
    bool therapistAccess = false;
    bool weekendFilterEnabled = true;
    SchedulingMode schedulingMode = SchedulingMode::fixed;
};
bool showWeekends(const WeekendInputs& inputs, const std::vector<TherapistWithDetails>& therapists,
                  const QList<qint64>& selectedIds, const std::vector<AppointmentWithDetails>& appointments);

// A day head's text: the holiday, the note, or both joined by " • ". None when neither has text.
std::optional<QString> dayNoteText(const std::optional<QString>& note, const std::optional<QString>& holiday);

} // namespace calendar_navigation
