/*
 * Tests the shell's smaller services: usage events, feedback with screenshots, privacy consent,
 * public configuration, help tab requests and screen capture. Those that talk to a backend run
 * against a local one with a practice already signed in, and the tests read back stored rows or
 * logged requests besides the results. failNext makes a matching request fail, after which the
 * services are expected to log the error and return a plain result instead of throwing. The help
 * tab request and the registered capture layer are static state, so their tests set and clear it
 * themselves.
 */
#include <memory>
#include <stdexcept>

#include <QImage>
#include <QRegularExpression>
#include <QWidget>

#include <gtest/gtest.h>

#include "app/ui/shared/main/feedback_service.h"
#include "app/ui/shared/main/help_tab_request.h"
#include "app/data/services/privacy/privacy_consent_service.h"
#include "app/ui/shared/main/public_config_service.h"
#include "app/ui/shared/main/screen_capture.h"
#include "app/ui/shared/main/tracking_service.h"
#include "app/utils/client_labels.h"
#include "platform/log/dev_log.h"
#include "platform/prefs/in_memory_preferences.h"
#include "tests/app/backend/backend_world.h"
#include "tests/app/backend/fixed_office.h"

using namespace Qt::StringLiterals;
using backend_test::BackendWorld;
using backend_test::FixedOffice;

namespace {

// The signed-in practice A of the backend world, as the shell's services see it.
struct ShellWorld : BackendWorld {
    // Initialised after the base class, whose member it uses. The shared pointer takes ownership
    // of the new client.
    std::shared_ptr<LocalBackend> client = std::shared_ptr<LocalBackend>(a.newClient());

    ShellWorld()
    {
        // The sign-in is awaited in the constructor, so each test starts with a signed-in client.
        backend_test::await(scheduler, client->signInWithPassword(u"anna@praxis-a.de"_s, u"geheim-A-123"_s));
        lumrik::test::drainEvents();
    }

    // The track calls give back nothing to wait for. This lets their writes finish before the rows
    // are read.
    void settle()
    {
        scheduler.flush();
        lumrik::test::drainEvents();
    }
};

} // namespace

TEST(TrackingService, StoresEventsWithAnEmptyObjectAndTheClientLabels)
{
    ShellWorld world;
    TrackingService tracking(world.client, u"1.0.50"_s);
    backend_test::await(world.scheduler, tracking.init());
    tracking.track(u"app_opened"_s);
    tracking.trackAppointmentCreated();
    tracking.trackAppointmentCreated(3, u"planner"_s);
    world.settle();

    const std::vector<Row> rows = world.rowsOf(u"tracking_event"_s);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0]["event"], "app_opened");
    EXPECT_EQ(rows[0]["properties"], Row::object());
    EXPECT_EQ(rows[0]["platform"], client_labels::platform().toStdString()) << "the system it runs on";
    EXPECT_EQ(rows[0]["app_role"], "praxis");
    EXPECT_EQ(rows[0]["app_version"], "1.0.50");
    EXPECT_EQ(rows[1]["event"], "appointment_created");
    // The whole object is compared, so the source key has to be absent, not merely null.
    EXPECT_EQ(rows[1]["properties"], (Row{{"count", 1}})) << "no source";
    EXPECT_EQ(rows[2]["properties"], (Row{{"count", 3}, {"source", "planner"}}));
}

TEST(TrackingService, ThePendingSourceGoesWithTheNextBookingOnly)
{
    ShellWorld world;
    TrackingService tracking(world.client, u"1.0.50"_s);
    // Good for one booking: the next one empties it, whether or not it brings a source of its own.
    tracking.pendingAppointmentSource = u"calendar_slot"_s;
    tracking.trackAppointmentCreated();
    tracking.trackAppointmentCreated();
    tracking.pendingAppointmentSource = u"calendar_planner"_s;
    tracking.trackAppointmentCreated(2, u"planner"_s);
    tracking.trackAppointmentCreated();
    world.settle();

    const std::vector<Row> rows = world.rowsOf(u"tracking_event"_s);
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[0]["properties"], (Row{{"count", 1}, {"source", "calendar_slot"}}));
    EXPECT_EQ(rows[1]["properties"], (Row{{"count", 1}})) << "cleared by the first booking";
    EXPECT_EQ(rows[2]["properties"], (Row{{"count", 2}, {"source", "planner"}})) << "a given source wins";
    EXPECT_EQ(rows[3]["properties"], (Row{{"count", 1}})) << "and still clears the pending one";
}

