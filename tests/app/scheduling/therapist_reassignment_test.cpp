/*
 * Checks which booked appointments clash with an absence, a new weekly plan or a roster, and how
 * they are handed to a colleague or cancelled. Each test seeds rows in the embedded backend, calls
 * load() to mirror them and then asks the service. The conflict lists feed planTransfer, which
 * splits them into appointments with a target and the rest; applyTransfer writes both halves, and
 * the test reads the stored rows back. Expected lists are compared in order, so the order in which
 * the service returns appointments counts too.
 */
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "app/data/entities/appointment.h"
#include "app/data/entities/appointment_treatment.h"
#include "app/data/entities/complaint.h"
#include "app/data/entities/office.h"
#include "app/data/entities/room.h"
#include "app/data/services/appointmentfinder/therapist_reassignment_service.h"
#include "tests/app/calendar/calendar_world.h"

using namespace Qt::StringLiterals;

namespace {

// A local wall time as the rows carry it.
std::string wallText(int month, int day, int hour, int minute = 0, int year = 2024)
{
    // Month and day come first and the year last, so a call such as wallText(3, 5, 0) means 00:00
    // on 5 March 2024.
    return DateTime::local(year, month, day, hour, minute).toIso8601String().toStdString();
}

// Practice A on the embedded backend, read back through the therapist and appointment data services like
// the application does. Monday 4 March 2024 and the days after lie in the future of the world's clock
// (14 November 2023).
struct ReassignWorld : calendar_test::CalendarWorld {
    // Must stay declared before the service, which takes it in its initialiser: members are built
    // in the order of their declaration. The base world is complete by then, so its data services
    // and clock can be passed on.
    std::shared_ptr<ServiceSchedulingDataSource> source
        = std::make_shared<ServiceSchedulingDataSource>(therapists, appointments, sync_test::unowned(entities));
    TherapistReassignmentService service{source, sync_test::unowned(entities), clock};

    // Needs at least one seeded row, because front() on an empty vector is undefined.
    static qint64 idOf(const std::vector<Row>& rows) { return rows.front()["id"].get<qint64>(); }

    // Working Monday to Friday 08:00-16:00.
    qint64 addTherapist(const char* name, const char* roles = "physiotherapist", const char* gender = "male", bool active = true)
    {
        // The id given by the backend is needed first, since each working-hour row below refers to
        // it.
        const qint64 id = idOf(seed(u"therapist"_s, Row{{"first_name", name}, {"last_name", "Therapeut"}, {"office_id", officeA},
                                                        {"roles", roles}, {"gender", gender}, {"active", active}}));
        // Weekdays count from 0 for Monday, so 0 to 4 gives Monday to Friday. All rows carry week
        // index 0, which is a plan without rotation. An inactive therapist gets the same hours, so
        // only the active flag sets such a colleague apart.
        Row hours = Row::array();
        for (int weekday = 0; weekday < 5; ++weekday)
            hours.push_back(Row{{"therapist_id", id}, {"weekday", weekday}, {"start_time", "08:00:00"}, {"end_time", "16:00:00"},
                                {"week_index", 0}, {"office_id", officeA}});
        seed(u"therapist_working_hours"_s, hours);
        return id;
    }

    // Without a preference the column is left out of the row altogether instead of being written
    // as null.
    qint64 addPatient(const char* preferredGender = nullptr)
    {
        Row row{{"first_name", "Vera"}, {"last_name", "Brandt"}, {"office_id", officeA}};
        if (preferredGender)
            row["preferred_therapist_gender"] = preferredGender;
        return idOf(seed(u"patient"_s, row));
    }

