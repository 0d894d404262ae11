/*
 * Tests the version gate from the bottom up: the comparison of version strings, the service that
 * turns the app_version row into flags, the view model that opens the download page, and the
 * screen, banner and overlay that show the result. Control runs one way: the service reads the row
 * and emits changed(), and the widgets follow its flags. Time stands still until a test moves it,
 * so after a change the fake scheduler has to be flushed or advanced before the effect can be
 * seen. The widget tests near the end replace the real service with a ScriptedPolicy, whose flags
 * are set directly, and so need no backend.
 */
#include <memory>

#include <QApplication>

#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include "app/ui/office/main/force_update/force_update_app.h"
#include "app/ui/shared/views/buttons/buttons.h"
#include "app/ui/office/main/force_update/force_update_overlay.h"
#include "app/ui/office/main/force_update/force_update_service_impl.h"
#include "app/ui/office/main/force_update/force_update_view_model.h"
#include "app/ui/office/main/force_update/update_available_banner.h"
#include "app/ui/office/main/overlay_stack.h"
#include "app/utils/version_utils.h"
#include "platform/log/dev_log.h"
#include "tests/app/shell/fake_toast_service.h"
#include "tests/app/views/kit_support.h"
#include "tests/support/recording_platform.h"
#include "backend/local_backend.h"
#include "platform/async/outcome.h"
#include "platform/time/fake_scheduler.h"
#include "tests/app/backend/backend_world.h"
#include "tests/support/qt_printers.h"

using namespace Qt::StringLiterals;

// Runs each pair through the gate's rule and through the free functions, because the two disagree
// for some input. A fourth part counts only for compareVersions(), and only there is the "+"
// suffix cut off. Missing parts count as 0 in both, so "1.2" equals "1.2.0+15".
TEST(VersionRules, ServiceRuleAndVersionUtilitiesCompareByParts)
{
    struct Case {
        const char* a;
        const char* b;
        bool serviceLower;  // the gate's rule: three parts, suffix not cut
        int compared;       // sign of compareVersions
    };
    const Case cases[] = {
        {"1.9.0", "1.10.0", true, -1},     {"2.4.1", "2.4.1", false, 0},   {"2.4.1", "2.4.1.5", false, -1},
        // The gate keeps the suffix: "50+12" is no number and counts as 0.
        {"1.2", "1.2.0+15", false, 0},     {"1.0.50+12", "1.0.49", true, 1}, {"1.0.49", "1.0.50+12", false, -1},
        {"1.0.x", "1.0.0", false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.a) + " vs " + c.b);
        const QString a = QString::fromLatin1(c.a);
        const QString b = QString::fromLatin1(c.b);
        EXPECT_EQ(ForceUpdateServiceImpl::isVersionLower(a, b), c.serviceLower);
        const int compared = compareVersions(a, b);
        // Reduces the result to its sign, so compareVersions() may return any magnitude: 3 becomes
        // 1 - 0 = 1, and -3 becomes 0 - 1 = -1.
        EXPECT_EQ((compared > 0) - (compared < 0), c.compared);
        // The free isVersionLower() has to agree with compareVersions(), not with the gate: it
        // calls 1.0.49 lower than 1.0.50+12, while the gate, which reads "50+12" as 0, does not.
        EXPECT_EQ(isVersionLower(a, b), c.compared < 0);
    }
}

// Parts compare as numbers, so 1.9.0 is below 1.10.0 although "9" sorts after "1" as text. A
// missing part is 0, which puts 2.4 below 2.4.1, and blanks around a part are ignored: " 1 . 2 "
// reads as 1.2.
TEST(ForceUpdateService, ComparesTheFirstThreeVersionPartsAsNumbers)
{
    struct Case {
        const char* installed;
        const char* target;
        bool lower;
    };
    const Case cases[] = {
        {"1.9.0", "1.10.0", true},  {"2.4.1", "2.4.1", false}, {"2.4.1", "2.4.1.5", false},
        {"2.4", "2.4.1", true},     {"2.4.1", "2.4", false},   {"2.4.1+7", "2.4.1", true}, // "1+7" counts as 0
        {"3.0.0", "2.99.99", false}, {" 1 . 2 ", "1.3", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.installed) + " vs " + c.target);
        EXPECT_EQ(ForceUpdateServiceImpl::isVersionLower(QString::fromLatin1(c.installed), QString::fromLatin1(c.target)),
                  c.lower);
    }
}

