/*
 * Checks the run that stores a finished wizard's entries. FinishWorld wires a finisher to the
 * embedded backend with recording callbacks for the PIN and the tracked events. Tests fill a
 * snapshot, persist it, and read back rows, log lines, events and the history of the running flag.
 * They cover reading the fields, the full run, failing and escaping errors, the single start, the
 * service registration and the choice of therapist for imported appointments.
 */
#include <memory>
#include <optional>
#include <set>
#include <vector>

#include <gtest/gtest.h>

#include "app/data/services/appointmentfinder/calendar_import_service.h"
#include "app/data/services/office/office_service_impl.h"
#include "app/data/services/onboarding/demo_data_seeder.h"
#include "app/data/services/onboarding/onboarding_finisher.h"
#include "app/data/services/onboarding/onboarding_flags.h"
#include "app/data/services/onboarding/onboarding_services_registration.h"
#include "tests/app/sync/media_world.h"
#include "tests/app/sync/sync_world.h"

using namespace Qt::StringLiterals;

namespace {

struct TrackedEvent {
    QString event;
    Row properties;
};

// The finisher's callbacks hold a pointer to this world, so it must stay where it was built. The
// finisher is declared last and is therefore released before the vectors its callbacks write to.
struct FinishWorld : sync_test::SyncWorld {
    std::shared_ptr<OfficeDao> officeDao = sync_test::daoOf(database.db, &AppDatabase::officeDao);
    std::shared_ptr<UserProfileDao> profiles = sync_test::daoOf(database.db, &AppDatabase::userProfileDao);
    std::shared_ptr<OfficeServiceImpl> office = std::make_shared<OfficeServiceImpl>(
        OfficeServiceImpl::Dependencies{.client = client,
                                        .officeDao = officeDao,
                                        .userProfileDao = profiles,
                                        .entities = sync_test::unowned(entities),
                                        .imagePicker = std::make_shared<media_test::FakeImagePicker>()},
        clock, scheduler);
    std::shared_ptr<ValueNotifier<bool>> running = std::make_shared<ValueNotifier<bool>>(false);
    std::vector<bool> runningValues;
    // Must follow running and runningValues, which it uses as soon as it is initialised or
    // notified.
    Subscription runningWatch = running->addListener([this] { runningValues.push_back(running->value()); });
    std::vector<QString> pinsSet;
    // When set, storePin still records the PIN but answers false, which the finisher reports as a
    // failed PIN step.
    bool refusePin = false;
    std::vector<TrackedEvent> events;
    std::shared_ptr<OnboardingFinisher> finisher;

    // With loadPractice false the practice is not loaded into the office service, so steps that
    // need its id cannot get one.
    explicit FinishWorld(bool loadPractice = true)
    {
        OnboardingFinisher::Dependencies dependencies;
        dependencies.office = office;
        dependencies.entities = sync_test::unowned(entities);
        dependencies.children = sync_test::unowned(children);
        dependencies.client = client;
        dependencies.setOwnPin = [this](QString pin) { return storePin(this, std::move(pin)); };
        dependencies.track = [this](const QString& event, Row properties) { events.push_back({event, std::move(properties)}); };
        dependencies.running = running;
        dependencies.calendarImport = std::make_shared<CalendarImportService>(sync_test::unowned(entities), clock);
        finisher = std::make_shared<OnboardingFinisher>(std::move(dependencies), clock);
        if (loadPractice)
            run(office->initialLoadFromRemote());
        // Drops what the initial load logged and requested, so later checks see only the finishing
        // run.
        log.clear();
        controls.clearRequests();
    }

    // A static coroutine with its arguments taken by value: its frame owns the pointer and the PIN
    // and does not depend on the lambda that started it.
    static QCoro::Task<bool> storePin(FinishWorld* world, QString pin)
    {
        world->pinsSet.push_back(pin);
        co_return !world->refusePin;
    }

    // Blocks until the run has ended. Failures of single steps only reach the log, while an error
    // that escapes the run is thrown from here.
    void persist(OnboardingSnapshot snapshot, std::optional<StartMode> mode = StartMode::own)
    {
        run(finisher->persistSnapshot(std::move(snapshot), mode));
    }

