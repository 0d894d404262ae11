/*
 * Runs the calendar import against a simulated backend and checks the stored rows as well as the
 * requests sent. The import makes sure that every patient has an orphan prescription, then inserts
 * the appointments in batches of up to 100. Matches that overlap each other or booked time are
 * left out and counted. A world object seeds one office with a therapist and three patients, and
 * it clears the request log before a test begins, so the recorded traffic belongs to what the test
 * does itself.
 */
#include <chrono>
#include <memory>
#include <set>
#include <vector>

#include <gtest/gtest.h>

#include "app/data/entities/appointment.h"
#include "app/data/entities/prescription.h"
#include "app/data/services/appointmentfinder/calendar_import_service.h"
#include "tests/app/sync/sync_world.h"

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

// Members are initialised in the order they are declared: the service takes the shared pointer, so
// that pointer has to stay above it.
struct ImportWorld : sync_test::SyncWorld {
    std::shared_ptr<UniversalEntityService> shared = sync_test::unowned(entities);
    CalendarImportService service{shared, clock};
    std::vector<qint64> patients;
    qint64 therapist = 0;

    ImportWorld()
    {
        for (const char* name : {"Brandt", "Jäger", "Ott"})
            patients.push_back(seed(u"patient"_s, Row{{"first_name", "Vera"}, {"last_name", name}, {"office_id", officeA}})[0]["id"].get<qint64>());
        therapist = seed(u"therapist"_s, Row{{"first_name", "Jonas"}, {"last_name", "Becker"}, {"office_id", officeA}})[0]["id"].get<qint64>();
        // Seeding may leave requests and log lines behind; without clearing them, the test that
        // expects no traffic could not tell them from the import's own.
        controls.clearRequests();
        log.clear();
    }

    // `count` half-hour matches one hour apart from 11 March 2025, 08:00, the patients taking turns.
    QList<MatchedAppointment> matches(int count) const
    {
        QList<MatchedAppointment> list;
        const DateTime first = DateTime::local(2025, 3, 11, 8);
        for (int i = 0; i < count; ++i) {
            const DateTime start = first.add(std::chrono::hours(i));
            // The index modulo three picks the patient, so matches 0, 3 and 6 belong to the first
            // one. Half an hour of length at hourly starts leaves no overlaps. The same count
            // always yields the same list, which the retry test relies on.
            list.append(MatchedAppointment{patients[std::size_t(i) % patients.size()], u"Vera"_s, start, start.add(30min)});
        }
        return list;
    }

    CalendarImportResult import(QList<MatchedAppointment> list) { return run(service.importAppointments(std::move(list), officeA, therapist)); }

    // Sizes of the appointment inserts sent, in order.
    std::vector<std::size_t> appointmentInserts() const
    {
        std::vector<std::size_t> sizes;
        for (const TableRequest& request : requestsTo(u"appointment"_s)) {
            // A body that is a single object instead of an array counts as one row.
            if (request.method == TableMethod::Insert)
                sizes.push_back(request.body.is_array() ? request.body.size() : 1);
        }
        return sizes;
    }

    // What the client sent, as "method table" in order.
    QStringList requestLine() const
    {
        QStringList line;
        for (const LoggedRequest& request : controls.requests()) {
            // Requests from other clients are left out. Any method other than Insert is written as
            // "select".
            if (request.clientId == backend.userClientId() && request.table)
                line << (request.table->method == TableMethod::Insert ? u"insert "_s : u"select "_s) + request.target;
        }
        // Keeps the first occurrence of each entry, so three appointment batches show up as a
        // single "insert appointment".
        line.removeDuplicates();
        return line;
    }

    std::vector<Row> liveRows(const QString& table)
    {
        std::vector<Row> rows;
        for (const Row& row : rowsOf(table)) {
            // A row whose deleted field is missing or null counts as live.
            if (!row["deleted"].is_boolean() || !row["deleted"].get<bool>())
                rows.push_back(row);
        }
        return rows;
    }
};

} // namespace