TEST(ForceUpdateService, ReadsTheMacosPolicyRowAndKeepsTheFlagsWithoutOne)
{
    FakeClock clock;
    FakeScheduler scheduler(clock);
    auto backend = std::make_shared<LocalBackend>(backend_test::optionsFor(clock, scheduler));
    std::unique_ptr<LocalBackend> service = backend->newServiceClient();
    ForceUpdateServiceImpl gate(backend, u"2.4.1"_s);
    QSignalSpy changed(&gate, &ForceUpdateService::changed);
    // waitFor() returns only when the check has finished, so the flags can be read on the next
    // line.
    const auto check = [&gate] { QCoro::waitFor(outcomeOf(gate.check())).take(); };

    // A minimum of 9.0.0 would lock out the installed 2.4.1 if the gate ignored the platform
    // column. The flags that stay false below show that it filters.
    QCoro::waitFor(service->from(u"app_version"_s)
                       .insert(Row{{"platform", "windows"}, {"min_version", "9.0.0"}})
                       .execute());
    check();
    EXPECT_EQ(changed.count(), 0) << "no row for this platform";
    EXPECT_FALSE(gate.updateRequired());

    QCoro::waitFor(service->from(u"app_version"_s)
                       .insert(Row{{"platform", "macos"}, {"min_version", "2.4.1"}, {"latest_version", " 2.5.0 "}})
                       .execute());
    check();
    EXPECT_EQ(changed.count(), 1);
    // The minimum equals the installed 2.4.1, and equal is not lower, so nothing is forced. The
    // latest version 2.5.0 is higher, so an update is on offer; its blanks are trimmed before it
    // is handed out.
    EXPECT_FALSE(gate.updateRequired());
    EXPECT_TRUE(gate.updateAvailable());
    EXPECT_EQ(gate.latestVersion(), u"2.5.0"_s);
    EXPECT_EQ(gate.message(), std::nullopt);

    // A row that is present but holds null or an empty string does change the flags: the update
    // offered in the step before is withdrawn.
    QCoro::waitFor(service->from(u"app_version"_s)
                       .update(Row{{"min_version", nullptr}, {"latest_version", ""}, {"message", "Bitte aktualisieren"}})
                       .eq(u"platform"_s, "macos")
                       .execute());
    check();
    EXPECT_FALSE(gate.updateRequired());
    EXPECT_FALSE(gate.updateAvailable()) << "an empty latest version";
    EXPECT_EQ(gate.message(), u"Bitte aktualisieren"_s);
}

TEST(ForceUpdateApp, ShowsTheTrimmedMessageOrTheStandardText)
{
    EXPECT_EQ(ForceUpdateApp(u"  Bitte jetzt aktualisieren.  "_s, u"https://x"_s).bodyText(), u"Bitte jetzt aktualisieren."_s);
    EXPECT_EQ(ForceUpdateApp(u"   "_s, u"https://x"_s).bodyText(), ForceUpdateApp::kDefaultMessage);
    EXPECT_EQ(ForceUpdateApp(std::nullopt, u"https://x"_s).bodyText(), ForceUpdateApp::kDefaultMessage);
}

namespace {

// The policy row of this platform in an embedded backend, changed through the backend's own client.
struct PolicyWorld {
    // The order of these members matters: the scheduler is built on the clock, the backend on
    // both, and the second client on the backend.
    FakeClock clock;
    FakeScheduler scheduler{clock};
    std::shared_ptr<LocalBackend> backend = std::make_shared<LocalBackend>(backend_test::optionsFor(clock, scheduler));
    std::unique_ptr<LocalBackend> service = backend->newServiceClient();

    // The starting row is written before a test can create its gate, so no realtime channel sees
    // it. Against it, version 2.4.1 has nothing to do, while 2.4.0 has an optional update.
    PolicyWorld() { write(Row{{"platform", "macos"}, {"min_version", "2.0.0"}, {"latest_version", "2.4.1"}}, true); }