    Row practiceRow() { return run(service.from(u"office"_s).select().eq(u"id"_s, officeA).single()); }
    // Includes rows marked deleted, and sorts by id so that tests can index therapists in the
    // order they were added.
    std::vector<Row> therapistRows()
    {
        return run(service.from(u"therapist"_s).select().eq(u"office_id"_s, officeA).order(u"id"_s).list());
    }
    std::vector<Row> hourRows(qint64 therapistId)
    {
        return run(service.from(u"therapist_working_hours"_s).select().eq(u"therapist_id"_s, therapistId).order(u"id"_s).list());
    }
    // With deleted set, the row is stored already marked as deleted, which gives a namesake that
    // must not count as existing.
    qint64 addTherapist(const QString& first, const QString& last, bool deleted = false)
    {
        Therapist therapist;
        therapist.firstName = first;
        therapist.lastName = last;
        therapist.officeId = officeA;
        therapist.deleted = deleted;
        const std::optional<Therapist> added = run(entities.add<Therapist>(therapist));
        return added.value().id.value();
    }
    std::size_t count(const QString& table)
    {
        return run(service.from(table).select(u"id"_s).eq(u"office_id"_s, officeA).list()).size();
    }
    qint64 addPatient(const QString& first, const QString& last)
    {
        return seed(u"patient"_s, Row{{"first_name", first.toStdString()}, {"last_name", last.toStdString()}, {"office_id", officeA}})[0]["id"]
            .get<qint64>();
    }
    // One half-hour match a day from tomorrow 09:00 per patient.
    std::vector<MatchedAppointment> matchesFor(const std::vector<qint64>& patientIds)
    {
        // Three patients get 09:00 to 09:30 tomorrow and on the two days after, so no two matches
        // overlap. All carry the same name text and differ by patient id.
        std::vector<MatchedAppointment> matches;
        const DateTime tomorrow = DateTime::now(clock).dateOnly().addCalendarDays(1);
        for (std::size_t i = 0; i < patientIds.size(); ++i) {
            const DateTime start = tomorrow.addCalendarDays(int(i)).add(std::chrono::hours(9));
            matches.push_back(MatchedAppointment{patientIds[i], u"Vera"_s, start, start.add(std::chrono::minutes(30))});
        }
        return matches;
    }
    // The therapist of each appointment of the practice.
    std::vector<qint64> appointmentTherapists()
    {
        // Yields one entry per appointment, repeats included, so comparing the list checks the
        // number of appointments as well as their therapist.
        std::vector<qint64> ids;
        for (const Row& row : run(service.from(u"appointment"_s).select().eq(u"office_id"_s, officeA).order(u"id"_s).list()))
            ids.push_back(row["therapist_id"].get<qint64>());
        return ids;
    }
    // Finds only failed steps. A skipped calendar import logs a different prefix and has to be
    // looked up separately.
    QStringList stepFailures() const { return linesStartingWith(u"⚠️ Onboarding-Schritt"_s); }
};

OnboardingTherapist entry(const QString& first, const QString& last)
{
    return OnboardingTherapist{.firstName = first, .lastName = last};
}

// hoursByWeek is keyed by the week of the rotation, starting at 0, and within it by weekday, where
// 0 is Monday and 4 is Friday.
OnboardingWorkingHours plan(int rotationWeeks, std::map<int, OnboardingDayRanges> hoursByWeek)
{
    return OnboardingWorkingHours{.rotationWeeks = rotationWeeks, .hoursByWeek = std::move(hoursByWeek)};
}

// The two ranges start at different times, so stored rows can be told apart by start time alone.
const TimeRange morning{TimeOfDay{8, 0}, TimeOfDay{12, 0}};
const TimeRange afternoon{TimeOfDay{13, 0}, TimeOfDay{17, 30}};

} // namespace

