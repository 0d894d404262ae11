/*
 * Runs the practice service against a test backend and a local database, checking the request it
 * sends, the local row it leaves and the line it logs. A test usually loads the practice into the
 * local table first, because the writers act on a locally stored practice and refuse without one.
 * Requests and log lines pile up in the world, so tests clear them before the step they want to
 * judge. Time-dependent behaviour is driven by hand through the world's clock and scheduler.
 * Backend rows can also be read and changed past the service, which shows whether the local copy
 * follows.
 */
#include <functional>
#include <memory>
#include <optional>

#include <gtest/gtest.h>

#include <QRegularExpression>

#include "app/data/crypto/entity_json_crypto.h"
#include "app/data/services/office/office_service_impl.h"
#include "tests/app/sync/media_world.h"
#include "tests/app/sync/sync_world.h"

using namespace std::chrono_literals;
using namespace Qt::StringLiterals;

namespace {

// Declaration order matters here: the DAOs and the picker are built before `office`, whose
// initialiser copies them, and the client, clock, scheduler and entities come from the base and
// exist earlier still. `entities` is handed over without ownership, so the service must not
// outlive the world. As the last member, `office` is destroyed first.
struct OfficeWorld : sync_test::SyncWorld {
    std::shared_ptr<OfficeDao> officeDao = sync_test::daoOf(database.db, &AppDatabase::officeDao);
    std::shared_ptr<UserProfileDao> profiles = sync_test::daoOf(database.db, &AppDatabase::userProfileDao);
    std::shared_ptr<media_test::FakeImagePicker> picker = std::make_shared<media_test::FakeImagePicker>();
    OfficeServiceImpl office{{.client = client,
                              .officeDao = officeDao,
                              .userProfileDao = profiles,
                              .entities = sync_test::unowned(entities),
                              .imagePicker = picker},
                             clock,
                             scheduler};

    // A practice row as the mirror stores one read from the backend (defaults applied).
    void storeLocalOffice(qint64 id)
    {
        // Writes straight to the local table, so nothing reaches the backend or its request log.
        // Rows with other ids stay: storing 5 and then 6 leaves both, named "Praxis 5" and "Praxis
        // 6".
        run(officeDao->replaceOffice(Office::fromJson(Row{{"id", id}, {"name", "Praxis " + std::to_string(id)}})));
    }
    // Gives nullopt when no local row has this id. Tests that dereference the result directly rely
    // on an earlier load or storeLocalOffice.
    std::optional<Office> localOffice(qint64 id) { return run(officeDao->getOfficeById(id)); }
    // Takes the first value of the observing stream as a snapshot; later changes need a new call.
    std::vector<Office> localOffices() { return lumrik::test::firstValue(officeDao->observeAll()); }

    // The row as the backend stores it.
    Row backendOffice(qint64 id)
    {
        // Asks for exactly one row, so the id has to exist in the backend. Encrypted columns come
        // back as they are stored, without decryption.
        return run(service.from(u"office"_s).select().eq(u"id"_s, id).single());
    }
    void setBackendColumns(qint64 id, Row values)
    {
        // Changes the backend behind the practice service's back: the local row stays as it was
        // until a load or a realtime event brings the change over. Values are sent as given, so an
        // encrypted column such as `zip` must be encrypted by the caller.
        run(service.from(u"office"_s).update(std::move(values)).eq(u"id"_s, id).execute());
    }

    // The decrypted body of the user's last update of the practice row.
    std::optional<Row> lastUpdateBody()
    {
        // Later updates overwrite earlier ones, which leaves the last. Without an update since the
        // log was last cleared the result stays nullopt, and comparing that with an expected body
        // fails as it should.
        std::optional<Row> body;
        for (const TableRequest& request : requestsTo(u"office"_s)) {
            if (request.method == TableMethod::Update)
                body = decryptEntityJson(u"office"_s, request.body);
        }
        return body;
    }
    int officeUpdates()
    {
        // Counts attempts, whether or not the backend changed a row for them.
        int count = 0;
        for (const TableRequest& request : requestsTo(u"office"_s))
            count += request.method == TableMethod::Update ? 1 : 0;
        return count;
    }

    // Makes the signed-in user a member of the given practice, in the local table alone. It needs
    // a live session, since the user id is read from it. The fixed profile id lets a second call
    // replace the first profile, so a test can move the user from one practice to another.
    void storeLocalProfile(qint64 officeId)
    {
        UserProfile profile;
        profile.id = 4711;
        profile.uuid = client->currentSession()->user.id;
        profile.officeId = officeId;
        profile.email = u"anna@praxis-a.de"_s;
        run(profiles->insertOrUpdate(profile));
    }
};

} // namespace