TEST(CalendarImport, StoresMatchesInBatchesWithOnePrescriptionPerPatient)
{
    ImportWorld world;
    const CalendarImportResult result = world.import(world.matches(250));

    EXPECT_TRUE(result.succeeded());
    EXPECT_EQ(result.storedCount, 250);
    EXPECT_EQ(world.appointmentInserts(), (std::vector<std::size_t>{100, 100, 50}));
    // Prescriptions have to go first because the appointments carry their ids. The reads follow
    // after the inserts.
    EXPECT_EQ(world.requestLine(),
              (QStringList{u"insert prescription"_s, u"insert appointment"_s, u"select prescription"_s, u"select appointment"_s}));
    const std::vector<Row> prescriptions = world.liveRows(u"prescription"_s);
    ASSERT_EQ(prescriptions.size(), 3u);
    for (const Row& prescription : prescriptions)
        EXPECT_EQ(prescription["type"], "orphan");
    const std::vector<Row> appointments = world.liveRows(u"appointment"_s);
    ASSERT_EQ(appointments.size(), 250u);
    for (const Row& appointment : appointments) {
        EXPECT_EQ(appointment["therapist_id"], world.therapist);
        EXPECT_EQ(appointment["status"], "planned");
        EXPECT_EQ(appointment["type"], "physiotherapie");
        EXPECT_TRUE(appointment["prescription_id"].is_number_integer());
    }
    EXPECT_TRUE(world.log.contains(u"✅ 250 Termine (mit 3 Rezepten) aus Kalender importiert."_s));
}

// An empty list must return early as a success, without a request or a log line.
TEST(CalendarImport, NothingToImportSendsNothing)
{
    ImportWorld world;
    const CalendarImportResult result = world.import({});
    EXPECT_TRUE(result.succeeded());
    EXPECT_EQ(result.storedCount, 0);
    EXPECT_TRUE(world.controls.requests().empty());
    EXPECT_TRUE(world.log.lines().isEmpty());
}

TEST(CalendarImport, AFailedBatchReportsWhatWasStoredAndARetryCompletesIt)
{
    ImportWorld world;
    // Answers come later, so that the second batch can be refused once the first one is under way.
    world.controls.setAnswerDelay(10ms);
    QCoro::Task<CalendarImportResult> importing = world.service.importAppointments(world.matches(250), world.officeA, world.therapist);
    // Moves the clock in steps of 1 ms until the first appointment batch is on its way; the
    // prescriptions are sent before it and take time of their own. The limit of 1000 steps turns a
    // stuck import into a failed check instead of an endless loop.
    for (int step = 0; step < 1000 && world.appointmentInserts().empty(); ++step)
        world.scheduler.advance(1ms);
    ASSERT_EQ(world.appointmentInserts().size(), 1u);
    // The first batch has already been sent, so the refusal hits the next appointment request,
    // which is the second batch.
    world.controls.failNext(1, BackendError(u"Overlapping appointment"_s), RequestMatch{RequestKind::Table, u"appointment"_s});
    const CalendarImportResult failed = world.run(std::move(importing));

    EXPECT_FALSE(failed.succeeded());
    // The first batch stays stored, and the import stops at the refused one: neither the second
    // 100 nor the last 50 arrive.
    EXPECT_EQ(failed.storedCount, 100);
    EXPECT_EQ(world.liveRows(u"appointment"_s).size(), 100u);

    world.controls.setAnswerDelay(0ms);
    const CalendarImportResult retried = world.import(world.matches(250));
    EXPECT_TRUE(retried.succeeded());
    // The retry gets the full list again. The 100 matches stored earlier are recognised and
    // counted separately instead of being treated as overlaps, which leaves 250 - 100 = 150 to
    // insert. The prescriptions are reused, so there are still three.
    EXPECT_EQ(retried.storedCount, 150);
    EXPECT_EQ(retried.alreadyStoredCount, 100);
    EXPECT_EQ(world.liveRows(u"appointment"_s).size(), 250u);
    EXPECT_EQ(world.liveRows(u"prescription"_s).size(), 3u);
    // Every match has its own start time, so 250 different starts among 250 rows prove that no
    // slot was stored twice.
    std::set<std::string> starts;
    for (const Row& row : world.liveRows(u"appointment"_s))
        starts.insert(row["start"].get<std::string>());
    EXPECT_EQ(starts.size(), 250u);
}