// Days and fees fall back differently: unreadable or negative days become 14, while an unreadable
// or negative fee becomes 0 cents.
TEST(OnboardingFinisher, ReadsTheDayAndFeeFields)
{
    struct DayCase {
        QString text;
        qint64 days;
    };
    // Zero is a valid entry and is kept, and spaces around a number are ignored. A decimal such as
    // 2,5 is not rounded but falls back to 14.
    for (const DayCase& c : {DayCase{u"-3"_s, 14}, DayCase{u""_s, 14}, DayCase{u"0"_s, 0}, DayCase{u" 7 "_s, 7},
                             DayCase{u"abc"_s, 14}, DayCase{u"2,5"_s, 14}}) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(parseDays(c.text), c.days);
    }
    struct FeeCase {
        QString text;
        qint64 cents;
    };
    // The comma separates the cents, so 12,34 becomes 1234.
    for (const FeeCase& c : {FeeCase{u"abc"_s, 0}, FeeCase{u"5,00"_s, 500}, FeeCase{u"12,34"_s, 1234},
                             FeeCase{u"-1,00"_s, 0}, FeeCase{u""_s, 0}}) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(parseDunningFeeCents(c.text), c.cents);
    }

    // The snapshot trims the fields, keeps an unchosen salutation out and reads the numbers.
    OnboardingState state;
    // A value alone does not count as chosen: the snapshot leaves the salutation out until
    // salutationChosen is set further down.
    state.salutation = Salutation::formal;
    state.billing = BillingChoice::both;
    OnboardingSnapshot snapshot = takeOnboardingSnapshot(
        state, {.name = u"  Praxis Sonnenweg "_s, .street = u"   "_s, .paymentReminderDays = u"-3"_s, .dunningDays = u"0"_s,
                .dunningFee = u"abc"_s},
        u" 258147 "_s);
    EXPECT_EQ(snapshot.name, u"Praxis Sonnenweg"_s);
    // A field holding only spaces is trimmed to nothing and becomes no value, so it is not a
    // street made of blanks.
    EXPECT_EQ(snapshot.street, std::nullopt);
    EXPECT_EQ(snapshot.salutation, std::nullopt);
    EXPECT_EQ(snapshot.pin, u"258147"_s);
    EXPECT_EQ(snapshot.paymentReminderDays, 14);
    EXPECT_EQ(snapshot.dunningDays, 0);
    EXPECT_EQ(snapshot.dunningFeeCents, 0);
    state.salutationChosen = true;
    EXPECT_EQ(takeOnboardingSnapshot(state, {}, std::nullopt).salutation, Salutation::formal);
    EXPECT_EQ(takeOnboardingSnapshot(state, {}, std::nullopt).pin, std::nullopt);
}