    // Returns only after the request, the queued Qt events and the scheduler's due work have run.
    // A check set off by the change is therefore done, and callers look at the overlay or the read
    // count on the next line.
    void write(Row row, bool insert = false)
    {
        if (insert)
            backend_test::await(scheduler, service->from(u"app_version"_s).insert(std::move(row)).execute());
        else
            backend_test::await(scheduler,
                                service->from(u"app_version"_s).update(std::move(row)).eq(u"platform"_s, "macos").execute());
        lumrik::test::drainEvents();
        scheduler.flush();
    }

    std::size_t policyReads() const
    {
        // Each matching log entry adds true as 1. Only selects on the policy table count, so the
        // writes of the test itself don't distort the number.
        std::size_t reads = 0;
        for (const LoggedRequest& request : backend->controls().requests())
            reads += request.target == u"app_version" && request.operation == u"select";
        return reads;
    }
};

} // namespace

TEST(ForceUpdateService, ARaisedMinimumOverRealtimeCoversTheRunningApplicationUntilLowered)
{
    PolicyWorld world;
    auto gate = std::make_shared<ForceUpdateServiceImpl>(world.backend, u"2.4.1"_s);
    RecordingUrlLauncher urls;
    auto* overlay = new ForceUpdateOverlay(new QWidget, gate, u"https://lumrik.example/download"_s,
                                           {.urls = &urls, .scheduler = &world.scheduler,
                                            .toasts = std::make_shared<FakeToastService>()});
    overlay->resize(800, 600);
    gate->startWatching();
    // Started twice to show that the second call is ignored.
    gate->startWatching();
    world.scheduler.flush();
    EXPECT_EQ(overlay->screen(), nullptr);

    // The installed 2.4.1 is now below the minimum 2.5.0, so the screen has to appear without any
    // call to check() from the test.
    world.write(Row{{"min_version", "2.5.0"}, {"message", "Bitte aktualisieren."}});
    ASSERT_NE(overlay->screen(), nullptr);
    EXPECT_EQ(overlay->screen()->bodyText(), u"Bitte aktualisieren."_s);
    EXPECT_EQ(overlay->screen()->geometry(), overlay->rect());
    // The log still holds everything since the world was built, so a total of 1 also shows that
    // startWatching() reads nothing by itself. The current policy is fetched by check() or by a
    // change.
    EXPECT_EQ(world.policyReads(), 1u) << "two starts, one channel: one check per change";

    // 2.4.0 is below the installed 2.4.1 again, and the screen is removed rather than hidden:
    // screen() returns null.
    world.write(Row{{"min_version", "2.4.0"}});
    EXPECT_EQ(overlay->screen(), nullptr);

    gate->stopWatching();
    // The flush lets the end of the subscription take effect before the log is emptied, so a read
    // counted below could come only from the next write.
    world.scheduler.flush();
    world.backend->controls().clearRequests();
    world.write(Row{{"min_version", "9.0.0"}});
    EXPECT_EQ(world.policyReads(), 0u) << "no channel after stopWatching";
    EXPECT_FALSE(gate->updateRequired());
    // The overlay was given no parent, so the test has to delete it. At this point the URL
    // launcher and the scheduler, which it received as plain pointers, still exist.
    delete overlay;
}

TEST(ForceUpdateService, AFailingCheckOnAChangeIsLoggedAndKeepsTheFlags)
{
    PolicyWorld world;
    // Version 2.4.0 lies above the minimum 2.0.0 and below the latest 2.4.1, so the first check
    // turns on only updateAvailable(). The failing check then has a true flag it could lose.
    ForceUpdateServiceImpl gate(world.backend, u"2.4.0"_s);
    backend_test::await(world.scheduler, gate.check());
    ASSERT_TRUE(gate.updateAvailable());
    gate.startWatching();
    world.scheduler.flush();

    DevLogCapture log;
    // Written without PolicyWorld::write(), which would drain the events and run the triggered
    // check before the failure is armed.
    backend_test::await(world.scheduler, world.service->from(u"app_version"_s)
                                             .update(Row{{"min_version", "3.0.0"}})
                                             .eq(u"platform"_s, "macos")
                                             .execute());
    // Armed only after the update has finished. The update is a table request on app_version too
    // and would otherwise use up the single failure.
    world.backend->controls().failNext(1, BackendError(u"offline"_s), RequestMatch{RequestKind::Table, u"app_version"_s});
    lumrik::test::drainEvents();
    world.scheduler.flush();
    EXPECT_TRUE(log.contains(u"app_version-Realtime-Check fehlgeschlagen: "_s)) << log.lines().join(u'\n').toStdString();
    // A successful check would have forced the update, as 2.4.0 is below 3.0.0. The flag that
    // stays false shows that nothing of the new row was applied.
    EXPECT_FALSE(gate.updateRequired());
    EXPECT_TRUE(gate.updateAvailable());
}