TEST(FeedbackService, WritesOnlyTheColumnsItHasAndRefusesABlankMessage)
{
    ShellWorld world;
    FeedbackService feedback(world.client, std::make_shared<FixedOffice>(world.officeA));

    // A message of blanks alone gives false, and no row is written.
    EXPECT_FALSE(backend_test::await(world.scheduler, feedback.submitFeedback(u"   "_s)));
    EXPECT_TRUE(world.rowsOf(u"feedback"_s).empty());

    DevLogCapture log;
    // The message is trimmed before it is stored. The screen label here is blank and ends up as
    // null, the same as the image address that is not given.
    EXPECT_TRUE(backend_test::await(world.scheduler, feedback.submitFeedback(u"  Der Kalender ist toll. "_s, u"  "_s)));
    EXPECT_TRUE(backend_test::await(world.scheduler, feedback.submitFeedback(u"Mit Bild"_s, u"Kalender"_s,
                                                                             u"https://bild.example/1.png"_s)));
    EXPECT_TRUE(log.contains(u"💬 Submitting app feedback (praxis)..."_s));
    EXPECT_TRUE(log.contains(u"✅ Feedback gespeichert."_s));

    const std::vector<Row> rows = world.rowsOf(u"feedback"_s);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0]["message"], "Der Kalender ist toll.");
    EXPECT_EQ(rows[0]["source"], "praxis");
    EXPECT_EQ(rows[0]["user_email"], "anna@praxis-a.de");
    EXPECT_EQ(rows[0]["office_id"], world.officeA);
    EXPECT_TRUE(rows[0]["screen"].is_null()) << "a blank screen label is not written";
    EXPECT_TRUE(rows[0]["image_url"].is_null());
    EXPECT_EQ(rows[1]["screen"], "Kalender");
    EXPECT_EQ(rows[1]["image_url"], "https://bild.example/1.png");

    log.clear();
    // Fails one request to the feedback table. The service turns the error into false and a log
    // line, and the row count stays at two.
    world.a.controls().failNext(1, BackendError(u"offline"_s), RequestMatch{RequestKind::Table, u"feedback"_s});
    EXPECT_FALSE(backend_test::await(world.scheduler, feedback.submitFeedback(u"Noch etwas"_s)));
    EXPECT_TRUE(log.contains(u"❌ Failed to submit feedback: "_s));
    EXPECT_EQ(world.rowsOf(u"feedback"_s).size(), 2u);
}