// Covers duplicates, an existing therapist, a deleted namesake, colours, roles and rotating hours
// in one run. The later indexes rely on Carl being added first and the deleted Dora second.
TEST(OnboardingFinisher, WritesEverythingEnteredInItsSubSteps)
{
    FinishWorld w;
    const qint64 existing = w.addTherapist(u"Carl"_s, u"Stein"_s);
    // Gives Carl a Friday row from 07:00 to 09:00 that the plan must replace rather than add to.
    w.run(w.children.replaceAllForParent<TherapistWorkingHour>(
        existing, {TherapistWorkingHour{.createdAt = DateTime::now(w.clock), .therapistId = existing, .weekday = 4,
                                        .startTime = TimeOfDay{7, 0}, .endTime = TimeOfDay{9, 0}, .officeId = w.officeA}}));
    const qint64 deletedNamesake = w.addTherapist(u"Dora"_s, u"Lind"_s, true);
    // Kept to prove later that a one-week plan does not touch his rotation fields.
    const Row carlBefore = w.therapistRows()[0];
    w.log.clear();

    OnboardingSnapshot snapshot;
    snapshot.name = u"Praxis Sonnenweg"_s;
    snapshot.city = u"Stuttgart"_s;
    snapshot.salutation = Salutation::formal;
    snapshot.billing = BillingChoice::both;
    snapshot.paymentReminderDays = 21;
    // Zero days and a zero fee are real entries and must arrive as 0, not as missing values.
    snapshot.dunningDays = 0;
    snapshot.dunningFeeCents = 0;
    snapshot.durationPreset = AppointmentDurationPreset::alwaysHalfHour; // slot page never visited: 30
    // Entry 1 repeats entry 0 in other case and spacing and is skipped, entry 2 matches the
    // existing Carl and is skipped, and entry 3 is added because its namesake is deleted.
    snapshot.therapists = {entry(u"Anna"_s, u"Berg"_s), entry(u" anna "_s, u"BERG "_s), entry(u"Carl"_s, u"Stein"_s),
                           entry(u"Dora"_s, u"Lind"_s)};
    // Adds positions 4 to 12, enough entries for the colours to start over.
    for (int i = 4; i < 13; ++i)
        snapshot.therapists.push_back(entry(u"Person"_s, QString::number(i)));
    // The repeated role must be stored once, with the order of first appearance kept.
    snapshot.therapists[0].roles = {TherapistRole::physiotherapist, TherapistRole::sportTherapist, TherapistRole::physiotherapist};
    snapshot.therapists[0].gender = GenderType::female;
    // Two weeks with the second left empty; the existing therapist's hours are replaced by the plan.
    snapshot.hoursByTherapist[0] = plan(2, {{0, {{0, {morning, afternoon}}, {2, {morning}}}}, {1, {}}});
    // The key is the position in the therapist list, not an id. Entry 2 creates no new row, yet
    // its hours must still reach the existing Carl.
    snapshot.hoursByTherapist[2] = plan(1, {{0, {{1, {afternoon}}}}});

    w.persist(snapshot);

    // Step errors are only logged, so this check comes first and prints them. Otherwise a failed
    // step would show up merely as a puzzling mismatch further down.
    EXPECT_TRUE(w.stepFailures().isEmpty()) << w.stepFailures().join(u'\n').toStdString();
    const Row practice = w.practiceRow();
    EXPECT_EQ(practice["name"], "Praxis Sonnenweg");
    EXPECT_EQ(practice["patient_salutation"], "formal");
    EXPECT_EQ(practice["insurance_scope"], "both");
    EXPECT_EQ(practice["payment_reminder_after_days"], 21);
    EXPECT_EQ(practice["dunning_after_reminder_days"], 0);
    EXPECT_EQ(practice["dunning_fee_cents"], 0);
    EXPECT_EQ(practice["appointment_duration_preset"], "always_half_hour");
    EXPECT_EQ(practice["appointment_slot_length"], 30);
    EXPECT_TRUE(practice["onboarding_completed_at"].is_string());

    // One new row for both spellings of Anna Berg, none for Carl Stein; the deleted Dora Lind does not count.
    const std::vector<Row> therapists = w.therapistRows();
    // Two rows from the set-up, then Anna, the new Dora and nine persons make 13. By id, index 0
    // is Carl, 1 the deleted Dora, 2 Anna, 3 the new Dora and 4 to 12 the persons.
    ASSERT_EQ(therapists.size(), 2u + 1u + 1u + 9u);
    const Row& anna = therapists[2];
    EXPECT_EQ(anna["first_name"], "Anna");
    EXPECT_EQ(anna["color"], 0);
    EXPECT_EQ(anna["roles"], "physiotherapist,sport_therapist");
    EXPECT_EQ(anna["gender"], "female");
    EXPECT_EQ(anna["active"], true);
    EXPECT_EQ(therapists[3]["first_name"], "Dora");
    EXPECT_NE(therapists[3]["id"], deletedNamesake);
    // The colour follows the position in the entered list, not the number of rows added: Dora is
    // the second new row but entry 3. The last person, entry 12, is back at colour 2.
    EXPECT_EQ(therapists[3]["color"], 3);
    EXPECT_EQ(therapists.back()["first_name"], "Person"); // names beyond the first are stored encrypted
    EXPECT_EQ(therapists.back()["color"], 2);
    EXPECT_EQ(therapists[4]["color"], 4);
    // The two spaces are expected: joining the raw fields with a space and trimming only the ends
    // leaves both the space after anna and the joining one.
    EXPECT_TRUE(w.log.contains(u"ℹ️ Therapeut \"anna  BERG\" existiert bereits — übersprungen."_s));
    EXPECT_TRUE(w.log.contains(u"ℹ️ Therapeut \"Carl Stein\" existiert bereits — übersprungen."_s));

    // Working hours: week 0 only, with the rotation set on the therapist; Carl's old Friday is gone.
    const qint64 annaId = anna["id"].get<qint64>();
    const std::vector<Row> annaHours = w.hourRows(annaId);
    ASSERT_EQ(annaHours.size(), 3u);
    // A set makes the order of the rows irrelevant. The size check above ensures that no duplicate
    // disappears in it.
    std::set<std::pair<qint64, std::string>> annaStarts;
    for (const Row& row : annaHours) {
        EXPECT_EQ(row["week_index"], 0);
        EXPECT_EQ(row["office_id"], w.officeA);
        // Keeps only hours and minutes, so the comparison does not depend on how the seconds are
        // written.
        annaStarts.insert({row["weekday"].get<qint64>(), row["start_time"].get<std::string>().substr(0, 5)});
    }
    EXPECT_EQ(annaStarts, (std::set<std::pair<qint64, std::string>>{{0, "08:00"}, {0, "13:00"}, {2, "08:00"}}));
    const Row& annaNow = anna;
    EXPECT_EQ(annaNow["rotation_weeks"], 2);
    const DateTime today = DateTime::now(w.clock);
    // weekday() counts from 1 for Monday, unlike the stored weekdays, which count from 0. On a
    // Wednesday, 3, this goes back two days to the Monday of the same week.
    const QString monday = today.dateOnly().addCalendarDays(-(today.weekday() - 1)).toQDate().toString(Qt::ISODate);
    EXPECT_EQ(QString::fromStdString(annaNow["rotation_anchor_date"].get<std::string>()).left(10), monday);
    const std::vector<Row> carlHours = w.hourRows(existing);
    // Exactly one row, on Tuesday, shows that the Friday row was replaced and not kept beside the
    // new one.
    ASSERT_EQ(carlHours.size(), 1u);
    EXPECT_EQ(carlHours[0]["weekday"], 1);
    // A one-week plan leaves the rotation alone.
    EXPECT_EQ(therapists[0]["rotation_weeks"], carlBefore["rotation_weeks"]);
    EXPECT_EQ(therapists[0]["rotation_anchor_date"], carlBefore["rotation_anchor_date"]);

    // No PIN entered: no PIN step. The catalogue became the practice's treatments.
    EXPECT_TRUE(w.pinsSet.empty());
    EXPECT_EQ(w.rowsOf(u"treatment"_s).size(), w.rowsOf(u"default_treatment"_s).size());
    ASSERT_EQ(w.events.size(), 1u);
    EXPECT_EQ(w.events[0].event, u"onboarding_completed"_s);
    EXPECT_EQ(w.events[0].properties, (Row{{"mode", "own"}}));
    EXPECT_EQ(w.runningValues, (std::vector<bool>{true, false}));
}

