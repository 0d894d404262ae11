/*
 * Builds patients and appointments in memory, with defaults for whatever a test does not care
 * about, and lends them out as pointers. An appointment copies its patient in and takes over the
 * patient's id, so the two agree. The book keeps the appointments and must outlive the references
 * it hands out.
 */
#pragma once

// Small builders for the statistics tests: appointments with their patient, and the references the
// figures read.

#include <deque>
#include <optional>
#include <vector>

#include <QString>

#include "app/data/entities/appointment_with_details.h"
#include "app/data/statistics/statistics_filters.h"
#include "platform/values/date_time.h"

namespace statistics_test {

// Local wall time in 2025.
inline DateTime in2025(int month, int day, int hour = 0, int minute = 0)
{
    return DateTime::local(2025, month, day, hour, minute);
}

// Gender and birth date stay empty unless given, which lets a test cover patients whose details
// are unknown.
inline Patient patient(qint64 id, std::optional<QString> gender = std::nullopt,
                       std::optional<DateTime> birthDate = std::nullopt)
{
    Patient p;
    p.id = id;
    p.gender = std::move(gender);
    p.birthDate = birthDate;
    return p;
}

// Appointments built without a patient all belong to patient 1, so two of them count as one
// person. Start and end are taken as given and may be equal.
inline AppointmentWithDetails appointment(qint64 id, const DateTime& start, const DateTime& end,
                                          const QString& status = QStringLiteral("planned"),
                                          const Patient& who = patient(1), qint64 therapistId = 1)
{
    AppointmentWithDetails entry;
    entry.appointment.id = id;
    entry.appointment.start = start;
    entry.appointment.end = end;
    entry.appointment.status = status;
    entry.appointment.therapistId = therapistId;
    entry.appointment.patientId = who.id.value_or(0);
    entry.patient = who;
    entry.therapist.id = therapistId;
    return entry;
}

// Owns the appointments (stable addresses) and hands out references to them.
struct AppointmentBook {
    // A deque keeps its elements in place on push_back. A vector could move them and leave earlier
    // references dangling.
    std::deque<AppointmentWithDetails> entries;

    AppointmentBook& add(AppointmentWithDetails entry)
    {
        entries.push_back(std::move(entry));
        return *this;
    }
    // The pointers lead into entries. Appointments added later do not appear in a list taken
    // before, but that list stays valid.
    AppointmentRefs refs() const
    {
        AppointmentRefs refs;
        for (const auto& entry : entries)
            refs.push_back(&entry);
        return refs;
    }
};

// An appointment without an id shows up as -1, so it stays visible in a comparison instead of
// being dropped.
inline std::vector<qint64> idsOf(const AppointmentRefs& refs)
{
    std::vector<qint64> ids;
    for (const auto* entry : refs)
        ids.push_back(entry->appointment.id.value_or(-1));
    return ids;
}

} // namespace statistics_test