TEST(FeedbackService, StoresScreenshotsUnderANewNameInThePracticeFolder)
{
    ShellWorld world;
    struct Case {
        const char* name;
        std::optional<qint64> office;
        QString folder;
    };
    const Case cases[] = {{"practice", world.officeA, QString::number(world.officeA) + u"/feedback"_s},
                          {"no practice", std::nullopt, u"feedback"_s}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FeedbackService feedback(world.client, std::make_shared<FixedOffice>(c.office));
        // Empties the request log, so the search below finds this case's upload and not the one
        // before.
        world.a.controls().clearRequests();
        const std::optional<QString> url
            = backend_test::await(world.scheduler, feedback.uploadScreenshot(QByteArray("\x89PNG fake", 9)));
        const auto& requests = world.a.controls().requests();
        const auto upload = std::find_if(requests.begin(), requests.end(),
                                         [](const LoggedRequest& r) { return r.operation == u"upload"; });
        ASSERT_NE(upload, requests.end());
        EXPECT_EQ(upload->target, u"images"_s);
        const QString path = QString::fromStdString(upload->params["path"].get<std::string>());
        // The file name must be a random UUID of version 4: the third group starts with 4 and the
        // fourth with 8, 9, a or b. The folder is escaped so that it is matched literally.
        const QRegularExpression shape(u"^"_s + QRegularExpression::escape(c.folder)
                                       + u"/[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}\\.png$"_s);
        EXPECT_TRUE(shape.match(path).hasMatch()) << path.toStdString();
        EXPECT_EQ(upload->params["contentType"], "image/png");
        EXPECT_EQ(upload->params["cacheControl"], "3600");
        // With upsert off, an upload is not meant to replace a file that already has this name.
        EXPECT_EQ(upload->params["upsert"], false);
        // The address returned has to be the public one for the very path that was uploaded.
        EXPECT_EQ(url, world.client->publicUrl(u"images"_s, path));
    }

    DevLogCapture log;
    // One failing storage request. The caller gets an empty result instead of an exception, and
    // the cause goes to the log.
    world.a.controls().failNext(1, BackendError(u"voll"_s), RequestMatch{RequestKind::Storage, u"images"_s});
    FeedbackService feedback(world.client, std::make_shared<FixedOffice>(world.officeA));
    EXPECT_EQ(backend_test::await(world.scheduler, feedback.uploadScreenshot(QByteArray("png"))), std::nullopt);
    EXPECT_TRUE(log.contains(u"❌ Failed to upload feedback screenshot: "_s));
}

namespace {

// A preference store that cannot be read (a damaged settings file).
class UnreadablePreferences final : public Preferences {
public:
    void remove(const QString&) override {}
    bool contains(const QString&) const override { return false; }
    void clear() override {}
    QStringList keys() const override { return {}; }

protected:
    // Only reading throws; the other calls do nothing or report an empty store. The error
    // therefore comes up when the consent service looks for the accepted version.
    std::optional<QVariant> read(const QString&) const override { throw std::runtime_error("settings unreadable"); }
    void write(const QString&, const QVariant&) override {}
};

} // namespace

TEST(PrivacyConsentService, AsksUntilTheCurrentVersionIsAcceptedAndWhenTheStoreCannotBeRead)
{
    auto preferences = std::make_shared<InMemoryPreferences>();
    PrivacyConsentService consent(preferences);
    EXPECT_TRUE(QCoro::waitFor(consent.needsOnboarding())) << "fresh device";
    QCoro::waitFor(consent.markAccepted());
    // What is stored is the accepted version itself, two dates joined by a bar, and not a plain
    // yes. That is what lets a later version ask again.
    EXPECT_EQ(preferences->getString(u"privacy_accepted_version"_s), u"2026-09-03|2026-06-23"_s);
    EXPECT_FALSE(QCoro::waitFor(consent.needsOnboarding()));
    preferences->setString(u"privacy_accepted_version"_s, u"2025-01-01|2025-01-01"_s);
    EXPECT_TRUE(QCoro::waitFor(consent.needsOnboarding())) << "an older version";
    QCoro::waitFor(consent.markAccepted());
    // Takes back the acceptance made just before, so the question is due again.
    QCoro::waitFor(consent.reset());
    EXPECT_TRUE(QCoro::waitFor(consent.needsOnboarding()));

    DevLogCapture log;
    PrivacyConsentService unreadable(std::make_shared<UnreadablePreferences>());
    // The read error stays inside the service: it is logged, and the answer is that onboarding is
    // needed.
    EXPECT_TRUE(QCoro::waitFor(unreadable.needsOnboarding())) << "consent is asked for, not assumed";
    EXPECT_TRUE(log.contains(u"⚠️ needsOnboarding fehlgeschlagen: "_s));
}

