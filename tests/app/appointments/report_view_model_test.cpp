// The treatment report over the embedded backend on the fake clock: the draft's life cycle (encrypted in
// the preferences, gone at sign-out), saving with completion, the AI rewrite and the page's title.

#include <gtest/gtest.h>

#include "app/data/crypto/field_crypto.h"
#include "backend/function_registry.h"
#include "app/data/services/appointments/report_draft_service.h"
#include "app/data/services/appointments/report_improver_helper.h"
#include "app/ui/office/screens/appointments/report/report_screen.h"
#include "app/ui/office/screens/appointments/report/report_view_model.h"
#include "app/ui/office/navigation/app_router.h"
#include "app/ui/office/main/logout_utils.h"
#include "app/ui/shared/main/tracking_service.h"
#include "platform/prefs/in_memory_preferences.h"
#include "tests/app/appointments/appointment_detail_world.h"

using namespace appointment_detail_test;

namespace {

// Builds a local time in May 2025, the month in which these tests place their appointments.
// reportMay(15, 12, 1) is 12:01 on the 15th, one minute after the time at which the tests' clock
// stands.
DateTime reportMay(int day, int hour, int minute = 0)
{
    return DateTime::local(2025, 5, day, hour, minute);
}

// Adds to the appointment world what the report page needs: preferences, encrypted drafts,
// tracking and the view model itself. Members are initialised in the order of declaration, so
// preferences has to stay above drafts, which takes a copy of that pointer while it is being
// built.
struct ReportWorld : DetailWorld {
    std::shared_ptr<InMemoryPreferences> preferences = std::make_shared<InMemoryPreferences>();
    std::shared_ptr<const FieldCrypto> crypto = std::make_shared<FieldCrypto>(QByteArray(32, '\x07'));
    // The service asks this lambda for the cipher instead of holding one. The lambda captures the
    // world by pointer, so a world must stay at the address where it was built.
    std::shared_ptr<ReportDraftService> drafts =
        std::make_shared<ReportDraftService>(preferences, [this] { return crypto; });
    std::shared_ptr<TrackingService> tracking = std::make_shared<TrackingService>(client, u"1.0.0"_s);
    // One entry for each call of the view model's close callback. The size tells how often the
    // page asked to be closed; an entry without a value means it closed with no saved text, one
    // with a value carries the saved report.
    std::vector<std::optional<QString>> closings;
    // Starts on 14 May at 9:00, a day before the clock, so unless a test moves the start the
    // appointment counts as begun.
    Appointment appointment = appointmentAt(reportMay(14, 9));
    std::unique_ptr<ReportViewModel> report;

    // The view model holds raw pointers to the clock and the scheduler and a callback into this
    // object. It is therefore closed, disposed and destroyed here, while those still exist, and
    // the drain afterwards lets queued events run before the members and the base go away.
    ~ReportWorld()
    {
        if (report) {
            report->close();
            report->dispose();
        }
        report.reset();
        lumrik::test::drainEvents();
    }

    // Plays one visit to the page. A model from an earlier visit is closed and disposed first, so
    // a second call behaves like leaving the page and coming back. The reference returned by the
    // earlier call dangles from then on and must not be used again.
    ReportViewModel& openReport(std::optional<QString> initial = std::nullopt, QString status = u"planned"_s,
                                std::optional<QString> previous = std::nullopt)
    {
        if (report) {
            report->close();
            report->dispose();
        }
        // make_unique runs before the assignment destroys the old model, so for a moment both
        // exist. The close above is what gets the old model's pending draft into the preferences
        // before the new one looks for it.
        report = std::make_unique<ReportViewModel>(
            ReportViewModel::Dependencies{.toasts = toasts,
                                          .entities = sync_test::unowned(entities),
                                          .drafts = drafts,
                                          .improver = std::make_shared<ReportImproverHelper>(client),
                                          .tracking = tracking,
                                          .clock = &now,
                                          .scheduler = &scheduler,
                                          .close = [this](std::optional<QString> result) { closings.push_back(result); }},
            ReportViewModel::Arguments{.appointmentId = *appointment.id,
                                       .initialReport = std::move(initial),
                                       .previousReport = std::move(previous),
                                       .finding = u"  Lumbago "_s,
                                       .appointmentStatus = std::move(status),
                                       .appointmentStart = appointment.start});
        // Restoring a draft may take a turn of the event loop; after the drain a test can check
        // the text and the state at once.
        lumrik::test::drainEvents();
        return *report;
    }

