/*
 * Runs the orchestrator's start, its base load and its resyncs in virtual time against a test
 * backend, and judges them by the developer log, the sync markers, the progress overlay and the
 * rows in the local mirror. A typical test seeds the backend, calls start() to open the channels
 * and then initialLoad() to fetch the rows. The markers decide how much is fetched: a first start,
 * a full sync more than seven days old or a newer data reset leads to a full load, otherwise only
 * changes are fetched. Log, overlay and requests pile up over a test, so they are cleared before
 * the run that is to be judged.
 */
#include <algorithm>
#include <chrono>

#include <gtest/gtest.h>

#include "app/data/database/daos/calendar_day_note_dao.h"
#include "app/data/entities/calendar_day_note.h"
#include "app/data/services/universal/universal_details_service.h"
#include "tests/app/sync/orchestrator_world.h"
#include "tests/support/fixtures.h"

using namespace std::chrono_literals;
using namespace Qt::StringLiterals;
using sync_test::OrchestratorWorld;

namespace {

// These three names are read with lastSync() just like the names of tables, so they share one set
// of markers with the per-table sync times.
const QString kGlobal = u"__global__"_s;
const QString kFullSync = u"__full_sync__"_s;
const QString kDataReset = u"__data_reset__"_s;

// The practice's data reset time on the backend.
void setDataResetAt(OrchestratorWorld& w, const DateTime& at)
{
    // Changes the backend only. The reset the device has already acted upon is the local marker
    // kDataReset, which a test sets separately to make the two differ or agree.
    w.run(w.service.from(u"office"_s)
              .update(Row{{"data_reset_at", at.toUtc().toIso8601String().toStdString()}})
              .eq(u"id"_s, w.officeA)
              .execute());
}

// A room that exists only in the local mirror.
void storeLocalOnlyRoom(OrchestratorWorld& w)
{
    // Written through the DAO, past the backend, so no load can bring this room back. It serves as
    // a probe: a full load or a wipe removes it, a delta load leaves it.
    Room room;
    room.id = 9999;
    room.officeId = w.officeA;
    room.name = u"Nur lokal"_s;
    w.run(w.database.db->roomDao().insertOrUpdate(room));
}

// Lets virtual time pass until the developer log has the line.
QCoro::Task<void> waitForLine(OrchestratorWorld* w, QString line)
{
    while (!w->log.contains(line)) {
        QCoro::Task<void> waiting = w->scheduler.delay(std::chrono::milliseconds(100));
        co_await waiting;
    }
}

bool hasLocalOnlyRoom(OrchestratorWorld& w)
{
    for (const Room& room : w.localRooms()) {
        if (room.id == 9999)
            return true;
    }
    return false;
}

} // namespace