TEST(CalendarImport, LeavesOutOverlapsWithMatchesAndBookedTime)
{
    ImportWorld world;
    const DateTime nine = DateTime::local(2025, 3, 11, 9);
    const DateTime ten = DateTime::local(2025, 3, 11, 10);
    const DateTime eleven = DateTime::local(2025, 3, 11, 11);
    // Booked time of the therapist: planned 10:00-10:30 blocks, a cancelled one at 11:00 does not.
    Appointment planned;
    planned.officeId = world.officeA;
    // Belongs to the third patient, who is in none of the matches, so the time is blocked through
    // the therapist and not through the patient.
    planned.patientId = world.patients[2];
    planned.therapistId = world.therapist;
    planned.start = ten;
    planned.end = ten.add(30min);
    // Copied before anything is saved, so the two are stored as separate rows.
    Appointment cancelled = planned;
    cancelled.start = eleven;
    cancelled.end = eleven.add(30min);
    cancelled.status = u"canceledByOffice"_s;
    world.run(world.entities.addAll<Appointment>({planned, cancelled}));
    world.controls.clearRequests();

    const qint64 vera = world.patients[0];
    // The last match, 09:45-10:00, touches the first match on one side and the planned appointment
    // on the other, and is still stored.
    const CalendarImportResult result = world.import({
        {vera, u"Vera Brandt"_s, nine, nine.add(45min)},
        {world.patients[1], u"Vera Jäger"_s, nine.add(30min), ten},       // overlaps the first match
        {vera, u"Vera Brandt"_s, ten.add(15min), ten.add(45min)},          // overlaps the planned appointment
        {vera, u"Vera Brandt"_s, eleven, eleven.add(30min)},               // over the cancelled one: fine
        {world.patients[1], u"Vera Jäger"_s, nine.add(45min), ten},        // touches the first match: fine
    });

    EXPECT_TRUE(result.succeeded());
    EXPECT_EQ(result.storedCount, 3);
    EXPECT_EQ(result.skippedCount, 2);
    // Two patients have stored matches, so two prescriptions are needed.
    EXPECT_EQ(result.prescriptionCount, 2);
    // The two appointments booked beforehand plus the three imported ones; the cancelled one is
    // still a live row.
    EXPECT_EQ(world.liveRows(u"appointment"_s).size(), 5u);
}

TEST(CalendarImport, ReusesAPatientsOrphanPrescription)
{
    ImportWorld world;
    Prescription orphan;
    orphan.patientId = world.patients[0];
    orphan.officeId = world.officeA;
    orphan.type = u"orphan"_s;
    const std::optional<Prescription> stored = world.run(world.entities.add<Prescription>(orphan));
    // Stops here if saving failed, because the id is read without a check further down.
    ASSERT_TRUE(stored && stored->id);
    world.controls.clearRequests();

    // Two matches go to the first and the second patient, so just one of them already has a
    // prescription.
    const CalendarImportResult result = world.import(world.matches(2));
    EXPECT_EQ(result.storedCount, 2);
    const std::vector<Row> prescriptions = world.liveRows(u"prescription"_s);
    EXPECT_EQ(prescriptions.size(), 2u); // the existing one and one for the second patient
    for (const Row& appointment : world.liveRows(u"appointment"_s)) {
        if (appointment["patient_id"] == world.patients[0]) {
            EXPECT_EQ(appointment["prescription_id"], *stored->id);
        }
    }
}
