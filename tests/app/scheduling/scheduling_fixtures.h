/*
 * Builds filled-in entities from a few arguments, giving the remaining required-looking fields
 * fixed values. The results are plain values that a test combines itself, by putting hours,
 * shifts, meetings and absences into the lists of a therapist.
 */
#pragma once

// Small builders for therapists, their plans and appointments, so that rule tests read like the rules.

#include <chrono>
#include <optional>

#include <QString>

#include "app/data/entities/appointment.h"
#include "app/data/entities/therapist_with_details.h"
#include "platform/values/date_time.h"

namespace scheduling_test {

inline TimeOfDay at(int hour, int minute = 0)
{
    return TimeOfDay{hour, minute};
}

// Names follow the id, so therapist 2 is called "T2 Therapeut". Several roles go into one string,
// separated by commas.
inline TherapistWithDetails therapist(qint64 id, const char* roles = "physiotherapist")
{
    TherapistWithDetails details;
    details.therapist.id = id;
    details.therapist.firstName = QStringLiteral("T") + QString::number(id);
    details.therapist.lastName = QStringLiteral("Therapeut");
    details.therapist.roles = QString::fromLatin1(roles);
    return details;
}

// Weekly hours (0 = Monday) in rotation week `week`.
inline TherapistWorkingHour workingHour(int weekday, TimeOfDay start, TimeOfDay end, int week = 0)
{
    TherapistWorkingHour hour;
    hour.weekday = weekday;
    hour.startTime = start;
    hour.endTime = end;
    hour.weekIndex = week;
    return hour;
}

inline TherapistShift shift(const DateTime& date, TimeOfDay start, TimeOfDay end)
{
    TherapistShift s;
    s.date = date;
    s.startTime = start;
    s.endTime = end;
    return s;
}

// Repeats weekly on its weekday, 0 being Monday, and carries no date.
inline TherapistMeeting meeting(int weekday, TimeOfDay start, TimeOfDay end, bool deleted = false)
{
    TherapistMeeting m;
    m.title = QStringLiteral("Teamsitzung");
    m.weekday = weekday;
    m.startTime = start;
    m.endTime = end;
    m.deleted = deleted;
    return m;
}

inline TherapistAbsence absence(const DateTime& start, const DateTime& end, std::optional<QString> status = std::nullopt,
                                bool deleted = false)
{
    TherapistAbsence a;
    a.startDate = start;
    a.endDate = end;
    // The spaces around the reason are deliberate input: the rule tests expect "Urlaub" without
    // them.
    a.reason = QStringLiteral(" Urlaub ");
    a.status = std::move(status);
    a.deleted = deleted;
    return a;
}

// Every appointment belongs to office 1, and its end is derived from the start and the length in
// minutes.
inline Appointment appointment(qint64 id, qint64 patientId, qint64 therapistId, const DateTime& start, int minutes,
                               const char* status = "planned")
{
    Appointment a;
    a.id = id;
    a.officeId = 1;
    a.patientId = patientId;
    a.therapistId = therapistId;
    a.start = start;
    a.end = start.add(std::chrono::minutes(minutes));
    a.status = QString::fromLatin1(status);
    return a;
}

} // namespace scheduling_test
