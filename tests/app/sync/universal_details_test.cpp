// Live aggregates of the details service on the fake scheduler: when combinations run (trailing throttle,
// the raised window during a load), what a failing combiner leaves, and the single-row form.
#include <gtest/gtest.h>

#include "app/data/entities/patient_with_details.h"
#include "app/data/services/universal/universal_details_service.h"
#include "platform/reactive/subjects.h"
#include "tests/app/database/database_test_support.h"
#include "tests/app/sync/sync_world.h"

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

// The tests push rows into live sources, step a fake clock and look at what the combined stream
// has emitted so far. Time moves only through advance, so the order is to subscribe, add values,
// advance and then compare counts. Window lengths are pinned by stopping one millisecond short,
// expecting nothing, and then taking the last step. Lists and single rows share the same outcomes:
// a value, or no emission plus a logged and reported error when the combiner throws.
Patient patientNamed(qint64 id, const QString& lastName)
{
    Patient patient;
    patient.id = id;
    patient.firstName = u"Erika"_s;
    patient.lastName = lastName;
    patient.officeId = 1;
    patient.therapistId = 7;
    return patient;
}

// Id 7 matches the therapistId set by patientNamed; that link is what lets a combined entry find
// its therapist.
Therapist therapist7()
{
    Therapist therapist;
    therapist.id = 7;
    therapist.firstName = u"Tom"_s;
    therapist.lastName = u"Kraft"_s;
    therapist.officeId = 1;
    return therapist;
}

// Patients, therapists and appointments as live sources, and the patient list built from them.
struct DetailsWorld {
    // Declaration order matters: the scheduler takes the clock and the details service takes the
    // scheduler, so each must be constructed before its user.
    FakeClock clock;
    FakeScheduler scheduler{clock};
    DevLogCapture log;
    lumrik::test::InstalledCrashReports crash;
    UniversalDetailsService details{scheduler};
    BehaviorSubject<std::vector<Patient>> patients;
    BehaviorSubject<std::vector<Therapist>> therapists;
    BehaviorSubject<std::vector<Appointment>> appointments;
    // Patient lists with this last name make the combiner fail.
    QString failingName = u"Kaputt"_s;

    // The combiner captures this and reads failingName and the clock when it runs, so the world
    // must outlive the subscription. The tests ensure this by declaring the world first.
    Stream<std::vector<PatientWithDetails>> patientList()
    {
        return details.observeList<PatientWithDetails>(
            Stream<std::vector<Patient>>(patients), std::make_tuple(Stream<std::vector<Therapist>>(therapists),
                                                                    Stream<std::vector<Appointment>>(appointments)),
            [this](const std::vector<Patient>& all, const std::vector<Therapist>& staff,
                   const std::vector<Appointment>& booked) {
                // The names are checked before anything is combined, so one matching patient fails
                // the whole list.
                for (const Patient& patient : all) {
                    if (patient.lastName == failingName)
                        throw StateError(u"unlesbar"_s);
                }
                return combinePatientsWithDetails(all, staff, booked, DateTime::now(clock));
            });
    }

    static QStringList lastNames(const std::vector<PatientWithDetails>& list)
    {
        QStringList names;
        for (const PatientWithDetails& entry : list)
            names << entry.patient.lastName;
        return names;
    }
};

// The parameters are taken by value because a coroutine may outlive the references its caller
// holds. An absent row is a regular result, not an error, and an exception travels in the task.
QCoro::Task<std::optional<PatientWithDetails>> singleAggregate(std::optional<Patient> patient,
                                                              std::vector<Therapist> therapists)
{
    if (!patient)
        co_return std::nullopt;
    if (patient->lastName == u"Kaputt"_s)
        throw StateError(u"unlesbar"_s);
    // One patient goes in, and front takes its entry. The fixed time and the empty appointment
    // list keep the result independent of the clock.
    co_return combinePatientsWithDetails({*patient}, therapists, {}, DateTime::fromMicrosecondsSinceEpoch(0)).front();
}

} // namespace

TEST(UniversalDetailsService, CombinesTheLatestValuesAtTheEndOfEachWindow)
{
    DetailsWorld world;
    lumrik::test::Emissions<std::vector<PatientWithDetails>> emitted(world.patientList());
    world.patients.add({patientNamed(1, u"Muster"_s)});
    world.therapists.add({therapist7()});
    // One second is far longer than the window, so the silence is due to the missing appointments
    // and not to the timing.
    world.scheduler.advance(1s);
    EXPECT_TRUE(emitted.values.empty()); // not every input has a value yet

    // An empty list counts as a value. It completes the inputs and opens the window: 149 ms give
    // nothing, and 149 + 1 = 150 ms give the first list.
    world.appointments.add({});
    world.scheduler.advance(149ms);
    EXPECT_TRUE(emitted.values.empty());
    world.scheduler.advance(1ms);
    ASSERT_EQ(emitted.values.size(), 1u);
    ASSERT_TRUE(emitted.values[0][0].therapist.has_value());
    EXPECT_EQ(emitted.values[0][0].therapist->lastName, u"Kraft"_s);
    EXPECT_EQ(world.log.lines(),
              (QStringList{u"📦 Combining streams to build list of 'PatientWithDetails' from primary 'Patient'."_s,
                           u"✅ Successfully combined list of 1 'PatientWithDetails' items."_s}));

    // A burst within one window: one combination, of the latest values.
    world.patients.add({patientNamed(1, u"Eins"_s)});
    // The first change opened the window and the later ones do not restart it: 50 + 100 = 150 ms
    // is enough. If each change restarted the wait, the list would come only at 200 ms.
    world.scheduler.advance(50ms);
    world.patients.add({patientNamed(1, u"Zwei"_s), patientNamed(2, u"Drei"_s)});
    world.therapists.add({});
    world.scheduler.advance(100ms);
    ASSERT_EQ(emitted.values.size(), 2u);
    EXPECT_EQ(DetailsWorld::lastNames(emitted.values[1]), (QStringList{u"Zwei"_s, u"Drei"_s}));
    // The therapist list was emptied within the same window, so id 7 no longer finds a match.
    EXPECT_FALSE(emitted.values[1][0].therapist.has_value());

    // While a load runs the window is 2 s.
    world.details.setCombineDebounce(2s);
    // The new window applies to the existing subscription: nothing at 1999 ms, the third list at
    // 2000 ms.
    world.patients.add({patientNamed(1, u"Vier"_s)});
    world.scheduler.advance(1999ms);
    EXPECT_EQ(emitted.values.size(), 2u);
    world.scheduler.advance(1ms);
    ASSERT_EQ(emitted.values.size(), 3u);
    EXPECT_EQ(DetailsWorld::lastNames(emitted.values[2]), QStringList{u"Vier"_s});
}