// A step that fails is logged under its name and later steps still run, including the completion
// stamp and the tracked event.
TEST(OnboardingFinisher, AFailedSubStepIsLoggedAndTheRunGoesOn)
{
    FinishWorld w;
    OnboardingSnapshot snapshot; // no practice data: the salutation is the first practice write
    snapshot.salutation = Salutation::informal;
    snapshot.billing = BillingChoice::statutoryOnly;
    snapshot.slotMinutes = 45; // no duration preset: not written
    snapshot.pin = u"258147"_s;
    w.refusePin = true;
    // Armed after the world is built, so the initial load cannot use it up. It hits the first
    // request to the office table, and the one after it succeeds again.
    w.controls.failNext(1, BackendError(u"Verbindung verloren"_s), {.kind = RequestKind::Table, .target = u"office"_s});

    w.persist(snapshot, StartMode::demo);

    // Compares the whole list, so it also proves the order of the two steps and that no other step
    // failed.
    EXPECT_EQ(w.stepFailures(),
              (QStringList{u"⚠️ Onboarding-Schritt \"Anrede\" fehlgeschlagen: Verbindung verloren"_s,
                           u"⚠️ Onboarding-Schritt \"PIN\" fehlgeschlagen: PIN nicht gespeichert"_s}));
    EXPECT_EQ(w.pinsSet, std::vector<QString>{u"258147"_s});
    const Row practice = w.practiceRow();
    // The failed write is not repeated, while the billing choice is stored all the same.
    EXPECT_EQ(practice["patient_salutation"], nullptr);
    EXPECT_EQ(practice["insurance_scope"], "statutory_only");
    EXPECT_EQ(practice["payment_reminder_after_days"], nullptr); // "Fristen" skipped
    EXPECT_NE(practice["appointment_slot_length"], 45);
    EXPECT_TRUE(practice["onboarding_completed_at"].is_string());
    ASSERT_EQ(w.events.size(), 1u);
    EXPECT_EQ(w.events[0].properties, (Row{{"mode", "demo"}}));
    EXPECT_EQ(w.runningValues, (std::vector<bool>{true, false}));
}

