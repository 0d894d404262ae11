#pragma once

#include <optional>
#include <vector>

#include <QList>
#include <QString>

#include "app/data/entities/appointment.h"
#include "app/data/entities/scheduling_mode.h"
#include "app/data/entities/therapist_absence.h"
#include "app/data/entities/therapist_meeting.h"
#include "app/data/entities/therapist_shift.h"
#include "app/data/entities/therapist_working_hour.h"
#include "app/data/services/appointmentfinder/calendar_entry.h"
#include "app/data/services/appointmentfinder/confirmed_slot.h"
#include "platform/values/date_time_range.h"

// What the finder knows about one therapist and one patient for one search window.
struct CalendarEntriesQuery {
    std::optional<int> appointmentCount;    // the plan's total; none counts as 0
    std::optional<int> timesPerWeek;        // none: no weekly limit (a single appointment)
    std::optional<int> durationMinutes;     // none: no suggestions
    DateTimeRange dateRange;                // the search window
    std::vector<Appointment> patientAppointments;
    QList<DateTimeRange> patientAvailability; // laid onto real dates
    QList<ConfirmedSlot> confirmedSlots;
    QList<DateTimeRange> therapistBusy;     // the therapist's booked time and what other plans reserve
    std::vector<TherapistAbsence> absences;
    std::vector<TherapistWorkingHour> workingHours;
    std::optional<QString> postalCode;      // selects the public holidays
    bool includeWeekends = false;
    std::optional<DateTime> rotationAnchor;
    int rotationWeeks = 1;
    SchedulingMode schedulingMode = SchedulingMode::fixed;
    int slotLength = 15;                    // minutes; "now" is raised to this grid
    std::vector<TherapistMeeting> meetings;
    std::vector<TherapistShift> shifts;
    int weekInterval = 1;                   // 2 for a series every second week
};

// The planner's preview of one therapist for one patient: blocked time, the patient's free windows, old
// appointments, confirmed slots and new suggestions, each cut at midnight. Pure: nothing is read or kept.
class AppointmentFinderPreviewService {
public:
    virtual ~AppointmentFinderPreviewService() = default;
    virtual QList<CalendarEntry> getCalenderEntries(const CalendarEntriesQuery& query) = 0;
};