TEST(PublicConfigService, ReadsAMapOrAOneElementListAndNotifiesOnlyOnChange)
{
    ShellWorld world;
    PublicConfigService config(world.client);
    int notified = 0;
    // Kept for the whole test, so that the listener stays registered up to the last count.
    const Subscription listening = config.addListener([&notified] { ++notified; });

    backend_test::await(world.scheduler, config.refresh());
    EXPECT_EQ(notified, 0) << "all false, as before";
    world.a.controls().markTestPractice(world.officeA);
    backend_test::await(world.scheduler, config.refresh());
    // The second refresh reads the same values, so the count stays at 1.
    backend_test::await(world.scheduler, config.refresh());
    EXPECT_EQ(notified, 1);
    EXPECT_TRUE(config.isTestPractice());

    // From here the function answers with a list of one object instead of a map. Of the three
    // flags only hide_bank_connection changes: the practice was already a test practice, and the
    // text "true" does not count as true. That makes one more notification.
    world.a.registerDatabaseFunction(u"get_lumrik_public_config"_s, [](FunctionContext&, const Row&) {
        return Row::array({Row{{"hide_bank_connection", true}, {"hide_email_domain", "true"}, {"is_test_practice", true}}});
    });
    backend_test::await(world.scheduler, config.refresh());
    EXPECT_EQ(notified, 2);
    EXPECT_TRUE(config.hideBankConnection());
    EXPECT_FALSE(config.hideEmailDomain()) << "only the value true counts";

    DevLogCapture log;
    // A failed refresh keeps the last known values and notifies nobody, so the flag stays true and
    // the count stays at 2.
    world.a.controls().failNext(1, BackendError(u"offline"_s), RequestMatch{RequestKind::DatabaseFunction, {}});
    backend_test::await(world.scheduler, config.refresh());
    EXPECT_TRUE(log.contains(u"get_lumrik_public_config fehlgeschlagen: "_s));
    EXPECT_TRUE(config.hideBankConnection());
    EXPECT_EQ(notified, 2);
}

TEST(HelpTabRequest, AnswersOnlyForThePendingScreenUntilCleared)
{
    HelpTabRequest::request(u"office"_s, u"team"_s);
    const QStringList tabs{u"general"_s, u"team"_s};
    // The answer is the position in the list passed in, counted from zero: "team" is second, so 1.
    // Another screen, or a list without that tab, gives no index.
    EXPECT_EQ(HelpTabRequest::indexFor(u"office"_s, tabs), 1);
    EXPECT_EQ(HelpTabRequest::indexFor(u"patients"_s, tabs), std::nullopt);
    EXPECT_EQ(HelpTabRequest::indexFor(u"office"_s, QStringList{u"general"_s}), std::nullopt);
    // The request is static and would otherwise still be pending for whatever runs next in this
    // process.
    HelpTabRequest::clear();
    for (const char* screen : {"office", "patients"})
        EXPECT_EQ(HelpTabRequest::indexFor(QString::fromLatin1(screen), tabs), std::nullopt) << screen;
}

TEST(CaptureCurrentScreen, RendersTheRegisteredLayerAtOneAndAHalfAsPng)
{
    // The registered layer is static, so the test first makes sure that none is set.
    ScreenCaptureKey::setBoundary(nullptr);
    EXPECT_EQ(QCoro::waitFor(captureCurrentScreen()), std::nullopt) << "no layer registered";
    {
        // The layer is never shown; the capture renders it all the same. It is destroyed at the
        // end of this block while still registered, which sets up the last check.
        QWidget layer;
        layer.resize(200, 100);
        ScreenCaptureKey::setBoundary(&layer);
        const std::optional<QByteArray> png = QCoro::waitFor(captureCurrentScreen());
        ASSERT_TRUE(png);
        const QImage image = QImage::fromData(*png, "PNG");
        // 200 × 100 at a scale of 1.5 gives 300 × 150 pixels.
        EXPECT_EQ(image.size(), QSize(300, 150));
    }
    // The capture must notice that the widget has been destroyed and return nothing instead of
    // using the old pointer.
    EXPECT_EQ(QCoro::waitFor(captureCurrentScreen()), std::nullopt) << "the layer went";
}