TEST(OfficeService, InitialLoadKeepsOnlyTheLoadedPracticeRow)
{
    OfficeWorld w;
    // A leftover row that the load has to remove. Without it the test could not tell replacing the
    // local table from adding to it.
    w.storeLocalOffice(99);

    EXPECT_EQ(w.run(w.office.initialLoadFromRemote()), w.officeA);
    const std::vector<Office> local = w.localOffices();
    // Stops the test on a wrong count, since front() on an empty vector is undefined.
    ASSERT_EQ(local.size(), 1u);
    EXPECT_EQ(local.front().id, w.officeA);
    EXPECT_EQ(local.front().name, u"Praxis A"_s);
    EXPECT_TRUE(w.log.contains(u"✅ Loaded office from Supabase: "_s + QString::number(w.officeA)));
    // One row, without a practice filter: the backend decides what the user sees.
    const std::vector<TableRequest> requests = w.requestsTo(u"office"_s);
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_TRUE(requests.front().filters.empty());
    EXPECT_EQ(requests.front().limit, 1);
}

// A failed load is reported as nullopt and a log line, not as an exception. The local row must
// survive it, so the service may not empty the table before the new row has arrived.
TEST(OfficeService, AFailedLoadLogsAndKeepsTheLocalRow)
{
    OfficeWorld w;
    w.run(w.office.initialLoadFromRemote());
    // Armed after the first load, so that the failure hits the second one and there is a local row
    // to lose.
    w.controls.failNext(1, BackendError(u"Zeitüberschreitung"_s));
    EXPECT_EQ(w.run(w.office.initialLoadFromRemote()), std::nullopt);
    EXPECT_TRUE(w.log.contains(u"❌ Laden der Praxisdaten fehlgeschlagen: Zeitüberschreitung"_s));
    EXPECT_TRUE(w.localOffice(w.officeA).has_value());
}

// The three getters share one lookup result but differ when there is none: two return nullopt,
// while getOfficeId throws. The steps then walk through the choice: no profile gives 5, profile
// practice 6 gives 6, and both 0 and the unknown 77 fall back to 5.
TEST(OfficeService, ThePracticeIsTheProfilesPracticeElseTheFirstRow)
{
    OfficeWorld w;
    EXPECT_EQ(w.run(w.office.getOffice()), std::nullopt);
    EXPECT_EQ(w.run(w.office.getOfficeIdOrNull()), std::nullopt);
    EXPECT_THROW(w.run(w.office.getOfficeId()), StateError);

    w.storeLocalOffice(5);
    w.storeLocalOffice(6);
    EXPECT_EQ(w.run(w.office.getOfficeId()), 5); // no profile yet: the first row
    w.storeLocalProfile(6);
    EXPECT_EQ(w.run(w.office.getOfficeId()), 6);
    w.storeLocalProfile(0); // 0 counts as none
    EXPECT_EQ(w.run(w.office.getOfficeId()), 5);
    w.storeLocalProfile(77); // not stored locally: the first row
    EXPECT_EQ(w.run(w.office.getOfficeId()), 5);
}

TEST(OfficeService, ObserveOfficeFollowsTheProfileToItsPractice)
{
    OfficeWorld w;
    w.storeLocalOffice(5);
    w.storeLocalOffice(6);
    w.storeLocalProfile(6);
    std::vector<std::optional<qint64>> seen;
    // `seen` is declared before the subscription, so the subscription ends first and the callback
    // cannot write into a destroyed vector.
    Subscription watching = w.office.observeOffice().listen([&](const std::optional<Office>& office) {
        seen.push_back(office ? office->id : std::nullopt);
    });
    // The first value has to arrive before the profile changes; otherwise the stream might start
    // with practice 5 and the 6 would never be seen.
    lumrik::test::runUntil([&] { return !seen.empty(); });
    w.storeLocalProfile(5);
    // Waits for at least two values, not exactly two, because the stream may repeat a practice.
    // Draining the events afterwards lets late values in, so that back() is the settled one. The
    // practice rows themselves do not change here; the new value comes from the profile alone.
    lumrik::test::runUntil([&] { return seen.size() >= 2; });
    lumrik::test::drainEvents();
    ASSERT_GE(seen.size(), 2u);
    EXPECT_EQ(seen.front(), 6);
    EXPECT_EQ(seen.back(), 5);
}