    // The end is worked out from the start and the length: day 5, hour 10, minute 0 and 30 minutes
    // give 10:00-10:30 on 5 March 2024. The defaults keep the common case short; month and year
    // come last for the few dates outside March 2024.
    qint64 addAppointment(qint64 patient, qint64 therapist, int day, int hour, int minute, int minutes,
                          const char* status = "planned", bool blocker = false, int month = 3, int year = 2024)
    {
        const DateTime start = DateTime::local(year, month, day, hour, minute);
        Row row{{"office_id", officeA}, {"patient_id", patient}, {"therapist_id", therapist},
                {"start", start.toIso8601String().toStdString()},
                {"end", start.add(std::chrono::minutes(minutes)).toIso8601String().toStdString()},
                {"status", status}, {"type", "physiotherapie"}, {"blocker", blocker}, {"deleted", false}};
        // A blocker belongs to no patient, so whatever id the caller passed, such as 0, is
        // replaced by null before the row is stored.
        if (blocker)
            row["patient_id"] = nullptr;
        return idOf(seed(u"appointment"_s, row));
    }

    // Both bounds are wall times as wallText() writes them. A whole day is given as midnight to
    // the next midnight, for example 5 March 00:00 to 6 March 00:00.
    void addAbsence(qint64 therapist, const std::string& start, const std::string& end)
    {
        seed(u"therapist_absence"_s, Row{{"therapist_id", therapist}, {"office_id", officeA}, {"start_date", start},
                                         {"end_date", end}, {"reason", "Urlaub"}, {"deleted", false}});
    }

    // Mirrors every table the source reads.
    void load()
    {
        // Runs again after further seeding: the treatment test loads a second time so that a new
        // therapist_treatment row counts.
        run(entities.initialLoadFromRemote<Therapist>());
        run(entities.initialLoadFromRemote<Patient>());
        run(entities.initialLoadFromRemote<Treatment>());
        run(entities.initialLoadFromRemote<Appointment>());
        run(entities.initialLoadFromRemote<Office>());
        run(children.initialLoadFromRemote<TherapistWorkingHour>());
        run(children.initialLoadFromRemote<TherapistAbsence>());
        run(children.initialLoadFromRemote<TherapistShift>());
        run(children.initialLoadFromRemote<TherapistMeeting>());
        run(links.initialLoadFromRemote<TherapistTreatment>());
        run(links.initialLoadFromRemote<AppointmentTreatment>());
        // Pending work has to finish before the recorded requests are dropped, or late ones from
        // the loading would still be recorded afterwards.
        settle();
        controls.clearRequests();
    }

    // Keeps the order of the list. An appointment without an id shows up as 0, which no expected
    // list contains, so the comparison fails visibly.
    static std::vector<qint64> ids(const std::vector<AppointmentWithDetails>& appointments)
    {
        std::vector<qint64> list;
        for (const AppointmentWithDetails& details : appointments)
            list.push_back(details.appointment.id.value_or(0));
        return list;
    }

    // The span from 1 November 2023 to 1 January 2025 covers each date used in these tests, so
    // what is left out is left out for another reason than the range. The end stands at 00:01
    // because an end at 00:00 would count that whole day.
    std::vector<AppointmentWithDetails> future(qint64 therapist)
    {
        return run(service.conflictsForAbsence(therapist, DateTime::local(2023, 11, 1), DateTime::local(2025, 1, 1, 0, 1)));
    }

    // Goes through the stored rows one by one. An unknown id gives an empty Row, so a comparison
    // with an expected therapist or status fails instead of matching by chance.
    Row appointmentRow(qint64 id)
    {
        for (const Row& row : rowsOf(u"appointment"_s)) {
            if (row["id"] == id)
                return row;
        }
        return Row();
    }
};

} // namespace

