/*
 * Pins down the rules that decide whether a booking may go into a slot, and the German texts shown
 * alongside. Most tests run a table of named cases through a free function and put the case name
 * in the trace, so a failing row can be identified. Appointments and therapists come from the
 * shared fixtures and are passed in directly, and the one function that depends on the current
 * time gets a fake clock. Deleted rows are mixed into several inputs because the callers may pass
 * them along.
 */
#include <exception>

#include <gtest/gtest.h>

#include "app/data/services/appointmentfinder/appointment_conflict.h"
#include "app/data/services/appointmentfinder/appointment_utils.h"
#include "app/data/services/appointmentfinder/parallel_appointment_rules.h"
#include "app/data/services/appointmentfinder/room_occupancy_utils.h"
#include "app/data/services/appointmentfinder/therapist_role_usage.h"
#include "platform/errors/errors.h"
#include "tests/app/scheduling/scheduling_fixtures.h"
#include "tests/app/scheduling/scheduling_test_support.h"
#include "tests/support/qt_printers.h"

using namespace Qt::StringLiterals;
using namespace scheduling_test;

// Checks a patient's own appointments against the slot 10:00-10:30, whichever therapist holds
// them.
TEST(BookingConflicts, PatientDoubleBooking)
{
    const DateTime ten = DateTime::local(2025, 3, 4, 10);
    const qint64 patient = 7;
    struct Case {
        const char* name;
        Appointment existing;
        qint64 patientId;
        std::optional<qint64> ignore;
        bool conflict;
    };
    // Intervals are half-open: 09:30-10:00 and 10:30-11:00 touch the slot without conflict, while
    // 10:15-10:45 overlaps it. A requested appointment blocks the time, a cancelled or completed
    // one does not. Patient id 0 stands for an unsaved patient, so two zeros must not count as the
    // same person.
    const Case cases[] = {
        {"same time, same therapist", appointment(1, patient, 1, ten, 30), patient, std::nullopt, true},
        {"other therapist", appointment(1, patient, 2, ten.add(std::chrono::minutes(15)), 30), patient, std::nullopt, true},
        {"touching before", appointment(1, patient, 1, ten.subtract(std::chrono::minutes(30)), 30), patient, std::nullopt, false},
        {"touching after", appointment(1, patient, 1, ten.add(std::chrono::minutes(30)), 30), patient, std::nullopt, false},
        {"requested", appointment(1, patient, 1, ten, 30, "requested"), patient, std::nullopt, true},
        {"cancelled", appointment(1, patient, 1, ten, 30, "canceledByPatient"), patient, std::nullopt, false},
        {"completed", appointment(1, patient, 1, ten, 30, "completed"), patient, std::nullopt, false},
        {"own id ignored", appointment(1, patient, 1, ten, 30), patient, 1, false},
        {"other patient", appointment(1, 8, 1, ten, 30), patient, std::nullopt, false},
        {"patient not saved yet", appointment(1, 0, 1, ten, 30), 0, std::nullopt, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<Appointment> found
            = patientDoubleBooking({c.existing}, ten, ten.add(std::chrono::minutes(30)), c.patientId, c.ignore);
        EXPECT_EQ(found.has_value(), c.conflict);
    }
    // The deleted appointment comes first in the list and fills the same slot. Getting id 2 back
    // shows that the search passes over it and goes on, instead of stopping at the first overlap.
    Appointment deleted = appointment(1, patient, 1, ten, 30);
    deleted.deleted = true;
    const std::vector<Appointment> both{deleted, appointment(2, patient, 3, ten, 30)};
    EXPECT_EQ(patientDoubleBooking(both, ten, ten.add(std::chrono::minutes(30)), patient)->id, 2);
}

TEST(BookingConflicts, OverlapMessages)
{
    struct Case {
        const char* name;
        std::exception_ptr error;
        std::optional<QString> message;
    };
    // The error type counts as well as the text: a StateError with the word "Overlapping" gets no
    // message. The upper-case row shows that letter case does not matter. The last row passes a
    // null exception_ptr, which must be caught before any rethrow, since std::rethrow_exception
    // requires a non-null pointer.
    const Case cases[] = {
        {"patient", std::make_exception_ptr(BackendError(u"OVERLAPPING appointment for patient 7"_s, u"P0001"_s)),
         u"Der Patient hat zu dieser Zeit bereits einen Termin — auch bei einem anderen Therapeuten."_s},
        {"therapist", std::make_exception_ptr(BackendError(u"Overlapping appointment"_s)),
         u"Der Zielzeitpunkt überschneidet sich mit einem anderen Termin dieses Therapeuten."_s},
        {"other backend error", std::make_exception_ptr(BackendError(u"duplicate key"_s, u"23505"_s)), std::nullopt},
        {"not a backend error", std::make_exception_ptr(StateError(u"Overlapping"_s)), std::nullopt},
        {"none", std::exception_ptr(), std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(appointmentOverlapMessage(c.error), c.message);
    }
}

TEST(BookingConflicts, ParallelBookings)
{
    const DateTime ten = DateTime::local(2025, 3, 4, 10);
    const Therapist physio = therapist(1, "physiotherapist").therapist;
    // Holds both roles, so the cases show that the sport role is enough even next to
    // physiotherapist.
    const Therapist sport = therapist(2, "physiotherapist,sport_therapist").therapist;
    Appointment deletedPlanned = appointment(3, 7, 1, ten, 30);
    deletedPlanned.deleted = true;
    struct Case {
        const char* name;
        std::vector<Appointment> overlapped;
        Therapist therapist;
        bool allowed;
    };
    // A sport therapist may always book in parallel here, even over nothing or a planned
    // appointment. For the physiotherapist there must be at least one live appointment underneath,
    // and every live one must be a no-show or a late cancellation. Deleted ones are dropped first,
    // so a list of nothing else gives the same answer as an empty list.
    const Case cases[] = {
        {"nothing, physiotherapist", {}, physio, false},
        {"nothing, sport therapist", {}, sport, true},
        {"planned, sport therapist", {appointment(1, 7, 2, ten, 30)}, sport, true},
        {"planned", {appointment(1, 7, 1, ten, 30)}, physio, false},
        {"no-shows and late cancellations",
         {appointment(1, 7, 1, ten, 30, "didNotShowUp"), appointment(2, 8, 1, ten, 30, "canceledLate")}, physio, true},
        {"a no-show and a planned one", {appointment(1, 7, 1, ten, 30, "didNotShowUp"), appointment(2, 8, 1, ten, 30)},
         physio, false},
        {"a deleted planned one is ignored", {appointment(1, 7, 1, ten, 30, "didNotShowUp"), deletedPlanned}, physio, true},
        {"only deleted ones", {deletedPlanned}, physio, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(parallelAllowedOver(c.overlapped, c.therapist), c.allowed);
    }
}

TEST(BookingConflicts, RoomHintsNameTheLatestOccupant)
{
    const DateTime nine = DateTime::local(2025, 3, 4, 9);
    // Takes the appointment by value, so the room is set on a copy and the fixture call can stay
    // inline.
    const auto inRoom = [](Appointment a, qint64 room) {
        a.roomId = room;
        return a;
    };
    // The span asked about is 09:00-10:00. Room 11 drops out because appointment 3 is the excluded
    // one, room 12 because of the cancellation, and room 13 because its appointment starts exactly
    // at 10:00.
    const std::vector<Appointment> appointments{
        inRoom(appointment(1, 7, 1, nine, 45), 10),
        inRoom(appointment(2, 8, 2, nine.add(std::chrono::minutes(30)), 30), 10), // later in the same room
        inRoom(appointment(3, 9, 1, nine, 45), 11),                               // being edited
        inRoom(appointment(4, 9, 3, nine, 45, "canceledByOffice"), 12),
        inRoom(appointment(5, 9, 3, nine.add(std::chrono::minutes(60)), 30), 13), // touches the span's end
        appointment(6, 9, 1, nine, 45),                                           // no room
    };
    const std::map<qint64, QString> names{{1, u"Anna Berg"_s}};
    // Room 10 has two occupants, 09:00-09:45 and 09:30-10:00, and the later one supplies the hint.
    // Therapist 2 has no entry in the names, so the text ends after the times.
    const std::map<qint64, QString> hints = occupiedRoomHintsFor(appointments, 3, nine, nine.add(std::chrono::hours(1)), names);
    EXPECT_EQ(hints, (std::map<qint64, QString>{{10, u"Belegt 09:30–10:00"_s}}));

    // With the first appointment alone and nothing excluded, therapist 1 is found in the names and
    // is added after the times.
    const std::map<qint64, QString> first = occupiedRoomHintsFor({appointments[0]}, std::nullopt, nine, nine.add(std::chrono::hours(1)), names);
    EXPECT_EQ(first, (std::map<qint64, QString>{{10, u"Belegt 09:00–09:45 · Anna Berg"_s}}));
}

TEST(BookingConflicts, RoleUsage)
{
    struct Case {
        const char* name;
        std::vector<const char*> roles;
        QList<AppointmentType> appointmentTypes;
        QList<AppointmentType> prescriptionTypes;
        bool treatments;
        bool sport;
        bool serviceBlocks;
    };
    using enum AppointmentType;
    // A team without any known role falls back to physiotherapie but keeps every feature switched
    // on. A team of Heilpraktiker still gets physiotherapie as its prescription type, although it
    // has no treatments. The lists are compared in order, so the sequence of types is part of the
    // result.
    const Case cases[] = {
        {"only sport therapists", {"sport_therapist", "sport_therapist"}, {sporttherapie}, {sporttherapie}, false, true, false},
        {"no roles", {"", "unknown"}, {physiotherapie}, {physiotherapie}, true, true, true},
        {"physiotherapist and Heilpraktiker", {"physiotherapist", "heilpraktiker"}, {physiotherapie, heilpraktiker},
         {physiotherapie}, true, false, true},
        {"only Heilpraktiker", {"heilpraktiker"}, {heilpraktiker}, {physiotherapie}, false, false, true},
        {"all", {"physiotherapist,sport_therapist,heilpraktiker"}, {physiotherapie, sporttherapie, heilpraktiker},
         {physiotherapie, sporttherapie}, true, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Therapist> team;
        for (const char* roles : c.roles)
            team.push_back(therapist(qint64(team.size() + 1), roles).therapist);
        // Added to every team as a probe: if deleted therapists counted, the sport-only and
        // Heilpraktiker-only rows would report treatments.
        Therapist deletedPhysio = therapist(99, "physiotherapist").therapist;
        deletedPhysio.deleted = true;
        team.push_back(deletedPhysio);
        const TherapistRoleUsage usage = TherapistRoleUsage::fromTherapists(team);
        EXPECT_EQ(usage.appointmentTypes(), c.appointmentTypes);
        EXPECT_EQ(usage.prescriptionTypes(), c.prescriptionTypes);
        EXPECT_EQ(usage.usesTreatments(), c.treatments);
        EXPECT_EQ(usage.usesSportTherapies(), c.sport);
        EXPECT_EQ(usage.usesServiceBlocks(), c.serviceBlocks);
    }
}

TEST(BookingConflicts, NextAppointmentText)
{
    // Wednesday 28 February 2024, 12:00.
    const FakeClock clock(localMicros(2024, 2, 28, 12));
    // Wraps a start time in a patient record; without one, nextAppointment stays unset.
    const auto next = [](std::optional<DateTime> start) {
        PatientWithDetails patient;
        if (start)
            patient.nextAppointment = appointment(1, 7, 1, *start, 30);
        return patient;
    };
    EXPECT_EQ(formatAppointmentTime(next(DateTime::local(2024, 2, 28, 14, 30)), clock), u"Heute 14:30"_s);
    // 2024 is a leap year, so the day after 28 February is the 29th, not 1 March.
    EXPECT_EQ(formatAppointmentTime(next(DateTime::local(2024, 2, 29, 9, 5)), clock), u"Morgen 09:05"_s);
    // Beyond tomorrow the text switches to weekday and date, and 5 March 2024 is a Tuesday.
    EXPECT_EQ(formatAppointmentTime(next(DateTime::local(2024, 3, 5, 9, 5)), clock), u"Di., 05.03. 09:05"_s);
    EXPECT_EQ(formatAppointmentTime(next(std::nullopt), clock), QString());
}