TEST(ForceUpdateViewModel, OpensTheBrowserOnceAndAllowsARetryAfterThirtySeconds)
{
    FakeClock clock;
    FakeScheduler scheduler(clock);
    RecordingUrlLauncher urls;
    ForceUpdateViewModel model(urls, scheduler, std::make_shared<FakeToastService>());
    const QUrl page(u"https://lumrik.example/download"_s);

    model.openDownload(page);
    // A second call during the waiting time is ignored, so only one page opens.
    model.openDownload(page);
    EXPECT_EQ(urls.opened.size(), 1u);
    EXPECT_TRUE(model.state().downloadStarted);
    EXPECT_FALSE(model.state().retryAllowed);

    // 29 seconds are too few and the thirtieth is enough, which pins the limit to exactly 30.
    scheduler.advance(std::chrono::seconds(29));
    EXPECT_FALSE(model.state().retryAllowed);
    scheduler.advance(std::chrono::seconds(1));
    EXPECT_TRUE(model.state().retryAllowed);

    // The launcher now reports failure but still records the attempt, so the count below rises to
    // 2.
    urls.succeeds = false;
    DevLogCapture log;
    model.openDownload(page);
    EXPECT_EQ(urls.opened.size(), 2u);
    EXPECT_TRUE(log.contains(u"Could not launch update URL"_s));
    // A retry starts a new waiting time of its own: the permission is withdrawn until another 30
    // seconds have passed.
    EXPECT_FALSE(model.state().retryAllowed);
    scheduler.advance(std::chrono::seconds(30));
    EXPECT_TRUE(model.state().retryAllowed) << "a failed launch still allows the retry";
}

TEST(ForceUpdateScreen, ShowsTheRetryButtonOnlyAfterThirtySeconds)
{
    FakeClock clock;
    FakeScheduler scheduler(clock);
    RecordingUrlLauncher urls;
    ForceUpdateScreen screen(u"  "_s, u"https://lumrik.example/download"_s,
                             {.urls = &urls, .scheduler = &scheduler, .toasts = std::make_shared<FakeToastService>()});
    screen.resize(600, 500);
    // A child widget counts as visible only once its window is shown, so the button checks below
    // need this call.
    screen.show();
    EXPECT_EQ(screen.bodyText(), ForceUpdateScreen::kDefaultMessage);
    EXPECT_TRUE(screen.updateButton()->isVisible());
    EXPECT_FALSE(screen.retryButton()->isVisible());

    // Calls the view model instead of clicking, which shows that the buttons follow its state.
    // During the wait neither button is visible.
    screen.viewModel().openDownload(QUrl(screen.downloadPage()));
    EXPECT_FALSE(screen.updateButton()->isVisible());
    EXPECT_FALSE(screen.retryButton()->isVisible());
    scheduler.advance(std::chrono::seconds(30));
    EXPECT_TRUE(screen.retryButton()->isVisible());
    ASSERT_EQ(urls.opened.size(), 1u);
    EXPECT_EQ(urls.opened.front().first, QUrl(u"https://lumrik.example/download"_s));
}

namespace {

// A policy the test sets by hand.
class ScriptedPolicy final : public ForceUpdateService {
public:
    bool required = false;
    bool available = false;
    std::optional<QString> latest;

    bool updateRequired() const override { return required; }
    bool updateAvailable() const override { return available; }
    std::optional<QString> latestVersion() const override { return latest; }
    std::optional<QString> message() const override { return std::nullopt; }
    // Reads nothing: it only announces the flags as they are.
    QCoro::Task<void> check() override
    {
        emit changed();
        co_return;
    }
    void startWatching() override {}
    void stopWatching() override {}

    // All three values are stored before the signal goes out, because directly connected listeners
    // read them while it is being emitted. The signal is sent even if nothing changed.
    void set(bool isRequired, bool isAvailable, std::optional<QString> version)
    {
        required = isRequired;
        available = isAvailable;
        latest = std::move(version);
        emit changed();
    }
};

} // namespace