// The blocker and the cancelled appointment lie on the absent day itself, yet neither may be
// reported: only appointments that still need a decision count.
TEST(TherapistReassignment, ConflictsWithAnAbsence)
{
    ReassignWorld world;
    const qint64 anna = world.addTherapist("Anna");
    const qint64 patient = world.addPatient();
    const qint64 tuesday = world.addAppointment(patient, anna, 5, 10, 0, 30);
    const qint64 wednesday = world.addAppointment(patient, anna, 6, 10, 0, 30);
    world.addAppointment(0, anna, 5, 11, 0, 30, "planned", true);                   // blocker
    world.addAppointment(patient, anna, 5, 12, 0, 30, "canceledByOffice");         // cancelled
    // 13 November 2023 lies inside the requested range, which begins on 1 November, but one day
    // before the world's clock. So it is the clock and not the range that keeps this one out.
    world.addAppointment(patient, anna, 13, 10, 0, 30, "planned", false, 11, 2023); // ended
    world.load();

    // Up to 00:00 of 5 March: that day counts whole.
    EXPECT_EQ(ReassignWorld::ids(world.run(world.service.conflictsForAbsence(anna, DateTime::local(2023, 11, 1),
                                                                             DateTime::local(2024, 3, 5)))),
              std::vector<qint64>{tuesday});
    // Touching is no conflict. Tuesday's appointment runs 10:00-10:30 and the absence starts at
    // 10:30; Wednesday's starts at 10:00, just when the absence ends. This end has a time of day,
    // so its day is not counted whole.
    EXPECT_EQ(ReassignWorld::ids(world.run(world.service.conflictsForAbsence(anna, DateTime::local(2024, 3, 5, 10, 30),
                                                                             DateTime::local(2024, 3, 6, 10)))),
              std::vector<qint64>{});
    EXPECT_EQ(ReassignWorld::ids(world.future(anna)), (std::vector<qint64>{tuesday, wednesday}));
}

// An appointment conflicts when the new hours of its day do not cover it completely, and a day
// without hours covers nothing.
TEST(TherapistReassignment, ConflictsWithANewPlanOrRoster)
{
    ReassignWorld world;
    const qint64 anna = world.addTherapist("Anna");
    const qint64 patient = world.addPatient();
    const qint64 monday = world.addAppointment(patient, anna, 4, 8, 0, 45);
    const qint64 tuesday = world.addAppointment(patient, anna, 5, 10, 0, 30);
    world.load();

    // The first index is the rotation week, the second the weekday with 0 for Monday. Only the
    // start on Monday varies; Tuesday stays at 08:00-16:00 and always covers the appointment at
    // 10:00.
    const auto weekly = [](TimeOfDay mondayStart) {
        WeeklyPlan plan;
        plan[0][0] = {TimeRange{mondayStart, TimeOfDay{12, 0}}};
        plan[0][1] = {TimeRange{TimeOfDay{8, 0}, TimeOfDay{16, 0}}};
        return plan;
    };
    EXPECT_TRUE(world.run(world.service.conflictsForWorkingHours(anna, weekly(TimeOfDay{8, 0}), std::nullopt, 1)).empty());
    // Monday's appointment runs 08:00-08:45, so a start at 08:15 cuts off its first 15 minutes. A
    // partial overlap is not enough.
    EXPECT_EQ(ReassignWorld::ids(world.run(world.service.conflictsForWorkingHours(anna, weekly(TimeOfDay{8, 15}), std::nullopt, 1))),
              std::vector<qint64>{monday});
    // Two rotation weeks anchored on 26 February: 4 March lies in week 1, where the plan has nothing.
    EXPECT_EQ(ReassignWorld::ids(world.run(world.service.conflictsForWorkingHours(anna, weekly(TimeOfDay{8, 0}),
                                                                                  DateTime::local(2024, 2, 26), 2))),
              (std::vector<qint64>{monday, tuesday}));

    // A roster goes by dates instead of weekdays. Monday 08:00-08:45 fits into 08:00-09:00; 5
    // March has no entry, so Tuesday's appointment has no hours to lie in.
    Roster roster;
    roster[DateTime::local(2024, 3, 4)] = {TimeRange{TimeOfDay{8, 0}, TimeOfDay{9, 0}}};
    EXPECT_EQ(ReassignWorld::ids(world.run(world.service.conflictsForShifts(anna, roster))), std::vector<qint64>{tuesday});
}