// Each case runs one writer in a fresh world and checks four things in turn: the returned true,
// the exact body sent, the success line and the local row.
TEST(OfficeService, EveryWriterSendsItsColumnsMirrorsTheRowAndLogsItsSuccess)
{
    using Write = std::function<QCoro::Task<bool>(OfficeService&)>;
    // `body` is compared as a whole, so a column too many fails just like a missing one. A null in
    // it means the column is sent and cleared, while a column left out is not touched.
    struct Case {
        const char* name;
        Write write;
        Row body;
        QString successLine; // "%1" is the practice id
    };
    // Some writers derive a second column from one input. Private patients only turns
    // `gkv_enabled` off, while the other two scopes turn it on. Postal code 10115 brings the state
    // BE along, and 00500, which belongs to no state, sends an explicit null so that an old state
    // does not remain beside the new postal code.
    const std::vector<Case> cases = {
        {"duration preset", [](OfficeService& s) { return s.updateAppointmentDurationPreset(u"always_hour"_s); },
         Row{{"appointment_duration_preset", "always_hour"}}, u"✅ Updated appointment_duration_preset to always_hour for office %1"_s},
        {"slot length", [](OfficeService& s) { return s.updateSlotLength(45); }, Row{{"appointment_slot_length", 45}},
         u"✅ Updated appointment slot length to 45 for office %1"_s},
        {"scheduling mode", [](OfficeService& s) { return s.updateSchedulingMode(u"roster"_s); },
         Row{{"scheduling_mode", "roster"}}, u"✅ Updated scheduling_mode to roster for office %1"_s},
        {"room management", [](OfficeService& s) { return s.updateRoomManagementEnabled(true); },
         Row{{"room_management_enabled", true}}, u"✅ Updated room_management_enabled to true for office %1"_s},
        {"show weekends", [](OfficeService& s) { return s.updateShowWeekends(false); }, Row{{"show_weekends", false}},
         u"✅ Updated show_weekends to false for office %1"_s},
        {"scan engine", [](OfficeService& s) { return s.updateScanEngine(u"tesseract"_s); }, Row{{"scan_engine", "tesseract"}},
         u"✅ Updated scan_engine to tesseract for office %1"_s},
        {"letter stationery", [](OfficeService& s) { return s.updateUsesOwnLetterStationery(true); },
         Row{{"uses_own_letter_stationery", true}}, u"✅ Updated uses_own_letter_stationery to true for office %1"_s},
        {"online booking", [](OfficeService& s) { return s.updateOnlineBookingSettings({.autoConfirm = false, .enabled = true}); },
         Row{{"online_booking_enabled", true}, {"online_booking_auto_confirm", false}},
         u"✅ Updated online booking: enabled=true, autoConfirm=false for office %1"_s},
        {"private patients only", [](OfficeService& s) { return s.updateInsuranceScope(InsuranceScope::privateOnly); },
         Row{{"insurance_scope", "private_only"}, {"gkv_enabled", false}}, u"✅ Updated insurance_scope to private_only for office %1"_s},
        {"both kinds of insurance", [](OfficeService& s) { return s.updateInsuranceScope(InsuranceScope::both); },
         Row{{"insurance_scope", "both"}, {"gkv_enabled", true}}, u"✅ Updated insurance_scope to both for office %1"_s},
        {"statutory only", [](OfficeService& s) { return s.updateInsuranceScope(InsuranceScope::statutoryOnly); },
         Row{{"insurance_scope", "statutory_only"}, {"gkv_enabled", true}}, u"✅ Updated insurance_scope to statutory_only for office %1"_s},
        {"no-show fee", [](OfficeService& s) { return s.updateNoShowFee({.cents = 2500, .mode = u"fixed"_s}); },
         Row{{"no_show_fee_mode", "fixed"}, {"no_show_fee_cents", 2500}, {"no_show_fee_percent", nullptr}},
         u"✅ Updated no_show_fee (fixed, 2500, null) for office %1"_s},
        {"home visit fee cleared", [](OfficeService& s) { return s.updateHomeVisitFeeCents(std::nullopt); },
         Row{{"home_visit_fee_cents", nullptr}}, u"✅ Updated home_visit_fee_cents to null for office %1"_s},
        {"home visits", [](OfficeService& s) { return s.updateHomeVisitsEnabled(true); }, Row{{"home_visits_enabled", true}},
         u"✅ Updated home_visits_enabled to true for office %1"_s},
        {"salutation", [](OfficeService& s) { return s.updatePatientSalutation(u"formal"_s); },
         Row{{"patient_salutation", "formal"}}, u"✅ Updated patient_salutation to formal"_s},
        {"postal code with its state", [](OfficeService& s) { return s.updatePracticeData({.zip = u"10115"_s}); },
         Row{{"zip", "10115"}, {"federal_state", "BE"}}, u"✅ Updated practice data for office %1: zip, federal_state"_s},
        {"postal code in no state", [](OfficeService& s) { return s.updatePracticeData({.zip = u"00500"_s}); },
         Row{{"zip", "00500"}, {"federal_state", nullptr}}, u"✅ Updated practice data for office %1: zip, federal_state"_s},
        {"master data in column order",
         [](OfficeService& s) {
             // Fields left unset are absent from the body instead of being sent as null, so a
             // partial edit does not clear the rest of the master data. The success line names
             // exactly the columns sent.
             return s.updatePracticeData({.name = u"Praxis Sonne"_s, .city = u"Köln"_s, .email = u"info@sonne.de"_s});
         },
         Row{{"name", "Praxis Sonne"}, {"city", "Köln"}, {"email", "info@sonne.de"}},
         u"✅ Updated practice data for office %1: name, city, email"_s},
        {"reminders without the optional values",
         [](OfficeService& s) {
             // The three values not given here must be missing from both the body and the log
             // line, which keeps their stored settings.
             return s.updateAutoReminderSettings({.paymentReminderAfterDays = 7, .dunningAfterReminderDays = 14, .dunningFeeCents = 500});
         },
         Row{{"payment_reminder_after_days", 7}, {"dunning_after_reminder_days", 14}, {"dunning_fee_cents", 500}},
         u"✅ Updated auto-reminder settings for office %1: {payment_reminder_after_days: 7, dunning_after_reminder_days: 14, dunning_fee_cents: 500}"_s},
        {"reminders with every value",
         [](OfficeService& s) {
             // The log line follows the service's own column order, not the order of the fields
             // here: `auto_send_payment_reminders` is the fourth field set but the first one
             // logged.
             return s.updateAutoReminderSettings({.paymentReminderAfterDays = 7,
                                                  .dunningAfterReminderDays = 14,
                                                  .dunningFeeCents = 500,
                                                  .autoSendPaymentReminders = true,
                                                  .invoiceDunningAfterDays = 30,
                                                  .autoSendDunning = false});
         },
         Row{{"auto_send_payment_reminders", true}, {"payment_reminder_after_days", 7}, {"dunning_after_reminder_days", 14},
             {"invoice_dunning_after_days", 30}, {"dunning_fee_cents", 500}, {"auto_send_dunning", false}},
         u"✅ Updated auto-reminder settings for office %1: {auto_send_payment_reminders: true, payment_reminder_after_days: 7, "
         u"dunning_after_reminder_days: 14, invoice_dunning_after_days: 30, dunning_fee_cents: 500, auto_send_dunning: false}"_s},
        {"the DATEV numbers",
         [](OfficeService& s) {
             return s.updateDatevNumbers({.consultantNumber = 29098, .clientNumber = 55003, .revenueAccount = 4120});
         },
         Row{{"datev_consultant_number", 29098}, {"datev_client_number", 55003}, {"datev_revenue_account", 4120}},
         u"✅ Updated DATEV numbers for office %1: {datev_consultant_number: 29098, datev_client_number: 55003, datev_revenue_account: 4120}"_s},
        {"onboarding reset", [](OfficeService& s) { return s.resetOnboarding(); }, Row{{"onboarding_completed_at", nullptr}},
         u"✅ Reset onboarding for office %1"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OfficeWorld w;
        // The writer needs a local practice to act on. The request log and the text log are
        // cleared afterwards, so that what follows comes from the writer alone.
        w.run(w.office.initialLoadFromRemote());
        w.controls.clearRequests();
        w.log.clear();
        EXPECT_TRUE(w.run(c.write(w.office)));
        EXPECT_EQ(w.lastUpdateBody(), c.body);
        // arg() puts the practice id in place of %1. The salutation line has no placeholder, and
        // Qt then leaves the text unchanged apart from printing a warning.
        EXPECT_TRUE(w.log.lines().contains(c.successLine.arg(w.officeA))) << w.log.lines().join(u'\n').toStdString();
        // The returned row is stored locally at once.
        const Row local = w.localOffice(w.officeA)->toJson();
        // The expected bodies are in plain text, so the local row is decrypted before the
        // comparison.
        const Row decrypted = decryptEntityJson(u"office"_s, local);
        for (const auto& [key, value] : c.body.items()) {
            // A column that the local practice's JSON does not carry is skipped here; for it the
            // check of the request body has to do.
            if (decrypted.contains(key)) {
                EXPECT_EQ(decrypted[key], value) << key;
            }
        }
    }
}

TEST(OfficeService, MarkOnboardingCompletedWritesTheCurrentUtcTime)
{
    OfficeWorld w;
    w.run(w.office.initialLoadFromRemote());
    EXPECT_TRUE(w.run(w.office.markOnboardingCompleted()));
    const Row body = *w.lastUpdateBody();
    // Read from the same clock after the write. The strings match exactly because that clock does
    // not move between the write and this line.
    EXPECT_EQ(rowString(body["onboarding_completed_at"]), DateTime::now(w.clock).toUtc().toIso8601String());
    EXPECT_TRUE(w.log.contains(u"✅ Marked onboarding completed for office "_s + QString::number(w.officeA)));
    EXPECT_TRUE(w.localOffice(w.officeA)->onboardingCompletedAt.has_value());
}

// No load happens here, so the local table is empty for each case. One world serves them all,
// since none of the calls may leave anything behind.
TEST(OfficeService, WithoutAPracticeRowEachWriterLogsItsLineAndWritesNothing)
{
    using Write = std::function<QCoro::Task<bool>(OfficeService&)>;
    const std::vector<std::pair<Write, QString>> cases = {
        {[](OfficeService& s) { return s.updateAppointmentDurationPreset(u"always_hour"_s); }, u"No office found to update appointment duration preset."_s},
        {[](OfficeService& s) { return s.updateSlotLength(30); }, u"No office found to update slot length."_s},
        {[](OfficeService& s) { return s.updateSchedulingMode(u"fixed"_s); }, u"No office found to update scheduling mode."_s},
        {[](OfficeService& s) { return s.updateRoomManagementEnabled(true); }, u"No office found to update room management setting."_s},
        {[](OfficeService& s) { return s.updateShowWeekends(true); }, u"No office found to update show weekends setting."_s},
        {[](OfficeService& s) { return s.updateScanEngine(u"x"_s); }, u"No office found to update scan engine."_s},
        {[](OfficeService& s) { return s.updateUsesOwnLetterStationery(true); }, u"No office found to update letter stationery setting."_s},
        {[](OfficeService& s) { return s.updateOnlineBookingSettings({}); }, u"No office found to update online booking settings."_s},
        {[](OfficeService& s) { return s.updateInsuranceScope(InsuranceScope::both); }, u"No office found to update insurance scope."_s},
        {[](OfficeService& s) { return s.updateNoShowFee({}); }, u"No office found to update no-show fee."_s},
        {[](OfficeService& s) { return s.updateHomeVisitFeeCents(100); }, u"No office found to update home visit fee."_s},
        {[](OfficeService& s) { return s.updateHomeVisitsEnabled(true); }, u"No office found to update home visits setting."_s},
        {[](OfficeService& s) { return s.updatePatientSalutation(u"ask"_s); }, u"No office found to update patient salutation."_s},
        {[](OfficeService& s) { return s.updatePracticeData({.city = u"Bonn"_s}); }, u"No office found to update practice data."_s},
        {[](OfficeService& s) { return s.updateAutoReminderSettings({}); }, u"No office found to update auto-reminder settings."_s},
        {[](OfficeService& s) { return s.updateDatevNumbers({}); }, u"No office found to update DATEV numbers."_s},
        {[](OfficeService& s) { return s.markOnboardingCompleted(); }, u"No office found to mark onboarding completed."_s},
        {[](OfficeService& s) { return s.resetOnboarding(); }, u"No office found to reset onboarding."_s},
    };
    OfficeWorld w;
    for (const auto& [write, line] : cases) {
        SCOPED_TRACE(line.toStdString());
        w.log.clear();
        EXPECT_FALSE(w.run(write(w.office)));
        // Compares the complete log, so a second line, such as a success message, would fail the
        // case too.
        EXPECT_EQ(w.log.lines(), QStringList{line});
    }
    // Checked once after the loop, and so covers the whole list of writers.
    EXPECT_EQ(w.officeUpdates(), 0);
}

// An update that matches no permitted row is not an error for the backend: it just changes
// nothing. The service has to notice the empty answer, return false and leave the local row alone,
// otherwise the user would see a value that was never saved.
TEST(OfficeService, AWriteTheBackendDidNotMakeReportsFalseWithoutASuccessLine)
{
    OfficeWorld w;
    // A practice row the user may not write (practice B): the backend changes no row.
    w.storeLocalOffice(w.officeA + 1);
    EXPECT_FALSE(w.run(w.office.updateSlotLength(30)));
    EXPECT_TRUE(w.log.contains(u"⚠️ office update: no row affected (id="_s + QString::number(w.officeA + 1) + u")."_s));
    EXPECT_TRUE(w.linesStartingWith(u"✅"_s).isEmpty());
    EXPECT_EQ(w.localOffice(w.officeA + 1)->slotLength, std::nullopt);
}

// The counterpart of the case without an affected row: a real backend error is thrown to the
// caller instead of becoming false. The local value stays because it is written from the backend's
// answer, not ahead of it.
TEST(OfficeService, ABackendErrorReachesTheCallerAndLeavesTheLocalRow)
{
    OfficeWorld w;
    w.run(w.office.initialLoadFromRemote());
    // Remembered instead of spelled out, so the test does not depend on the slot length the
    // backend happens to start with.
    const std::optional<qint64> before = w.localOffice(w.officeA)->slotLength;
    w.controls.failNext(1, BackendError(u"permission denied"_s, u"42501"_s));
    w.log.clear();
    EXPECT_THROW(w.run(w.office.updateSlotLength(15)), BackendError);
    EXPECT_EQ(w.localOffice(w.officeA)->slotLength, before);
    EXPECT_TRUE(w.linesStartingWith(u"✅"_s).isEmpty());
}

TEST(OfficeService, RealtimeKeepsTheLocalRowCurrentAndReconnectsAfterTwoSeconds)
{
    OfficeWorld w;
    w.run(w.office.initialLoadFromRemote());
    w.office.startSubscription();
    // Lets the channel finish joining. The second start is recognised as superfluous because the
    // first one is active by then.
    w.scheduler.flush();
    w.office.startSubscription(); // joined: left alone
    EXPECT_TRUE(w.log.contains(u"📡 OfficeService subscription already active."_s));

    // The service does not make this change itself, so the new name can reach the local row only
    // through the channel.
    w.setBackendColumns(w.officeA, Row{{"name", "Praxis A neu"}});
    w.scheduler.flush();
    EXPECT_EQ(w.localOffice(w.officeA)->name, u"Praxis A neu"_s);
    EXPECT_TRUE(w.log.contains(u"Office record updated via subscription."_s));

    // Removes the line of the first join, which would otherwise satisfy the later checks for a
    // renewed subscription.
    w.log.clear();
    w.controls.errorChannel(u"public:office"_s, u"boom"_s);
    w.scheduler.flush();
    EXPECT_TRUE(w.log.contains(u"📡 OfficeService subscription closed or errored (CHANNEL_ERROR). Reconnecting..."_s));
    // Stops 100 ms short of the delay: at 1900 ms there must be no new subscription, and the next
    // 100 ms complete the two seconds.
    w.scheduler.advance(1900ms);
    EXPECT_FALSE(w.log.contains(u"📡 OfficeService subscribed to changes."_s));
    w.scheduler.advance(100ms);
    EXPECT_TRUE(w.log.contains(u"📡 OfficeService subscribed to changes."_s));
    // A second change shows that the new channel really delivers, beyond logging that it has
    // joined.
    w.setBackendColumns(w.officeA, Row{{"name", "Praxis A wieder da"}});
    w.scheduler.flush();
    EXPECT_EQ(w.localOffice(w.officeA)->name, u"Praxis A wieder da"_s);

    // With true the call does not stop at the active subscription, unlike the plain second start
    // above.
    w.office.startSubscription(true);
    EXPECT_TRUE(w.log.contains(u"📡 OfficeService force-restarting subscription."_s));
}

TEST(OfficeService, ReconnectIsSkippedWithoutASession)
{
    OfficeWorld w;
    w.office.startSubscription();
    w.scheduler.flush();
    // Signing out comes before the channel closes, so the session is already gone when the
    // reconnect timer fires two seconds later. The check for a session then ends the attempt.
    w.run(w.client->signOut(SignOutScope::Local));
    w.controls.closeChannel(u"public:office"_s);
    w.scheduler.advance(2s);
    EXPECT_TRUE(w.log.contains(u"📡 OfficeService reconnect skipped — no active session."_s));
}

TEST(OfficeService, FederalStateIsBackfilledOnlyWhenMissing)
{
    // The values are of type Row so that a case can express null as well as text.
    struct Case {
        const char* name;
        Row zip;
        Row stored;
        Row want;
    };
    // Blank text counts as missing, so two spaces become BY for 80331. A stored BE stays although
    // the postal code points to BY: the backfill does not correct an existing value. Without a
    // usable postal code the column remains null.
    const Case cases[] = {
        {"missing", "80331", nullptr, "BY"},
        {"blank", "80331", "  ", "BY"},
        {"present", "80331", "BE", "BE"},
        {"no postal code", nullptr, nullptr, nullptr},
        {"postal code in no state", "00500", nullptr, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OfficeWorld w;
        // The backend holds `zip` encrypted, so the test value has to be encrypted as well. Null
        // stays null, which is how a missing postal code is stored.
        Row zip = c.zip.is_null() ? Row(nullptr) : encryptEntityJson(u"office"_s, Row{{"zip", c.zip}})["zip"];
        w.setBackendColumns(w.officeA, Row{{"zip", zip}, {"federal_state", c.stored}});
        // Loads after the columns are set, so the local practice carries the values of this case
        // when the backfill runs.
        w.run(w.office.initialLoadFromRemote());
        w.run(w.office.backfillFederalStateIfMissing());
        EXPECT_EQ(w.backendOffice(w.officeA)["federal_state"], c.want);
        // The line is expected for the first two cases alone, the ones in which a state was really
        // added.
        EXPECT_EQ(w.log.contains(u"nachgetragen: BY"_s), c.want == "BY" && c.stored != "BE");
    }
}

// The upload methods answer in three ways: true once the image is stored and its URL saved,
// nullopt when the user picked nothing, and false when a picked file could not be used.
TEST(OfficeService, PickedImagesGoToTheBrandingBucketAndTheirUrlToTheRow)
{
    OfficeWorld w;
    w.run(w.office.initialLoadFromRemote());
    // Two dots and capitals are deliberate input: the extension is what follows the last dot, with
    // its case kept. It ends up as `.PNG` in the path and as `image/PNG` in the content type.
    w.picker->next = PickedImageFile{u"praxis.logo.PNG"_s, QByteArray("png-bytes")};
    EXPECT_EQ(w.run(w.office.pickAndUploadInvoiceLogo()), std::optional<bool>(true));

    const std::vector<LoggedRequest> uploads = media_test::storageUploadRequests(w.controls);
    // Points into `uploads`, which therefore has to stay alive and unchanged for as long as the
    // pointer is used.
    const LoggedRequest* upload = uploads.empty() ? nullptr : &uploads.back();
    ASSERT_NE(upload, nullptr);
    EXPECT_EQ(upload->target, u"branding"_s);
    const QString path = rowString(upload->params["path"]);
    // The path starts with the practice id, and the 36 characters of hex digits and hyphens give
    // the upload its own name. The user's file name does not appear in it apart from the
    // extension.
    static const QRegularExpression shape(uR"(^\d+/office/invoice_logo_[0-9a-f-]{36}\.PNG$)"_s);
    EXPECT_TRUE(shape.match(path).hasMatch()) << path.toStdString();
    EXPECT_TRUE(path.startsWith(QString::number(w.officeA) + u'/'));
    EXPECT_EQ(upload->params["contentType"], "image/PNG");
    EXPECT_EQ(upload->params["cacheControl"], "604800");
    EXPECT_EQ(upload->params["upsert"], true);
    // The row must hold the public URL of the very path that was uploaded, or the logo would point
    // to nothing.
    EXPECT_EQ(rowString(w.backendOffice(w.officeA)["invoice_logo_url"]), w.client->publicUrl(u"branding"_s, path));
    EXPECT_TRUE(w.log.contains(u"✅ invoice logo URL updated."_s));

    w.picker->next = std::nullopt;
    EXPECT_EQ(w.run(w.office.pickAndUploadImage()), std::nullopt) << "nothing picked";
    EXPECT_TRUE(w.log.contains(u"ℹ️ Office image selection canceled."_s));
    // A file was chosen but has no bytes, which is a failure and not a cancellation, hence false
    // instead of nullopt.
    w.picker->next = PickedImageFile{u"foto.jpg"_s, std::nullopt};
    EXPECT_EQ(w.run(w.office.pickAndUploadImage()), std::optional<bool>(false));
    EXPECT_TRUE(w.log.contains(u"❌ office image: file bytes are null (unsupported platform?)"_s));
}

// The fallbacks differ by setting: messaging and the always-on mails count as on when there is no
// value, while automatic sending and the reminder for open appointments count as off.
TEST(OfficeService, BackendOnlySettingsReadWithTheirFallbacks)
{
    OfficeWorld w;
    // No practice yet: the defaults, without a request.
    EXPECT_TRUE(w.run(w.office.getMessagingEnabled()));
    EXPECT_FALSE(w.run(w.office.getOpenAppointmentsReminderEnabled()));
    EXPECT_EQ(w.run(w.office.getPatientMailAutomationSettings()), PatientMailAutomationSettings());
    EXPECT_TRUE(w.requestsTo(u"office"_s).empty());

    w.run(w.office.initialLoadFromRemote());
    // Set after the load and without another one: the getters ask the backend, so they see these
    // values although the local row does not have them.
    w.setBackendColumns(w.officeA, Row{{"messaging_enabled", false},
                                       {"appointment_reminder_enabled", false},
                                       {"birthday_greeting_enabled", nullptr},
                                       {"wrong_amount_notice_enabled", true},
                                       {"auto_send_dunning_mails", true},
                                       {"auto_send_recall_mails", nullptr},
                                       {"open_appointments_reminder_enabled", true},
                                       {"review_request_enabled", true},
                                       {"review_request_after_days", 5},
                                       {"recall_enabled", nullptr},
                                       {"recall_after_days", nullptr}});
    EXPECT_FALSE(w.run(w.office.getMessagingEnabled()));
    // Reading also updates the notifier, so its listeners learn the backend's value without a call
    // of their own.
    EXPECT_FALSE(w.office.messagingEnabledNotifier().value());
    const AlwaysOnMailSettings alwaysOn = w.run(w.office.getAlwaysOnMailSettings());
    EXPECT_FALSE(alwaysOn.isEnabled(u"appointment_reminder"_s));
    EXPECT_TRUE(alwaysOn.isEnabled(u"birthday_greeting"_s)); // none counts as on
    EXPECT_TRUE(alwaysOn.isEnabled(u"wrong_amount_notice"_s));
    const AutoSendMailSettings autoSend = w.run(w.office.getAutoSendMailSettings());
    EXPECT_EQ(autoSend.autoSentKinds(), QSet<QString>{u"dunning"_s}); // none is not auto-sent
    EXPECT_TRUE(w.run(w.office.getOpenAppointmentsReminderEnabled()));
    // The null recall columns take the defaults of the settings type, which is why the expected
    // value leaves those two fields out.
    EXPECT_EQ(w.run(w.office.getPatientMailAutomationSettings()),
              (PatientMailAutomationSettings{.reviewRequestEnabled = true, .reviewRequestAfterDays = 5}));

    // The backend still says false here. A failed read returns the default true instead of the
    // last value read, and the error goes to the log, not to the caller.
    w.controls.failNext(1, BackendError(u"offline"_s));
    EXPECT_TRUE(w.run(w.office.getMessagingEnabled()));
    EXPECT_TRUE(w.log.contains(u"❌ Failed to read messaging_enabled: offline"_s));
}

TEST(OfficeService, BackendOnlySettingsWriteTheirColumns)
{
    OfficeWorld w;
    w.run(w.office.initialLoadFromRemote());
    w.run(w.office.setMessagingEnabled(false));
    // The kind of mail is turned into a column name, with a different pattern for each setter:
    // `birthday_greeting` becomes `birthday_greeting_enabled`, and `review_request` in the next
    // call becomes `auto_send_review_request_mails`.
    w.run(w.office.setAlwaysOnMail(u"birthday_greeting"_s, false));
    w.run(w.office.setAutoSendMail(u"review_request"_s, true));
    w.run(w.office.setOpenAppointmentsReminderEnabled(true));
    w.run(w.office.setPatientMailAutomationSettings({.reviewRequestEnabled = true, .reviewRequestAfterDays = 4,
                                                      .recallEnabled = true, .recallAfterDays = 21}));
    // Read once after the five writes, which also shows that a later write does not undo the
    // columns of an earlier one.
    const Row row = w.backendOffice(w.officeA);
    EXPECT_EQ(row["messaging_enabled"], false);
    EXPECT_FALSE(w.office.messagingEnabledNotifier().value());
    EXPECT_EQ(row["birthday_greeting_enabled"], false);
    EXPECT_EQ(row["auto_send_review_request_mails"], true);
    EXPECT_EQ(row["open_appointments_reminder_enabled"], true);
    EXPECT_EQ(row["recall_after_days"], 21);
    EXPECT_TRUE(w.log.contains(u"✅ Updated messaging_enabled to false for office "_s + QString::number(w.officeA)));
    EXPECT_TRUE(w.log.contains(u"✅ Updated patient mail automation settings for office "_s + QString::number(w.officeA)));

    // Cleared so that the empty log at the end proves that neither call with the unknown kind sent
    // a request. An unknown kind has no column to write to.
    w.controls.clearRequests();
    w.run(w.office.setAutoSendMail(u"fax"_s, true));
    w.run(w.office.setAlwaysOnMail(u"fax"_s, true));
    EXPECT_TRUE(w.log.contains(u"⚠️ Unknown auto send mail kind: fax"_s));
    EXPECT_TRUE(w.requestsTo(u"office"_s).empty());
}

// The setting has three states: yes, no and never chosen. The reset changes the explicit no and
// leaves the unset one as null, so a user without a choice does not end up with a stored one.
TEST(OfficeService, ResetActivePrescriptionConfirmationTurnsOnlyAnExplicitNoBackToYes)
{
    OfficeWorld w;
    const std::vector<Row> added = w.seed(u"user_profile"_s,
                                          Row::array({Row{{"uuid", "u-no"}, {"office_id", w.officeA}, {"email", "no@praxis-a.de"},
                                                          {"confirm_active_prescription", false}},
                                                      Row{{"uuid", "u-unset"}, {"office_id", w.officeA}, {"email", "unset@praxis-a.de"},
                                                          {"confirm_active_prescription", nullptr}}}));
    // Brings both seeded profiles into the local table, where the last two checks look for them.
    w.run(w.entities.initialLoadFromRemote<UserProfile>());
    w.controls.clearRequests();

    w.run(w.office.resetActivePrescriptionConfirmation());

    // Built in a lambda called on the spot, so the filtered list can be const.
    const std::vector<TableRequest> updates = [&] {
        std::vector<TableRequest> found;
        for (const TableRequest& request : w.requestsTo(u"user_profile"_s)) {
            if (request.method == TableMethod::Update)
                found.push_back(request);
        }
        return found;
    }();
    ASSERT_EQ(updates.size(), 1u);
    // The seeded rows come back in the order given, so the front one is the user with the explicit
    // no. The id in the update's first filter shows that this profile was the one written.
    EXPECT_EQ(updates.front().filters.front().value, added.front()["id"]);
    // Read from the local table: the change has to arrive there as well, without another load.
    EXPECT_EQ(w.run(w.profiles->findByUuid(u"u-no"_s))->confirmActivePrescription, true);
    EXPECT_EQ(w.run(w.profiles->findByUuid(u"u-unset"_s))->confirmActivePrescription, std::nullopt);
}