// Some errors arise outside the logged steps and leave the run. The flag must still go back to
// false, or whoever watches it would see a run that never ends.
TEST(OnboardingFinisher, AnEscapingErrorStillLowersTheRunningFlag)
{
    FinishWorld w(false); // no practice row mirrored: the therapist block cannot read the practice id
    OnboardingSnapshot snapshot;
    snapshot.therapists = {entry(u"Anna"_s, u"Berg"_s)};
    EXPECT_THROW(w.persist(snapshot), StateError);
    EXPECT_EQ(w.runningValues, (std::vector<bool>{true, false}));
    EXPECT_TRUE(w.therapistRows().empty());
    // The error ends the run before its completion, so no event is tracked.
    EXPECT_TRUE(w.events.empty());
}

// finish may be called twice, but the wizard closes once and the run starts at most once. Without
// set-up no snapshot is even taken.
TEST(OnboardingFinisher, FinishRunsOnceAndOnlyClosesAWizardWithoutSetUp)
{
    FinishWorld w;
    int done = 0;
    int snapshots = 0;
    // Passed as a function, so the counter shows whether and how often finish actually asks for
    // the entries.
    const auto takeSnapshot = [&snapshots] {
        ++snapshots;
        OnboardingSnapshot snapshot;
        snapshot.name = u"Praxis Sonnenweg"_s;
        return snapshot;
    };

    OnboardingFinish privacyOnly(w.finisher, false, [&done] { ++done; });
    privacyOnly.finish(takeSnapshot, std::nullopt);
    privacyOnly.finish(takeSnapshot, std::nullopt);
    // An even count means that no run is half-way: 0 when none has started, 2 after one has ended.
    // Draining the events then gives anything still queued its turn before the checks.
    lumrik::test::runUntil([&w] { return w.runningValues.size() % 2 == 0; });
    lumrik::test::drainEvents();
    EXPECT_EQ(done, 1);
    EXPECT_EQ(snapshots, 0);
    EXPECT_TRUE(w.requestsTo(u"office"_s).empty());
    EXPECT_TRUE(w.runningValues.empty());

    // The wizard closes first; the run follows on its own and starts only once.
    OnboardingFinish setUp(w.finisher, true, [&done, &w] {
        ++done;
        // Runs inside the close callback and pins the order: the flag must not be up yet when the
        // wizard closes.
        EXPECT_FALSE(w.running->value());
    });
    setUp.finish(takeSnapshot, StartMode::own);
    setUp.finish(takeSnapshot, StartMode::own);
    lumrik::test::runUntil([&w] { return w.runningValues.size() % 2 == 0; });
    lumrik::test::drainEvents();
    // One close from each of the two wizards, as done carries on from the first part.
    EXPECT_EQ(done, 2);
    EXPECT_EQ(snapshots, 1);
    EXPECT_EQ(w.practiceRow()["name"], "Praxis Sonnenweg");
    EXPECT_EQ(w.runningValues, (std::vector<bool>{true, false}));
    EXPECT_EQ(w.events.size(), 1u);
}

