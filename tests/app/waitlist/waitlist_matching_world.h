/*
 * Supplies the matching tests with a service wired to fillable sources and with builders for
 * consistent rows. A test either adds rows to the subjects and calls settle(), or passes them to
 * the service directly. The builder defaults fit the default clock: an entry is created at 07:00
 * on the Monday whose 08:30 is the current time.
 */
#pragma once

// The matching service over subjects the test fills, on a fake clock, with a small practice: therapists
// with weekly hours, their appointments, the practice row and the patients.

#include <memory>
#include <optional>
#include <vector>

#include "app/data/services/appointmentfinder/holiday_service_impl.h"
#include "app/data/services/waitlist/waitlist_matching_service.h"
#include "platform/reactive/subjects.h"
#include "platform/time/fake_scheduler.h"
#include "tests/app/scheduling/scheduling_fixtures.h"
#include "tests/support/event_loop.h"

namespace waitlist_test {

using namespace Qt::StringLiterals;

// Member order matters: the service is built last from the members above it and destroyed first,
// while they still exist. Its getOffice lambda holds this, so a world must stay where it was
// built.
struct MatchingWorld {
    FakeClock clock;
    FakeScheduler scheduler{clock};
    BehaviorSubject<std::vector<WaitlistEntry>> entries;
    BehaviorSubject<std::vector<TherapistWithDetails>> therapists;
    BehaviorSubject<std::vector<AppointmentWithDetails>> appointments;
    BehaviorSubject<std::optional<Office>> office;
    BehaviorSubject<std::vector<PatientWithDetails>> patients;
    // Read when getOffice runs, so a test can set it after construction; it is independent of the
    // office subject.
    std::optional<Office> officeRow;
    WaitlistMatchingService service{
        {.entries = entries,
         .therapists = therapists,
         .appointments = appointments,
         .office = office,
         .patients = patients,
         .getOffice = [this]() -> QCoro::Task<std::optional<Office>> { co_return officeRow; },
         .holidays = std::make_shared<HolidayServiceImpl>()},
        clock,
        scheduler};

    explicit MatchingWorld(const DateTime& now = DateTime::local(2026, 3, 2, 8, 30))
    {
        clock.setMicros(now.microsecondsSinceEpoch());
    }
    ~MatchingWorld() { lumrik::test::drainEvents(); }

    void settle() { scheduler.flush(); }
};

inline WaitlistEntry entry(qint64 id, const QString& availability, std::optional<qint64> minutes = 30,
                           const DateTime& createdAt = DateTime::local(2026, 3, 2, 7, 0), qint64 days = 2)
{
    WaitlistEntry e;
    e.id = id;
    e.officeId = 1;
    // Ties entry 1 to patient 101, entry 2 to 102; a patient() row needs that id to belong to the
    // entry.
    e.patientId = 100 + id;
    e.createdAt = createdAt;
    e.durationDays = days;
    e.appointmentMinutes = minutes;
    e.availabilityText = availability;
    return e;
}

inline PatientWithDetails patient(qint64 id, std::optional<QString> preferredGender = std::nullopt)
{
    PatientWithDetails details;
    details.patient.id = id;
    details.patient.firstName = u"Mia"_s;
    details.patient.lastName = u"Zorn"_s;
    details.patient.preferredTherapistGender = std::move(preferredGender);
    return details;
}

// Works every day from 08:00 to 18:00.
inline TherapistWithDetails fullTimeTherapist(qint64 id)
{
    TherapistWithDetails t = scheduling_test::therapist(id);
    for (int weekday = 0; weekday < 7; ++weekday)
        t.workingHours.push_back(scheduling_test::workingHour(weekday, scheduling_test::at(8), scheduling_test::at(18)));
    return t;
}

inline AppointmentWithDetails booked(qint64 therapistId, const DateTime& start, int minutes,
                                     const char* status = "planned")
{
    // Shared by all tests in the process and never reset, so ids are unique but depend on which
    // tests ran before.
    static qint64 nextId = 1;
    AppointmentWithDetails row;
    row.appointment = scheduling_test::appointment(nextId++, 1, therapistId, start, minutes, status);
    return row;
}

} // namespace waitlist_test
