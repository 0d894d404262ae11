/*
 * Fills the entity structs directly, so the data builder and the renderer can be tested without a
 * database. All dates derive from one fixed day plus an offset, which keeps shifts and
 * appointments aligned. A therapist and an appointment belong together only through the id given
 * to both.
 */
#pragma once

// Therapists and appointments of one day (Thursday, 5 March 2026) for the day plan's tests and benchmark.

#include <optional>

#include <QString>

#include "app/data/entities/appointment_with_details.h"
#include "app/data/entities/therapist_with_details.h"
#include "platform/values/date_time.h"

namespace day_plan_test {

inline DateTime planDay(int dayOffset = 0)
{
    return DateTime::local(2026, 3, 5 + dayOffset);
}

// The offset is added to the day of the month unchecked: -30 gives day -25, so DateTime::local has
// to roll over into other months.
inline DateTime at(int hour, int minute, int dayOffset = 0)
{
    return DateTime::local(2026, 3, 5 + dayOffset, hour, minute);
}

// Works a shift from `from` to `to` (hours) on the plan's day.
inline TherapistWithDetails therapist(qint64 id, const QString& first, const QString& last, qint64 color = 0,
                                      std::optional<std::pair<int, int>> shift = std::pair{8, 16})
{
    TherapistWithDetails details;
    details.therapist.id = id;
    details.therapist.firstName = first;
    details.therapist.lastName = last;
    details.therapist.color = color;
    // Passing std::nullopt gives a therapist without any shift on the day.
    if (shift) {
        TherapistShift entry;
        entry.therapistId = id;
        entry.date = planDay();
        entry.startTime = TimeOfDay{shift->first, 0};
        entry.endTime = TimeOfDay{shift->second, 0};
        details.shifts.push_back(entry);
    }
    return details;
}

inline AppointmentWithDetails appointment(qint64 therapistId, const DateTime& start, const DateTime& end,
                                          const QString& first = QStringLiteral("Erika"),
                                          const QString& last = QStringLiteral("Mustermann"))
{
    AppointmentWithDetails details;
    details.appointment.therapistId = therapistId;
    // An arbitrary patient id other than 0, the value blocker() sets for having no patient.
    details.appointment.patientId = 7;
    details.appointment.start = start;
    details.appointment.end = end;
    details.patient.firstName = first;
    details.patient.lastName = last;
    return details;
}

inline AppointmentWithDetails blocker(qint64 therapistId, const DateTime& start, const DateTime& end,
                                      std::optional<QString> note = std::nullopt)
{
    // Starts as an appointment with empty names, then overrides the fields that make it a blocker.
    AppointmentWithDetails details = appointment(therapistId, start, end, QString(), QString());
    details.appointment.blocker = true;
    details.appointment.patientId = 0;
    details.appointment.note = note;
    return details;
}

} // namespace day_plan_test