    // Types and then waits in fake time: the edit schedules the draft write, advancing by the
    // draft delay makes it due, and the drain lets it finish. A test that wants the write still
    // pending calls onTextEdited directly instead.
    void type(const QString& text)
    {
        report->onTextEdited(text);
        scheduler.advance(ReportViewModel::kDraftDelay);
        lumrik::test::drainEvents();
    }

    // Reads the raw preference, still encrypted. Checks for absence use this and not the service's
    // load, because load itself removes a value it cannot decrypt and would so change what is
    // being checked.
    std::optional<QString> storedValue() const { return preferences->getString(ReportDraftService::keyFor(*appointment.id)); }
};

} // namespace

TEST(ReportView, DraftsAreWrittenEncryptedAndRemovedWhenTheTextIsBack)
{
    ReportWorld world;
    ReportViewModel& report = world.openReport(u"Alt"_s);
    world.type(u"Alt und neu"_s);
    const std::optional<QString> stored = world.storedValue();
    ASSERT_TRUE(stored);
    EXPECT_TRUE(stored->startsWith(u"enc1:"_s)) << "health data is not kept in clear";
    EXPECT_EQ(world.drafts->load(*world.appointment.id), u"Alt und neu"_s);
    // The comparison with the saved report ignores outer blanks: "  Alt " trims to "Alt", the text
    // the page was opened with, so there is nothing left to keep and the draft goes.
    world.type(u"  Alt "_s);
    EXPECT_FALSE(world.storedValue()) << "back at the saved text";
    // Puts a draft back first, so that the empty text after it has something to remove; otherwise
    // the check would pass on the absence left by the step before.
    world.type(u"Neu"_s);
    world.type(QString());
    EXPECT_FALSE(world.storedValue()) << "empty drafts are never stored";
    // Drafts written during this visit do not count as restored; the flag is for a draft found
    // when the page opens.
    EXPECT_FALSE(report.state().draftRestored);
}

TEST(ReportView, ARestoredDraftAppearsUnlessItIsStaleOrTheUserTypedFirst)
{
    ReportWorld world;
    // A stale draft equals the saved report: removed, no notice.
    world.drafts->save(*world.appointment.id, u" Gespeichert "_s);
    ReportViewModel& stale = world.openReport(u"Gespeichert"_s);
    EXPECT_FALSE(stale.state().draftRestored);
    EXPECT_FALSE(world.storedValue());

    world.drafts->save(*world.appointment.id, u"Entwurf"_s);
    // Opening again closes the first model, which has no edit waiting and so leaves the draft
    // saved just above alone. The reference named stale is dead after this line.
    ReportViewModel& restored = world.openReport(u"Gespeichert"_s);
    EXPECT_TRUE(restored.state().draftRestored);
    EXPECT_EQ(restored.text(), u"Entwurf"_s);
    // Discarding does three things, checked in turn: the text returns to the report the page was
    // opened with, the notice disappears and the stored draft is deleted.
    world.await(restored.discardDraft());
    EXPECT_EQ(restored.text(), u"Gespeichert"_s);
    EXPECT_FALSE(restored.state().draftRestored);
    EXPECT_FALSE(world.storedValue());

    // A value that does not decrypt counts as no draft and is removed.
    world.preferences->setString(ReportDraftService::keyFor(*world.appointment.id), u"im Klartext"_s);
    // This load is also the step that deletes the unreadable value, so the next check depends on
    // it having run.
    EXPECT_FALSE(world.drafts->load(*world.appointment.id));
    EXPECT_FALSE(world.storedValue());
}

TEST(ReportView, CancelDiscardsTheDraftLeavingOtherwiseKeepsIt)
{
    ReportWorld world;
    ReportViewModel& report = world.openReport();
    // Edits without moving the scheduler, so the draft is still waiting for its delay when the
    // page is closed.
    report.onTextEdited(u"Getippt"_s);
    report.close(); // leaving by navigation: the pending write runs now
    EXPECT_EQ(world.drafts->load(*world.appointment.id), u"Getippt"_s);
    // Calls close on the first model a second time, so closing has to stand being repeated.
    ReportViewModel& again = world.openReport();
    EXPECT_EQ(again.text(), u"Getippt"_s);
    world.await(again.cancel());
    EXPECT_FALSE(world.storedValue());
    // One entry after several calls of close: close only ends the model, while cancel is what asks
    // the page to go away through the callback.
    ASSERT_EQ(world.closings.size(), 1u);
    EXPECT_FALSE(world.closings[0]);
}