TEST(UpdateAvailableBanner, ShowsOnlyForAnAvailableUpdateThatIsNotRequired)
{
    FakeClock clock;
    FakeScheduler scheduler(clock);
    RecordingUrlLauncher urls;
    auto policy = std::make_shared<ScriptedPolicy>();
    // Declared after the policy, launcher and scheduler, so it is destroyed before them and takes
    // its child, the banner, along while they still exist.
    QWidget scaffold;
    auto* banner = new UpdateAvailableBanner(policy, u"https://lumrik.example/download"_s, urls, scheduler, &scaffold);
    // The scaffold is never shown, so isVisible() would be false in any case. isHidden() reports
    // the banner's own state.
    EXPECT_TRUE(banner->isHidden());

    policy->set(false, true, u"2.5.0"_s);
    EXPECT_FALSE(banner->isHidden());
    EXPECT_EQ(banner->text(), u"Neue Version 2.5.0 verfügbar – jetzt herunterladen"_s);
    policy->set(false, true, std::nullopt);
    EXPECT_EQ(banner->text(), u"Neue Version verfügbar – jetzt herunterladen"_s);
    // Both flags are set, and the required one wins.
    policy->set(true, true, u"2.5.0"_s);
    EXPECT_TRUE(banner->isHidden()) << "the forced-update screen takes over";
    EXPECT_FALSE(banner->isTappable());

    // A banner without a policy is allowed and stays off.
    EXPECT_FALSE(UpdateAvailableBanner(nullptr, u"x"_s, urls, scheduler).isShown());
}

TEST(UpdateAvailableBanner, TakesNoClickWhileTheDownloadRunsAndAgainAfterThirtySeconds)
{
    FakeClock clock;
    FakeScheduler scheduler(clock);
    RecordingUrlLauncher urls;
    auto policy = std::make_shared<ScriptedPolicy>();
    // Set before the banner exists, so its signal reaches nobody: the banner has to read the flags
    // when it is built.
    policy->set(false, true, u"2.5.0"_s);
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* banner = new UpdateAvailableBanner(policy, u"https://lumrik.example/download"_s, urls, scheduler);
    layout->addWidget(banner);
    window.resize(600, 100);
    window.show();
    // Lets the window be shown and laid out, so the banner has its place and size before it is
    // clicked.
    QApplication::processEvents();

    const auto click = [banner] {
        lumrik::test::clickAt(banner);
        lumrik::test::drainEvents();
    };
    click();
    click();
    EXPECT_EQ(urls.opened.size(), 1u);
    EXPECT_TRUE(banner->isDownloading());
    EXPECT_FALSE(banner->isTappable());
    EXPECT_EQ(banner->text(), UpdateAvailableBanner::kDownloading);

    scheduler.advance(std::chrono::seconds(30));
    EXPECT_TRUE(banner->isTappable());
    click();
    EXPECT_EQ(urls.opened.size(), 2u);
}

TEST(ForceUpdateOverlay, WithoutAChildIsALayerThatCoversTheApplicationOnlyWhileRequired)
{
    auto policy = std::make_shared<ScriptedPolicy>();
    OverlayStack layers;
    layers.resize(800, 600);
    auto* overlay = new ForceUpdateOverlay(nullptr, policy, u"https://lumrik.example/download"_s);
    EXPECT_FALSE(overlay->isVisible()) << "never a window of its own before it is placed";
    layers.setLayer(OverlayStack::Place::page, new QWidget);
    layers.setLayer(OverlayStack::Place::forceUpdate, overlay);
    layers.show();
    // The overlay already lies in the stack, but as long as no update is required it does not
    // count as a cover.
    EXPECT_EQ(layers.topmostCover(), nullptr);

    policy->set(true, true, u"3.0.0"_s);
    EXPECT_EQ(layers.topmostCover(), overlay);
    ASSERT_NE(overlay->screen(), nullptr);
    // The overlay fills the whole stack, here 800 by 600, and not just the space its text needs.
    EXPECT_EQ(overlay->geometry(), layers.rect());

    policy->set(false, false, std::nullopt);
    EXPECT_EQ(layers.topmostCover(), nullptr);
    EXPECT_EQ(overlay->screen(), nullptr);
}