TEST(SubscriptionService, FirstStartLoadsEverythingWithTheOverlayAndSetsTheMarkers)
{
    OrchestratorWorld w;
    w.seedRooms(3);
    w.start();
    EXPECT_TRUE(w.log.contains(u"--- Service Initialization Started ---"_s));
    EXPECT_TRUE(w.log.contains(u"✅ All services initialized and subscribed successfully!"_s));
    // At once, signed in or not: the practice row first, then every table in this order.
    EXPECT_LT(w.log.lines().indexOf(u"📡 OfficeService subscribed to changes."_s),
              w.log.lines().indexOf(u"📡 Subscribing to realtime changes for user_profile..."_s));
    // The comparison covers the order too, so a new table has to be entered at its exact place.
    // These 36 tables and the practice row make up the 37 steps that the overlay counts below.
    EXPECT_EQ(w.subscribedTables(),
              (QStringList{u"user_profile"_s, u"office_invitation"_s, u"appointment"_s, u"therapist"_s, u"treatment"_s,
                           u"heilpraktiker_service_block"_s, u"patient"_s, u"patient_images"_s, u"prescription"_s,
                           u"pain_areas"_s, u"bank_transaction"_s, u"calendar_day_note"_s, u"therapist_treatment"_s,
                           u"prescription_treatment"_s, u"appointment_treatment"_s, u"invoice"_s, u"email_templates"_s,
                           u"office_document"_s, u"patient_signature"_s, u"room"_s, u"accident_insurer"_s,
                           u"anamnesis_form"_s, u"waitlist_entries"_s, u"letter_dispatch"_s, u"patient_referral"_s,
                           u"sent_email"_s, u"health_insurer"_s, u"gkv_tariff"_s, u"gkv_billing_run"_s,
                           u"therapist_absence"_s, u"therapist_working_hours"_s, u"therapist_meetings"_s,
                           u"therapist_shifts"_s, u"invoice_item"_s, u"heilpraktiker_service_block_item"_s,
                           u"appointment_heilpraktiker_item"_s}));
    // Opening the channels is not a load: the flag changes only once initialLoad() has ended.
    EXPECT_FALSE(w.orchestrator->initialBaseLoadDone().value());

    // The live detail views' window while the run writes table after table.
    const auto debounceBefore = w.details->combineDebounce();
    std::vector<std::chrono::milliseconds> debounceDuringRun;
    // Samples the window at each progress change, since its value during the run can't be seen
    // from outside once the load has returned.
    Subscription duringRun =
        w.progress->addListener([&] { debounceDuringRun.push_back(w.details->combineDebounce()); });
    w.initialLoad();
    ASSERT_FALSE(debounceDuringRun.empty());
    // The middle sample lies well inside the run, while the first and last ones may fall at its
    // edges. The wider window of two seconds must be gone again after the load, or open detail
    // views would stay slow to follow changes.
    EXPECT_EQ(debounceDuringRun[debounceDuringRun.size() / 2], std::chrono::milliseconds(2000));
    EXPECT_EQ(w.details->combineDebounce(), debounceBefore);

    // The size is asserted because the first two states are read by position. The first still
    // counts steps, as the number of rows is not known yet; from the second on, total and
    // completed are rows.
    ASSERT_GE(w.overlay.size(), 3u);
    const SyncProgressState& first = w.overlay.front();
    EXPECT_TRUE(first.isActive);
    EXPECT_EQ(first.message, u"Datenmenge wird ermittelt…"_s);
    EXPECT_EQ(first.total, 37);
    EXPECT_FALSE(first.countsRows);
    const SyncProgressState& counting = w.overlay[1];
    EXPECT_TRUE(counting.countsRows);
    EXPECT_EQ(counting.message, u"Daten werden geladen…"_s);
    EXPECT_EQ(counting.completed, 0);
    EXPECT_GE(counting.total, 5); // the practice, the user's profile and three rooms at least
    EXPECT_FALSE(w.progress->state().isActive);
    // Ending the run switches the overlay off but leaves the count it had reached.
    EXPECT_GT(w.progress->state().completed, 0);

    EXPECT_TRUE(w.lastSync(kGlobal).has_value());
    EXPECT_TRUE(w.lastSync(kFullSync).has_value());
    EXPECT_TRUE(w.orchestrator->initialBaseLoadDone().value());
    EXPECT_EQ(w.localRoomIds().size(), 3u);
    EXPECT_TRUE(w.log.contains(u"✅ Initial load completed in "_s));
    // The twelve built-in e-mail templates were missing and are added, once.
    EXPECT_EQ(w.rowsOf(u"email_templates"_s).size(), 12u);
    EXPECT_TRUE(w.log.contains(u"✅ Default E-Mail Vorlagen erstellt."_s));
    EXPECT_TRUE(w.toastsShown().isEmpty());
}

TEST(SubscriptionService, ASecondStartWithinAWeekLoadsOnlyTheChangesWithoutTheOverlay)
{
    OrchestratorWorld w;
    w.seedRooms(2);
    w.start();
    w.initialLoad();
    w.overlay.clear();
    // Two hours are far below the seven days after which a full sync is due, so the second load
    // stays a delta load.
    w.passTime(2h);
    w.seedRooms(1, 3);
    w.controls.clearRequests();

    w.initialLoad();
    EXPECT_TRUE(w.overlay.empty());
    EXPECT_TRUE(w.lastSelectWasIncremental(u"room"_s));
    // Only the one new room is fetched; the two from the first load are still in the mirror, which
    // makes three.
    EXPECT_EQ(w.localRoomIds().size(), 3u);
    // The templates exist now: nothing is added again.
    EXPECT_EQ(w.rowsOf(u"email_templates"_s).size(), 12u);
}