// Saving completes an appointment if three things hold: its status is planned, the trimmed text is
// not empty and its start is not after the clock. Each row of the table breaks one of them or sits
// on the edge: a start at 12:00 sharp completes, one at 12:01 does not.
TEST(ReportView, SavingWritesTheReportAndCompletesOnlyAPlannedAppointmentThatHasBegun)
{
    struct Case {
        const char* name;
        QString status;
        QString text;
        std::string wantStatus;
        // The appointment's start; the clock stands at 15 May, 12:00.
        DateTime start = reportMay(14, 9);
        // What the model announces before saving, from status and start alone. It is false for the
        // empty report too, although that appointment also stays planned, since the text plays no
        // part in it.
        bool keepsPlanned = false;
    };
    const Case cases[] = {
        {"planned with text", u"planned"_s, u" Mobilisation LWS "_s, "completed"},
        {"planned, empty", u"planned"_s, u"   "_s, "planned"},
        {"completed stays", u"completed"_s, u"Text"_s, "completed"},
        {"cancelled stays", u"canceledByPatient"_s, u"Text"_s, "canceledByPatient"},
        {"begun this very moment", u"planned"_s, u"Text"_s, "completed", reportMay(15, 12)},
        {"tomorrow stays planned", u"planned"_s, u"Plan für morgen"_s, "planned", reportMay(16, 9), true},
        {"a minute ahead stays planned", u"planned"_s, u"Text"_s, "planned", reportMay(15, 12, 1), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh world for each case, because the checks below expect exactly one closing and one
        // toast.
        ReportWorld world;
        // Moves the start in the test's copy, which openReport hands to the model; the update
        // below sends just the status. The model's decision therefore rests on the start it was
        // given as an argument.
        world.appointment.start = c.start;
        world.run(world.entities.updateFields<Appointment>(*world.appointment.id, Row{{"status", c.status.toStdString()}}));
        ReportViewModel& report = world.openReport(std::nullopt, c.status);
        EXPECT_EQ(report.keepsPlannedStatus(), c.keepsPlanned);
        world.type(c.text);
        world.await(report.saveReport());
        const Row row = world.backendRow(world.appointment);
        // Reading the column as a string throws if it is null, so this also requires a blank
        // report to be stored as text and not left out.
        const QString storedReport = QString::fromStdString(row["report"].get<std::string>());
        // The saved report is decrypted with the shared FieldCrypto instance and not with the
        // world's own cipher, which serves the drafts alone. A draft value cannot simply be copied
        // into the report column.
        EXPECT_EQ(FieldCrypto::instance()->decrypt(storedReport), c.text.trimmed()) << "stored encrypted like every report";
        EXPECT_EQ(row["status"], c.wantStatus);
        const QString updatedAt = QString::fromStdString(row["report_updated_at"].get<std::string>());
        // Both sides are cut from microseconds to whole milliseconds, so a remainder below a
        // millisecond does not count: 1999 and 1000 both become 1.
        EXPECT_EQ(DateTime::parse(updatedAt).microsecondsSinceEpoch() / 1000, world.now.nowMicros() / 1000);
        EXPECT_FALSE(world.storedValue());
        ASSERT_EQ(world.closings.size(), 1u);
        // The page hands back the trimmed text. For the blank case that is a present but empty
        // value, which differs from the missing value that cancel delivers.
        EXPECT_EQ(world.closings[0], c.text.trimmed());
        EXPECT_EQ(world.shownToasts(), QStringList{u"info: Bericht gespeichert."_s});
    }
}

TEST(ReportView, AFailedSaveKeepsTextDraftAndPage)
{
    ReportWorld world;
    ReportViewModel& report = world.openReport();
    world.type(u"Wichtig"_s);
    // Makes one request to the appointment table fail. It is set after typing, so that the failure
    // is there for the save.
    world.controls.failNext(1, BackendError{u"kaputt"_s}, {.kind = RequestKind::Table, .target = u"appointment"_s});
    world.await(report.saveReport());
    EXPECT_EQ(world.shownToasts(), QStringList{u"error: Bericht konnte nicht gespeichert werden."_s});
    EXPECT_EQ(report.text(), u"Wichtig"_s);
    // The draft was written while typing; a save may delete it after success, not before, or a
    // failed save would lose the text for the next visit.
    EXPECT_EQ(world.drafts->load(*world.appointment.id), u"Wichtig"_s);
    EXPECT_TRUE(world.closings.empty());
    // The flag has to fall on failure as well, or the page would go on showing a save in progress.
    EXPECT_FALSE(report.state().isSaving);
}

TEST(ReportView, TheAiRewriteFailsClearlyWithoutTheServiceAndCleansAnAnswer)
{
    ReportWorld world;
    ReportViewModel& report = world.openReport();
    // With no text the rewrite stops at a hint to enter some first, before the service matters.
    world.await(report.improveReportWithAi());
    EXPECT_EQ(world.shownToasts(), QStringList{u"error: Bitte zuerst einen Berichtstext eingeben."_s});
    world.clearToasts();

    world.type(u"kg lws"_s);
    // No gemini_text function is registered yet, so the request fails: the user gets a toast and
    // the typed text stays as it was.
    world.await(report.improveReportWithAi());
    EXPECT_EQ(world.shownToasts(), QStringList{u"error: KI-Verbesserung fehlgeschlagen."_s});
    EXPECT_EQ(report.text(), u"kg lws"_s);
    // The usage event is recorded although no rewrite has succeeded so far, so it counts attempts
    // and not results.
    const std::vector<Row> events = world.run(world.service.from(u"tracking_event"_s).select().list());
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back()["event"], "scanner_used");
    EXPECT_EQ(events.back()["properties"], (Row{{"type", "ki"}}));
    world.clearToasts();

    std::vector<Row> bodies;
    world.backend.registerServerFunction(u"gemini_text"_s, [&bodies](FunctionContext&, const Row& body) {
        bodies.push_back(body);
        // The answer wraps the useful text in what the clean-up has to take off: a markdown fence,
        // a heading line and a line holding a placeholder for notes. The blank line between the
        // two sentences is part of the text and survives.
        return FunctionResponse{200, Row{{"text", "```markdown\n# Physiotherapiebericht\nMobilisation der LWS.\n"
                                                  "[FREIRAUM für Notizen]\n\nGute Fortschritte.\n```"}}};
    });
    world.await(report.improveReportWithAi());
    EXPECT_EQ(report.text(), u"Mobilisation der LWS.\n\nGute Fortschritte."_s);
    EXPECT_EQ(world.shownToasts(), QStringList{u"info: Bericht mit KI verbessert."_s});
    ASSERT_EQ(bodies.size(), 1u);
    // Compares the whole body, so an additional field sent to the service would fail here. The
    // finding was given as "  Lumbago " and goes out trimmed.
    EXPECT_EQ(bodies[0], (Row{{"operation", "improve_report"}, {"input", "kg lws"}, {"finding", "Lumbago"}}));
    world.scheduler.advance(ReportViewModel::kDraftDelay);
    EXPECT_EQ(world.drafts->load(*world.appointment.id), report.text()) << "an unsaved AI text survives like typed text";
}