// Uses the finisher and seeder from the locator instead of the world's own, so events arrive in
// tracked and the flag is the one held by OnboardingFlags.
TEST(OnboardingFinisher, TheRegistrationWiresTheFinishingRunAndTheDemoPractice)
{
    FinishWorld w;
    auto flags = std::make_shared<OnboardingFlags>();
    w.locator.registerSingleton<OnboardingFlags>(flags);
    w.locator.registerSingleton<OfficeService>(w.office);
    // Fills in only the services that the locator does not have yet.
    if (!w.locator.isRegistered<UniversalEntityService>())
        w.locator.registerSingleton<UniversalEntityService>(sync_test::unowned(w.entities));
    if (!w.locator.isRegistered<UniversalOneToManyService>())
        w.locator.registerSingleton<UniversalOneToManyService>(sync_test::unowned(w.children));
    if (!w.locator.isRegistered<UniversalAssociationService>())
        w.locator.registerSingleton<UniversalAssociationService>(sync_test::unowned(w.links));
    std::vector<QString> tracked;
    registerOnboardingServices(
        w.locator, w.clock, [&tracked](const QString& event, Row) { tracked.push_back(event); },
        [](const QString& type, const QList<OfficeDocument>&, const std::optional<Office>&) { return type + u"-1"_s; });

    OnboardingSnapshot snapshot;
    snapshot.name = u"Praxis Sonnenweg"_s;
    w.run(w.locator.get<OnboardingFinisher>().persistSnapshot(snapshot, StartMode::own));
    EXPECT_EQ(tracked, std::vector<QString>{u"onboarding_completed"_s});
    EXPECT_EQ(w.practiceRow()["name"], "Praxis Sonnenweg");
    EXPECT_FALSE(flags->persistenceRunning->value());

    // Must be set before the seeder runs, so that links get the practice id. The lambda holds its
    // own reference to the office service.
    w.links.setOfficeIdSource([office = w.office] { return office->getOfficeId(); });
    w.run(w.locator.get<DemoDataSeeder>().seed());
    EXPECT_TRUE(flags->demoDataSeeded->value());
    // The snapshot above had no therapists, so both rows come from the seeder.
    EXPECT_EQ(w.therapistRows().size(), 2u);
    EXPECT_EQ(w.count(u"patient_signature"_s), 66u);
}