TEST(UniversalDetailsService, AFailingCombinerEmitsNothingForThatChangeAndIsReported)
{
    DetailsWorld world;
    lumrik::test::Emissions<std::vector<PatientWithDetails>> emitted(world.patientList());
    world.patients.add({patientNamed(1, u"Muster"_s)});
    world.therapists.add({therapist7()});
    world.appointments.add({});
    world.scheduler.advance(150ms);
    ASSERT_EQ(emitted.values.size(), 1u);
    world.log.clear();

    world.patients.add({patientNamed(1, u"Kaputt"_s)});
    world.scheduler.advance(150ms);
    // The count stays at one: neither an empty list nor a repeat of the previous one is emitted in
    // place of the failed result.
    EXPECT_EQ(emitted.values.size(), 1u);
    EXPECT_TRUE(world.log.contains(u"❌ Kombinierer fuer Liste 'PatientWithDetails' fehlgeschlagen: unlesbar"_s));
    ASSERT_EQ(world.crash.reports->events.size(), 1u);
    EXPECT_EQ(world.crash.reports->events[0].hint, (CrashReporting::Hint{{u"detailType"_s, u"PatientWithDetails"_s}}));

    // The error did not end the stream, so the next good change is combined as usual.
    world.patients.add({patientNamed(1, u"Wieder gut"_s)});
    world.scheduler.advance(150ms);
    ASSERT_EQ(emitted.values.size(), 2u);
    EXPECT_EQ(DetailsWorld::lastNames(emitted.values[1]), QStringList{u"Wieder gut"_s});
}

TEST(UniversalDetailsService, ObserveSingleCombinesOneRowIn16MsWindows)
{
    DetailsWorld world;
    BehaviorSubject<std::optional<Patient>> patient;
    lumrik::test::Emissions<std::optional<PatientWithDetails>> emitted(world.details.observeSingle<PatientWithDetails>(
        Stream<std::optional<Patient>>(patient), std::make_tuple(Stream<std::vector<Therapist>>(world.therapists)),
        [](const std::optional<Patient>& row, const std::vector<Therapist>& staff) { return singleAggregate(row, staff); }));
    // The therapists are supplied once, before the loop, so from then on the patient row is what
    // triggers each combination.
    world.therapists.add({therapist7()});

    // The emits flag is needed because an absent want is ambiguous: the step without a row emits
    // an absent aggregate, while the failing step emits nothing at all.
    struct Step {
        const char* name;
        std::optional<Patient> row;
        std::optional<QString> want; // last name of the emitted aggregate; nullopt: an absent aggregate
        bool emits;
        const char* line;
    };
    const Step steps[] = {
        {"a patient", patientNamed(1, u"Muster"_s), u"Muster"_s, true, "✅ Successfully combined single 'PatientWithDetails' item."},
        {"no row", std::nullopt, std::nullopt, true,
         "✅ Successfully combined streams, resulting in a null 'PatientWithDetails' item."},
        {"a failing combination", patientNamed(1, u"Kaputt"_s), std::nullopt, false,
         "❌ Kombinierer fuer 'PatientWithDetails' fehlgeschlagen: unlesbar"},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        // Steps share one subscription, so each measures growth from its own starting count.
        const std::size_t before = emitted.values.size();
        world.log.clear();
        patient.add(step.row);
        // 15 ms must give nothing and one more completes the 16 ms window, much shorter than the
        // 150 ms for lists.
        world.scheduler.advance(15ms);
        EXPECT_EQ(emitted.values.size(), before);
        world.scheduler.advance(1ms);
        // This has to stop the test on a mismatch, because back below would be undefined on an
        // empty list.
        ASSERT_EQ(emitted.values.size(), before + (step.emits ? 1 : 0));
        if (step.emits) {
            const std::optional<PatientWithDetails>& value = emitted.values.back();
            EXPECT_EQ(value ? std::optional<QString>(value->patient.lastName) : std::nullopt, step.want);
        }
        EXPECT_TRUE(world.log.contains(QString::fromUtf8(step.line)));
    }
    // Of the three steps just the failing combination is reported; a missing row is not treated as
    // an error.
    EXPECT_EQ(world.crash.reports->events.size(), 1u);
}