// With two possible colleagues nothing is proposed, even where one of them would be free. With
// one, each appointment is judged on its own by that colleague's bookings and the patient's
// preference.
TEST(TherapistReassignment, ProposesTargetsOnlyWithExactlyOneOtherTherapist)
{
    struct Case {
        const char* name;
        bool secondColleagueActive;
        const char* preferredGender;
        std::vector<bool> transferable; // per appointment
    };
    const Case cases[] = {
        {"two other active therapists: the user chooses", true, nullptr, {false, false}},
        {"exactly one: it takes what it can", false, nullptr, {true, false}},
        {"a patient preferring a female therapist stays", false, "female", {false, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ReassignWorld world;
        const qint64 anna = world.addTherapist("Anna", "physiotherapist", "female");
        const qint64 ben = world.addTherapist("Ben", "physiotherapist", "male");
        // Cleo is seeded in each case and only her active flag changes, which shows that an
        // inactive therapist does not count as a second colleague.
        world.addTherapist("Cleo", "physiotherapist", "female", c.secondColleagueActive);
        const qint64 patient = world.addPatient(c.preferredGender);
        const qint64 free = world.addAppointment(patient, anna, 5, 10, 0, 30);
        // Ben's own booking runs 14:15-14:45 and overlaps this one, 14:00-14:30, by 15 minutes.
        // That keeps it with Anna even when Ben is the only colleague.
        const qint64 busy = world.addAppointment(patient, anna, 5, 14, 0, 30);
        // Ben is busy with someone else then (the backend refuses a patient in two places at once).
        world.addAppointment(world.addPatient(nullptr), ben, 5, 14, 15, 30);
        world.addAbsence(anna, wallText(3, 5, 0), wallText(3, 6, 0));
        world.load();

        const AppointmentTransferPlan plan = world.run(world.service.planTransfer(anna, world.future(anna)));
        // The order matches the flags in Case::transferable: index 0 is the free slot at 10:00,
        // index 1 the busy one at 14:00.
        const std::vector<qint64> ids{free, busy};
        for (std::size_t i = 0; i < ids.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(plan.targets.contains(ids[i]), c.transferable[i]);
            if (c.transferable[i]) {
                EXPECT_EQ(plan.targets.at(ids[i]).id, ben);
            }
        }
        // No appointment may get lost: each of the two ends up either with a target or among the
        // remaining ones.
        EXPECT_EQ(plan.transferable.size() + plan.remaining.size(), 2u);
    }
}

// Ben has no bookings of his own, so the clash comes from the plan alone: giving him 10:00-10:30
// takes the slot that the second one, 10:15-10:45, would need from 10:15 to 10:30.
TEST(TherapistReassignment, AProposalBooksItsTargetWithinThePlan)
{
    // Two parallel bookings of a sport therapist, one colleague: only one of them can move.
    ReassignWorld world;
    const qint64 anna = world.addTherapist("Anna", "sport_therapist");
    const qint64 ben = world.addTherapist("Ben", "sport_therapist");
    const qint64 first = world.addAppointment(world.addPatient(), anna, 5, 10, 0, 30);
    const qint64 second = world.addAppointment(world.addPatient(), anna, 5, 10, 15, 30);
    world.load();

    const AppointmentTransferPlan plan = world.run(world.service.planTransfer(anna, world.future(anna)));
    EXPECT_EQ(ReassignWorld::ids(plan.transferable), std::vector<qint64>{first});
    EXPECT_EQ(ReassignWorld::ids(plan.remaining), std::vector<qint64>{second});
    EXPECT_EQ(plan.targets.at(first).id, ben);

    // Unlike planTransfer, this check does not add up the moves. Each appointment is held against
    // Ben's stored bookings only, so both pass although he could not take both.
    const std::vector<AppointmentWithDetails> unfit = world.run(world.service.unfitForTarget(world.future(anna), ben));
    EXPECT_TRUE(unfit.empty()); // each alone fits
    // An unknown target id gives an empty list as well, so an empty result alone does not prove
    // that the target exists.
    EXPECT_TRUE(world.run(world.service.unfitForTarget(world.future(anna), 9999)).empty());
}

// The colleague is free and the only one, so the missing link between Ben and the treatment is all
// that stands in the way. Seeding that link and loading again turns the same question into a
// proposal.
TEST(TherapistReassignment, OnlyTargetsOfferingEveryTreatment)
{
    ReassignWorld world;
    const qint64 anna = world.addTherapist("Anna");
    const qint64 ben = world.addTherapist("Ben");
    const qint64 lymph = ReassignWorld::idOf(world.seed(u"treatment"_s, Row{{"name", "MLD"}, {"duration", 30}, {"without_therapist", false}, {"office_id", world.officeA}}));
    const qint64 appointment = world.addAppointment(world.addPatient(), anna, 5, 10, 0, 30);
    world.seed(u"appointment_treatment"_s, Row{{"appointment_id", appointment}, {"treatment_id", lymph}, {"office_id", world.officeA}});
    world.load();
    ASSERT_EQ(world.future(anna).size(), 1u);
    // Makes sure that the treatment really arrived with the appointment; without it the check
    // below would not be about treatments at all.
    ASSERT_EQ(world.future(anna)[0].treatments.size(), 1u);
    EXPECT_TRUE(world.run(world.service.planTransfer(anna, world.future(anna))).targets.empty());

    world.seed(u"therapist_treatment"_s, Row{{"therapist_id", ben}, {"treatment_id", lymph}, {"office_id", world.officeA}});
    world.load();
    EXPECT_EQ(world.run(world.service.planTransfer(anna, world.future(anna))).targets.at(appointment).id, ben);
}

// Covers writing: appointments with a target change their therapist, the remaining ones are
// cancelled but keep theirs, and one failed write does not stop the others.
TEST(TherapistReassignment, AppliesTheDecision)
{
    ReassignWorld world;
    const qint64 anna = world.addTherapist("Anna");
    const qint64 ben = world.addTherapist("Ben");
    const qint64 patient = world.addPatient();
    const qint64 moved = world.addAppointment(patient, anna, 5, 10, 0, 30);
    const qint64 cancelled = world.addAppointment(patient, anna, 6, 10, 0, 30);
    world.load();
    // Taken before anything is written, so the later transferAllTo() works on this older list, not
    // on the rows as they stand after the plan.
    const std::vector<AppointmentWithDetails> all = world.future(anna);

    AppointmentTransferPlan plan;
    // The plan is put together by hand. Its target starts as a copy of Anna's entry with only the
    // id changed, so the stored therapist_id shows that the id decides.
    plan.transferable = {all[0]};
    plan.targets.emplace(moved, all[0].therapist);
    plan.targets.at(moved).id = ben;
    plan.remaining = {all[1]};
    EXPECT_TRUE(world.run(world.service.applyTransfer(plan)));
    EXPECT_EQ(world.appointmentRow(moved)["therapist_id"], ben);
    EXPECT_EQ(world.appointmentRow(cancelled)["status"], "canceledByOffice");
    EXPECT_EQ(world.appointmentRow(cancelled)["therapist_id"], anna);

    // One failing update: the other row is written all the same.
    const qint64 cleo = world.addTherapist("Cleo");
    // The failure hits the first write to the appointment table, which is the one for the moved
    // appointment: it stays with Ben, the call reports false, and the second row still goes to
    // Cleo.
    world.controls.failNext(1, BackendError(u"offline"_s), RequestMatch{RequestKind::Table, u"appointment"_s});
    EXPECT_FALSE(world.run(world.service.transferAllTo(all, cleo)));
    EXPECT_EQ(world.appointmentRow(moved)["therapist_id"], ben);
    EXPECT_EQ(world.appointmentRow(cancelled)["therapist_id"], cleo);
}