TEST(ReportView, SanitizeOutputAndTitle)
{
    struct Clean {
        const char* name;
        QString raw;
        QString want;
    };
    // The heading is recognised whatever its case, blanks or markdown marks, and its whole line
    // goes, including a trailing "vom 12.03.". A placeholder takes its line break with it, so "A",
    // "(Freiraum)", "B" become two lines. Blanks in front of an inner line stay, as they carry the
    // nesting of lists.
    const Clean cleans[] = {
        {"plain", u"Text"_s, u"Text"_s},
        {"text fence", u"```text\nA\n```"_s, u"A"_s},
        {"bold heading", u"**Physiotherapiebericht**\nA"_s, u"A"_s},
        {"bare heading", u"  physiotherapiebericht  \nA"_s, u"A"_s},
        {"heading with more", u"# PHYSIOTHERAPIEBERICHT vom 12.03.\nA"_s, u"A"_s},
        {"placeholder", u"A\n(Freiraum)\nB"_s, u"A\nB"_s},
        {"indent kept", u"A\n  - B"_s, u"A\n  - B"_s},
    };
    for (const Clean& c : cleans) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ReportImproverHelper::sanitizeOutput(c.raw), c.want);
    }
    struct Title {
        QString appointment;
        QString prescription;
        QString want;
    };
    // Blank parts count as missing, which gives four forms. The separator differs: a dot between
    // appointment and prescription, a dash when the prescription stands alone.
    const Title titles[] = {
        {u"12.03.2025 10:00"_s, u"01.03.2025"_s, u"Bericht zum Termin 12.03.2025 10:00 · Rezept 01.03.2025"_s},
        {u"12.03.2025 10:00"_s, u" "_s, u"Bericht zum Termin 12.03.2025 10:00"_s},
        {QString(), u"01.03.2025"_s, u"Bericht — Rezept 01.03.2025"_s},
        {u" "_s, QString(), u"Bericht"_s},
    };
    for (const Title& t : titles)
        EXPECT_EQ(ReportScreen::title(t.appointment, t.prescription), t.want);
}