// An option counts through the existing therapists first and then through the entered positions.
// Positions whose add failed keep their place, so later options still mean the same person.
TEST(OnboardingFinisher, ResolvesTheCalendarTherapistThroughTheEntryPositions)
{
    // Existing therapists 100 and 200 come first in the choice; entries 0 and 2 were created (8, 9), entry 1
    // failed to be added.
    const std::map<int, qint64> created{{0, 8}, {2, 9}};
    const std::vector<qint64> existing{100, 200};
    struct Case {
        const char* name;
        std::map<int, qint64> created;
        std::vector<qint64> existing;
        int option;
        std::optional<qint64> want;
    };
    // With two existing therapists and three entries, options 0 and 1 are existing ones, 2 to 4
    // are entries 0 to 2, and 5 upwards lies beyond. Option 4 is entry 2 and gives 9, while option
    // 3 is the failed entry 1 and gives nobody.
    const Case cases[] = {
        {"negative", created, existing, -1, std::nullopt},
        {"an existing therapist", created, existing, 1, 200},
        {"the first entry", created, existing, 2, 8},
        {"an entry whose add failed", created, existing, 3, std::nullopt},
        {"the entry after it, not shifted", created, existing, 4, 9},
        {"beyond the choice: first created", created, existing, 9, 8},
        {"beyond, nothing created: first existing", {}, existing, 9, 100},
        {"beyond, nobody", {}, {}, 0, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The 3 is the number of entries including the failed one. The size of the created map, 2,
        // would put option 4 beyond the choice.
        EXPECT_EQ(resolveCalendarTherapistId(c.created, 3, c.existing, c.option), c.want);
    }
}

// Both cases use a fresh world, so neither sees the therapists or appointments of the other.
TEST(OnboardingFinisher, ImportsTheCalendarForTheChosenTherapistOrSkipsIt)
{
    {
        SCOPED_TRACE("the second entry chosen");
        FinishWorld w;
        const std::vector<qint64> patients{w.addPatient(u"Vera"_s, u"Brandt"_s), w.addPatient(u"Vera"_s, u"Jäger"_s),
                                           w.addPatient(u"Vera"_s, u"Ott"_s)};
        OnboardingSnapshot snapshot;
        snapshot.therapists = {entry(u"Anna"_s, u"Berg"_s), entry(u"Ben"_s, u"Kurz"_s)};
        snapshot.calendarMatched = w.matchesFor(patients);
        // No therapist exists beforehand, so option 1 is entry 1, Ben, and all three appointments
        // must be his.
        snapshot.calendarTherapistOptionIndex = 1;
        w.persist(snapshot);
        const std::vector<Row> therapists = w.therapistRows();
        ASSERT_EQ(therapists.size(), 2u);
        const qint64 ben = therapists[1]["id"].get<qint64>();
        EXPECT_EQ(w.appointmentTherapists(), (std::vector<qint64>{ben, ben, ben}));
        EXPECT_TRUE(w.stepFailures().isEmpty()) << w.stepFailures().join(u'\n').toStdString();
    }
    {
        SCOPED_TRACE("nobody to choose");
        FinishWorld w;
        OnboardingSnapshot snapshot;
        // There is a match to import but neither an existing nor an entered therapist. The import
        // is skipped with a warning and the run carries on.
        snapshot.calendarMatched = w.matchesFor({w.addPatient(u"Vera"_s, u"Brandt"_s)});
        w.persist(snapshot);
        EXPECT_TRUE(w.appointmentTherapists().empty());
        EXPECT_EQ(w.linesStartingWith(u"⚠️ Kalender-Import übersprungen"_s),
                  QStringList{u"⚠️ Kalender-Import übersprungen: kein Therapeut wählbar."_s});
        EXPECT_TRUE(w.practiceRow()["onboarding_completed_at"].is_string()) << "the completion still runs";
    }
}

// The rule of the fixed positions, checked through a whole run with a real failed insert.
TEST(OnboardingFinisher, AFailedTherapistAddDoesNotShiftTheCalendarTherapist)
{
    struct Case {
        const char* name;
        int option;
        bool imported;
    };
    for (const Case& c : {Case{"entry 1 chosen", 1, true}, Case{"entry 0 chosen, its add failed", 0, false}}) {
        SCOPED_TRACE(c.name);
        FinishWorld w;
        OnboardingSnapshot snapshot;
        snapshot.therapists = {entry(u"Anna"_s, u"Berg"_s), entry(u"Ben"_s, u"Kurz"_s), entry(u"Cara"_s, u"Lind"_s)};
        snapshot.calendarMatched = w.matchesFor({w.addPatient(u"Vera"_s, u"Brandt"_s), w.addPatient(u"Vera"_s, u"Ott"_s)});
        snapshot.calendarTherapistOptionIndex = c.option;
        // Limited to inserts, so reading the therapist table does not use up the failure. The
        // first insert is Anna, entry 0.
        w.controls.failNext(1, BackendError(u"Verbindung verloren"_s),
                            {.kind = RequestKind::Table, .target = u"therapist"_s, .operation = u"insert"_s});
        w.persist(snapshot);
        const std::vector<Row> therapists = w.therapistRows();
        ASSERT_EQ(therapists.size(), 2u) << "Anna was not added";
        // Ben is now the first stored row but still entry 1. Choosing by row would give him the
        // appointments meant for Anna.
        EXPECT_EQ(therapists[0]["first_name"], "Ben");
        const qint64 ben = therapists[0]["id"].get<qint64>();
        if (c.imported) {
            EXPECT_EQ(w.appointmentTherapists(), (std::vector<qint64>{ben, ben}));
        } else {
            // Option 0 points at Anna, who has no id, so the import is skipped instead of falling
            // to the next therapist.
            EXPECT_TRUE(w.appointmentTherapists().empty());
            EXPECT_EQ(w.linesStartingWith(u"⚠️ Kalender-Import übersprungen"_s).size(), 1);
        }
    }
}