TEST(SubscriptionService, TheFullSyncIsDueOnlyAfterMoreThanSevenDays)
{
    struct Case {
        const char* name;
        std::chrono::microseconds age;
        bool full;
    };
    // The limit itself does not count as due. The exact case can be tested only because the clock
    // is virtual: on a running clock the age would already have passed seven days when the load
    // checks it.
    const Case cases[] = {
        {"seven days and one second", std::chrono::microseconds(7 * 24h + 1s), true},
        {"exactly seven days", std::chrono::microseconds(7 * 24h), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OrchestratorWorld w;
        w.seedRooms(1);
        w.start();
        w.initialLoad();
        // The backend's reset and the local marker get the same time, so the reset cannot be the
        // cause of a full load and the age of the last full sync alone decides.
        const DateTime resetAt = DateTime::now(w.clock).subtract(std::chrono::hours(1)).toUtc();
        setDataResetAt(w, resetAt);
        w.setMarker(kDataReset, resetAt);
        // The age comes from setting the marker back, not from moving the clock forward.
        const DateTime lastFullSync = DateTime::now(w.clock).subtract(c.age).toUtc();
        w.setMarker(kFullSync, lastFullSync);
        storeLocalOnlyRoom(w);
        w.overlay.clear();
        w.controls.clearRequests();
        w.log.clear();

        w.initialLoad();
        EXPECT_EQ(w.log.contains(u"🔄 Weekly full sync due — clearing all per-table sync states."_s), c.full);
        // The overlay and the kind of request must agree with the log: a due sync asks for all
        // rows and shows the overlay, a delta load does neither.
        EXPECT_EQ(w.lastSelectWasIncremental(u"room"_s), !c.full);
        EXPECT_EQ(!w.overlay.empty(), c.full);
        // The weekly load keeps the practice's reset as acted upon, so the next run wipes nothing.
        EXPECT_EQ(w.lastSync(kDataReset), resetAt);
        EXPECT_FALSE(w.log.contains(u"🧹"_s));
        // A full load prunes what the backend does not have; a delta load leaves it.
        EXPECT_EQ(hasLocalOnlyRoom(w), !c.full);
        // Only a full load moves this marker. If delta loads moved it too, a device in daily use
        // would never reach seven days.
        EXPECT_EQ(w.lastSync(kFullSync)->isAfter(lastFullSync), c.full);
    }
}

TEST(SubscriptionService, ANewerDataResetWipesTheLocalTablesFirstAndOpenListsSeeIt)
{
    struct Case {
        const char* name;
        std::chrono::seconds markerBeforeReset;
        bool wiped;
    };
    // Only a reset later than the marker counts. In the first case the reset is 5 minutes old and
    // the marker 65 minutes, so it is still to be acted upon; in the second both have the same
    // time.
    const Case cases[] = {
        {"reset newer than the marker", 3600s, true},
        {"reset equal to the marker", 0s, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OrchestratorWorld w;
        w.seedRooms(2);
        w.start();
        w.initialLoad();
        const DateTime resetAt = DateTime::now(w.clock).subtract(std::chrono::minutes(5)).toUtc();
        setDataResetAt(w, resetAt);
        w.setMarker(kDataReset, resetAt.subtract(c.markerBeforeReset));
        storeLocalOnlyRoom(w);
        // A day note the backend does not have (the import left its table empty there).
        CalendarDayNote note = CalendarDayNote::fromJson(lumrik::test::readFixtureRow(u"entities/calendar_day_note.json"_s));
        w.run(w.database.db->calendarDayNoteDao().insertOrUpdate(note));

        // An open screen's list of day notes: its table gets no row from the reload.
        std::vector<std::size_t> notesSeen;
        Subscription screen = w.database.db->calendarDayNoteDao().observeAll().listen(
            [&](const std::vector<CalendarDayNote>& notes) { notesSeen.push_back(notes.size()); });
        // The list must have delivered its first result before the load starts. Otherwise a later
        // count of 0 could not be told from a list that had not yet seen the note.
        lumrik::test::runUntil([&] { return !notesSeen.empty(); });
        ASSERT_EQ(notesSeen.back(), 1u);
        w.log.clear();
        w.overlay.clear();

        w.initialLoad();
        // Results for open lists arrive through the event loop, so they are let through before
        // notesSeen is read.
        lumrik::test::drainEvents();
        EXPECT_EQ(w.log.contains(u"🧹 Datenimport erkannt ("_s), c.wiped);
        if (c.wiped) {
            // The backend has no day note, so the reload writes none: only the wipe tells the screen.
            EXPECT_EQ(notesSeen.back(), 0u);
        }
        // With the wipe just the backend's two rooms remain. Without it the local one stays beside
        // them, which makes three.
        EXPECT_EQ(hasLocalOnlyRoom(w), !c.wiped);
        EXPECT_EQ(w.localRoomIds().size(), c.wiped ? 2u : 3u); // the backend's rooms are loaded again
        // The marker takes the time of the reset, not of the load, so the same reset is not acted
        // upon twice and a later one is still recognised.
        EXPECT_EQ(w.lastSync(kDataReset), c.wiped ? resetAt : resetAt.subtract(c.markerBeforeReset));
        EXPECT_EQ(w.overlay.empty(), !c.wiped); // a reset is a full load, with the overlay
    }
}

TEST(SubscriptionService, TwoQuickCallsShareOneRun)
{
    OrchestratorWorld w;
    w.start();
    // The first call runs until it has to wait and is then the load under way, which the second
    // call finds. The second task is awaited first to show that the joining caller gets its end as
    // well.
    QCoro::Task<void> first = w.orchestrator->initialLoad();
    QCoro::Task<void> second = w.orchestrator->initialLoad();
    w.run(std::move(second));
    w.run(std::move(first));
    EXPECT_EQ(w.loadRuns(), 1);
    EXPECT_TRUE(w.log.contains(u"⏳ initialLoad already running — joining in-flight load."_s));
    // The run is forgotten once it ended: the next call is a new run.
    w.initialLoad();
    EXPECT_EQ(w.loadRuns(), 2);
}

TEST(SubscriptionService, FailedStepsAreListedAndAToastNamesTheFirstThree)
{
    OrchestratorWorld w;
    w.start();
    // The count of 1000 is far above what one load needs, so repeated attempts at these four
    // tables fail too and the steps count as failed.
    for (const char* table : {"user_profile", "office_invitation", "therapist", "treatment"})
        w.controls.failNext(1000, BackendError(u"Dienst nicht erreichbar"_s), {RequestKind::Table, QString::fromLatin1(table)});
    w.initialLoad();
    EXPECT_TRUE(w.log.contains(
        u"⚠️ Initial load: 4 Tabellen fehlgeschlagen (Benutzer, Einladungen, Therapeuten, Leistungen) — diese Tabellen laden beim naechsten Lauf erneut."_s));
    // The log names all four steps, the toast only three and then an ellipsis.
    EXPECT_EQ(w.toastsShown(),
              QStringList{u"warning: Einige Daten konnten nicht geladen werden (Benutzer, Einladungen, Therapeuten, …). Die Synchronisation wird automatisch wiederholt."_s});
    // Failures of single tables do not hold back the global marker. The failed table gets no
    // marker of its own, and this is what makes the next run load it again.
    EXPECT_TRUE(w.lastSync(kGlobal).has_value());
    EXPECT_FALSE(w.lastSync(u"user_profile"_s).has_value()); // loaded again next time
}

TEST(SubscriptionService, NoToastWithoutAScreenToShowItOn)
{
    OrchestratorWorld w;
    // A toast needs a current page. Without one the failure must still reach the log, and the load
    // must end as usual.
    w.pages.setCurrent(nullptr);
    w.start();
    w.controls.failNext(1000, BackendError(u"Dienst nicht erreichbar"_s), {RequestKind::Table, u"room"_s});
    w.initialLoad();
    EXPECT_TRUE(w.log.contains(u"⚠️ Initial load: 1 Tabellen fehlgeschlagen (Räume)"_s));
    EXPECT_TRUE(w.toastsShown().isEmpty());
}

TEST(SubscriptionService, WhenEveryStepFailsThereIsNoToastAndNoMarker)
{
    OrchestratorWorld w;
    w.start();
    // No table is named here, so the failure applies to the requests of every table, the practice
    // row included: 37 failed steps.
    w.controls.failNext(100'000, BackendError(u"Dienst nicht erreichbar"_s), {RequestKind::Table, {}});
    w.initialLoad();
    EXPECT_TRUE(w.log.contains(u"⚠️ Initial load: 37 Tabellen fehlgeschlagen (Praxisdaten, "_s));
    EXPECT_TRUE(w.toastsShown().isEmpty());
    // With no step done there is nothing to continue from. A marker set here would make the next
    // run ask only for changes and miss all older rows.
    EXPECT_FALSE(w.lastSync(kGlobal).has_value());
    EXPECT_FALSE(w.lastSync(kFullSync).has_value());
    // The flag says that the first load has ended, not that it worked; whoever waits for it goes
    // on even when the backend can't be reached.
    EXPECT_TRUE(w.orchestrator->initialBaseLoadDone().value());
    EXPECT_FALSE(w.progress->state().isActive);
}

TEST(SubscriptionService, AResumeWithinFifteenMinutesRestartsChannelsWithoutALoad)
{
    OrchestratorWorld w;
    w.start();
    w.initialLoad();
    // Clearing the log also takes loadRuns() back to zero, so the load above is not in the counts
    // that follow.
    w.log.clear();

    w.clock.advanceMicros(std::chrono::microseconds(14min).count());
    // No pause or hide came before this resume, so it counts as a mere focus: channels that are
    // active stay as they are. 14 minutes after the load is too early for a resync.
    w.lifecycle.report(AppLifecycleState::resumed);
    w.scheduler.flush();
    EXPECT_TRUE(w.log.contains(u"🔄 Window focused - checking realtime subscriptions."_s));
    EXPECT_TRUE(w.log.contains(u"📡 Subscription for room already active."_s));
    EXPECT_TRUE(w.log.contains(u"✅ All services initialized and subscribed successfully!"_s));
    EXPECT_EQ(w.loadRuns(), 0);

    // After a pause or hide the channels are restarted by force.
    w.lifecycle.report(AppLifecycleState::hidden);
    w.lifecycle.report(AppLifecycleState::resumed);
    w.scheduler.flush();
    EXPECT_TRUE(w.log.contains(u"🔄 App resumed - force-restarting all realtime subscriptions."_s));
    EXPECT_TRUE(w.log.contains(u"✅ All services initialized and subscribed successfully (forced)!"_s));
    EXPECT_EQ(w.loadRuns(), 0);
    EXPECT_TRUE(w.log.contains(u"📡 Force-restarting subscription for room."_s));

    // Fifteen minutes after the last load: a resync.
    w.clock.advanceMicros(std::chrono::microseconds(1min).count());
    // 14 and 1 make exactly 15 minutes since the load, so the limit itself already counts. The two
    // resumes in between restarted channels but did not load, and so did not start the time anew.
    w.lifecycle.report(AppLifecycleState::resumed);
    // The resume only sets the resync going, so the test lets time pass until the line that marks
    // its end.
    w.run(waitForLine(&w, u"✅ Resync completed."_s));
    EXPECT_TRUE(w.log.contains(u"🔄 Resyncing base data from remote after resume..."_s));
    EXPECT_EQ(w.loadRuns(), 1);
}

TEST(SubscriptionService, NoResyncOnResumeWithoutASession)
{
    OrchestratorWorld w;
    w.start();
    w.run(w.client->signOut(SignOutScope::Local));
    w.lifecycle.report(AppLifecycleState::resumed);
    w.scheduler.flush();
    // The log line is needed beside the count: zero loads alone would not show that the missing
    // session was the reason.
    EXPECT_TRUE(w.log.contains(u"🔄 No active session - skipping resync on resume."_s));
    EXPECT_EQ(w.loadRuns(), 0);
}

TEST(SubscriptionService, NetworkFlappingGivesOneResyncAtTheSecondOnline)
{
    OrchestratorWorld w;
    w.start(); // the initial check reports online: nothing happens
    w.scheduler.flush();
    EXPECT_EQ(w.loadRuns(), 0);
    // Going offline starts nothing. Only the change from offline to online does, so the reports
    // online, none, wifi, wifi give a single load.
    w.probe->change({ConnectivityResult::none});
    w.scheduler.flush();
    EXPECT_EQ(w.loadRuns(), 0);
    w.probe->change({ConnectivityResult::wifi});
    w.scheduler.advance(10s);
    EXPECT_TRUE(w.log.contains(u"🌐 Connectivity restored — running delta sync + restarting subscriptions."_s));
    EXPECT_EQ(w.loadRuns(), 1);
    EXPECT_TRUE(w.log.contains(u"✅ All services initialized and subscribed successfully (forced)!"_s));
    w.probe->change({ConnectivityResult::wifi}); // online again while online: nothing
    w.scheduler.advance(10s);
    EXPECT_EQ(w.loadRuns(), 1);
}

TEST(SubscriptionService, ChannelsBackAfterAnErrorLoadWhatWasStoredMeanwhileOnceForAllTables)
{
    OrchestratorWorld w;
    w.start();
    w.initialLoad();
    // The count is kept for comparison here instead of clearing the log, because the first load
    // remains in it.
    const int runsBefore = w.loadRuns();

    // Two tables' channels end with an error; another device stores a room before they are back.
    w.controls.errorChannel(u"public:room"_s, u"the connection to the practice server is lost"_s);
    w.controls.errorChannel(u"public:patient"_s, u"the connection to the practice server is lost"_s);
    // The room is stored after its channel has failed, so no live change can bring it to the
    // mirror. If it arrives, a load has fetched it.
    const qint64 stored = w.seedRooms(1, 41).front()["id"].get<qint64>();
    w.scheduler.advance(1s);
    EXPECT_EQ(w.loadRuns(), runsBefore) << "nothing before a channel is back";

    // Both channels come back within these seconds. The loads they ask for are joined into one,
    // hence one more run and not two.
    w.scheduler.advance(10s);
    EXPECT_EQ(w.loadRuns(), runsBefore + 1) << "one delta load for both tables";
    const std::vector<qint64> local = w.localRoomIds();
    EXPECT_NE(std::find(local.begin(), local.end(), stored), local.end()) << "the room stored meanwhile arrived";
    w.scheduler.advance(60s);
    EXPECT_EQ(w.loadRuns(), runsBefore + 1) << "the channels joined again: no further load";
}

TEST(SubscriptionService, AServerImportPausesTheLoadAndItsEndLoadsAgain)
{
    OrchestratorWorld w;
    w.seedRooms(1);
    // The import is marked as running before start(), so the device meets it at its very first
    // load.
    w.run(w.service.from(u"office"_s)
              .update(Row{{"import_running_since", DateTime::now(w.clock).toUtc().toIso8601String().toStdString()}})
              .eq(u"id"_s, w.officeA)
              .execute());
    w.start();
    w.initialLoad();
    EXPECT_TRUE(w.log.contains(u"⏸️ Datenimport laeuft — Initial-Load ausgesetzt."_s));
    // A suspended load also counts as ended, although the mirror is empty. The missing global
    // marker makes sure that the later load does not pass for a mere update.
    EXPECT_TRUE(w.orchestrator->initialBaseLoadDone().value());
    EXPECT_TRUE(w.localRoomIds().empty());
    EXPECT_FALSE(w.lastSync(kGlobal).has_value());
    w.scheduler.flush();
    EXPECT_TRUE(w.log.contains(u"⏸️ Datenimport laeuft — Realtime pausiert, kein Abgleich."_s));
    // Table changes no longer reach the mirror; the practice row's channel stays open.
    w.seedRooms(1, 2);
    w.run(w.service.from(u"office"_s).update(Row{{"name", "Praxis im Import"}}).eq(u"id"_s, w.officeA).execute());
    w.scheduler.advance(1s);
    EXPECT_EQ(w.localRoomIds().size(), 0u);
    // The practice row must keep arriving during the import, because it is also the row that tells
    // the device when the import is over.
    EXPECT_EQ(w.run(w.office->getOffice())->name, u"Praxis im Import"_s);

    // An empty import_running_since is the sign for the end. It leads to forced new channels and a
    // load by itself; the test does not call initialLoad() again.
    w.run(w.service.from(u"office"_s).update(Row{{"import_running_since", nullptr}}).eq(u"id"_s, w.officeA).execute());
    w.scheduler.advance(20s);
    w.scheduler.advance(5s);
    EXPECT_TRUE(w.log.contains(u"▶️ Datenimport beendet — Daten werden neu geladen."_s));
    EXPECT_TRUE(w.log.contains(u"✅ All services initialized and subscribed successfully (forced)!"_s));
    // One room was there before the start and one came during the pause; the load fetches both.
    EXPECT_EQ(w.localRoomIds().size(), 2u);
    EXPECT_TRUE(w.lastSync(kGlobal).has_value());
}

TEST(SubscriptionService, AForcedFullResyncClearsTheMarkersAndShowsTheOverlay)
{
    OrchestratorWorld w;
    w.seedRooms(1);
    w.start();
    w.initialLoad();
    storeLocalOnlyRoom(w);
    w.overlay.clear();
    w.controls.clearRequests();
    // Called straight after a complete load, when neither the age of the last full sync nor a
    // reset would ask for a full one. The room that exists only locally shows that it really
    // compares all rows.
    w.run(w.orchestrator->forceFullResync());
    EXPECT_TRUE(w.log.contains(u"🔁 Forced full resync requested — clearing sync state."_s));
    EXPECT_FALSE(w.overlay.empty());
    EXPECT_FALSE(w.lastSelectWasIncremental(u"room"_s));
    EXPECT_FALSE(hasLocalOnlyRoom(w));
}

TEST(SubscriptionService, ASlowDeltaLoadOpensTheOverlayAfterOneAndAHalfSeconds)
{
    OrchestratorWorld w;
    w.seedRooms(1);
    w.start();
    w.initialLoad();
    w.passTime(2h);
    w.seedRooms(2500, 2); // three pages of changes, a second each
    w.overlay.clear();
    // The delay applies to each answer, so three pages take at least three seconds, twice the time
    // after which the overlay opens.
    w.controls.setAnswerDelay(std::chrono::milliseconds(1000));
    w.initialLoad();
    w.controls.setAnswerDelay(std::chrono::milliseconds(0));
    ASSERT_FALSE(w.overlay.empty());
    // The text differs from that of a full load. The overlay again begins with the 37 steps and
    // then changes to rows.
    EXPECT_EQ(w.overlay.front().message, u"Änderungen werden geladen…"_s);
    EXPECT_EQ(w.overlay.front().total, 37);
    EXPECT_TRUE(w.overlay[1].countsRows);
    EXPECT_FALSE(w.progress->state().isActive);
    // 2500 changed rooms and the one from the first load.
    EXPECT_EQ(w.localRoomIds().size(), 2501u);
}

TEST(SubscriptionService, AQuickDeltaLoadShowsNoOverlay)
{
    OrchestratorWorld w;
    w.start();
    w.initialLoad();
    w.passTime(2h);
    w.seedRooms(2);
    w.overlay.clear();
    w.initialLoad();
    // Goes well past one and a half seconds after the load has ended. A timer for the overlay that
    // was still waiting would open it now, over a load that is already done.
    w.scheduler.advance(5s);
    EXPECT_TRUE(w.overlay.empty());
}

TEST(SubscriptionService, ResetInitialBaseLoadAtSignOut)
{
    OrchestratorWorld w;
    w.start();
    w.initialLoad();
    int notified = 0;
    // The listener is added only after the load, so the change to true is not counted and the one
    // notification belongs to the reset.
    Subscription watching = w.orchestrator->initialBaseLoadDone().addListener([&] { ++notified; });
    w.orchestrator->resetInitialBaseLoad();
    EXPECT_FALSE(w.orchestrator->initialBaseLoadDone().value());
    EXPECT_EQ(notified, 1);
}

TEST(SubscriptionService, AnOpenListOfALoadedTableRunsOnceWhenItsLoadEndsNotOncePerPage)
{
    OrchestratorWorld w;
    w.seedRooms(2500); // three pages
    w.start();
    std::vector<std::size_t> roomsSeen;
    Subscription screen = w.database.db->roomDao().observeAll().listen(
        [&](const std::vector<Room>& rooms) { roomsSeen.push_back(rooms.size()); });
    lumrik::test::runUntil([&] { return !roomsSeen.empty(); });
    // The list has to be open and empty before the load, so that each later entry in roomsSeen
    // comes from the load.
    ASSERT_EQ(roomsSeen, std::vector<std::size_t>{0u});

    w.initialLoad();
    lumrik::test::drainEvents();
    // The whole sequence is compared: a result after each page would leave counts between 0 and
    // 2500 in it.
    EXPECT_EQ(roomsSeen, (std::vector<std::size_t>{0u, 2500u}));
    // While a table is marked as loading, its lists are held back. The mark has to be gone after
    // the load, or open lists would stay at their old state.
    EXPECT_FALSE(w.database.db->changeListener()->isLoading(u"room"_s));

    // After the load the list follows single changes again.
    storeLocalOnlyRoom(w);
    lumrik::test::drainEvents();
    // Only the last count is checked, 2500 loaded rooms and the local one, as the number of
    // results in between does not matter.
    EXPECT_EQ(roomsSeen.back(), 2501u);
}