TEST(ReportView, ASecondAiTapWhileOneRunsDoesNothing)
{
    ReportWorld world;
    int calls = 0;
    world.backend.registerServerFunction(u"gemini_text"_s, [&calls](FunctionContext&, const Row&) {
        ++calls;
        return FunctionResponse{200, Row{{"text", "Neu"}}};
    });
    // Holds the answer back so that the first rewrite is still under way when the second one
    // starts.
    world.controls.setAnswerDelay(std::chrono::milliseconds(100));
    ReportViewModel& report = world.openReport(u"Alt"_s);
    // A QCoro task starts at the call and runs up to its first suspension, so isImproving is
    // already true on the next line without anything being awaited.
    QCoro::Task<void> first = report.improveReportWithAi();
    EXPECT_TRUE(report.isImproving());
    // Returns without sending a request, as the first rewrite is still running; the count of one
    // below shows it.
    world.await(report.improveReportWithAi());
    world.controls.setAnswerDelay(std::chrono::milliseconds(0));
    // Lets the first rewrite finish. Leaving it suspended would keep a coroutine that refers to a
    // view model about to be destroyed.
    world.run(std::move(first));
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(report.text(), u"Neu"_s);
}

TEST(ReportView, ClearAllRemovesEveryDraftAndNothingElse)
{
    ReportWorld world;
    world.drafts->save(1, u"a"_s);
    world.drafts->save(2, u"b"_s);
    // A setting from outside the drafts, to show that clearing goes by the key prefix and does not
    // empty the preferences.
    world.preferences->setString(u"calendar_view_mode"_s, u"week"_s);
    world.drafts->clearAll();
    for (const QString& key : world.preferences->keys())
        EXPECT_FALSE(key.startsWith(u"report_draft_"_s)) << key.toStdString();
    EXPECT_TRUE(world.preferences->contains(u"calendar_view_mode"_s));
}

TEST(ReportView, SignOutLeavesNoDraftBehind)
{
    // Signing out finds its services through the locator, so this test fills a locator by hand and
    // needs no report page.
    sync_test::SyncWorld world;
    world.locator.registerSingleton<ToastService>(std::make_shared<FakeToastService>());
    world.locator.registerSingleton<AppDatabase>(world.database.db);
    // Registers the client just where the world has not done so already, which avoids a second
    // registration of the same type.
    if (!world.locator.isRegistered<BackendClient>())
        world.locator.registerSingleton<BackendClient>(world.client);
    auto preferences = std::make_shared<InMemoryPreferences>();
    const auto crypto = std::make_shared<const FieldCrypto>(QByteArray(32, '\x07'));
    // The cipher is captured by value here, so the service's provider keeps it alive by itself.
    auto drafts = std::make_shared<ReportDraftService>(preferences, [crypto] { return crypto; });
    world.locator.registerSingleton<ReportDraftService>(drafts);
    drafts->save(7, u"Entwurf"_s);
    preferences->setString(u"andere_einstellung"_s, u"bleibt"_s);
    world.run(logoutSupabase(world.locator, nullptr, SignOutScope::Local));
    lumrik::test::drainEvents();
    // Comparing the complete list of keys checks both halves at once: the draft is gone and the
    // unrelated setting is still there.
    EXPECT_EQ(preferences->keys(), QStringList{u"andere_einstellung"_s});
}
