// The start-up as the program runs it: real services, a real encrypted database in a temporary folder, the
// embedded backend in memory, all on the fake clock. Only what the platform decides (crash reporting's
// start, connectivity) and, for the double failure, the service registration are scripted.

#include <chrono>
#include <map>
#include <memory>
#include <optional>

#include <QFile>
#include <QFileInfo>
#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "app/data/di/service_locator.h"
#include "app/ui/office/main/app_root.h"
#include "app/ui/office/main/app_services.h"
#include "app/ui/office/main/app_start.h"
#include "app/ui/office/main/force_update/force_update_app.h"
#include "app/ui/office/main/practice_app.h"
#include "app/ui/office/navigation/app_router.h"
#include "app/ui/shared/main/app_rebirth.h"
#include "app/ui/shared/views/errors/boot_error_app.h"
#include "app/utils/client_labels.h"
#include "backend/local_backend.h"
#include "platform/channels/binary_messenger.h"
#include "platform/channels/method_channel.h"
#include "platform/errors/errors.h"
#include "platform/log/dev_log.h"
#include "platform/time/fake_scheduler.h"
#include "tests/app/backend/backend_world.h"
#include "tests/app/crypto/key_config_guard.h"
#include "tests/support/answers.h"
#include "tests/support/event_loop.h"
#include "tests/support/fake_time.h"
#include "tests/support/qt_printers.h"

// From app/data/database/database_file.h, which cannot be included beside the embedded backend's headers
// (both define a global SqlValue).
namespace database_file_testing {
void clearResetFlag();
}

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using lumrik::test::answer;
using lumrik::test::drainEvents;

namespace {

const QString kSplashChannel = u"de.lumrik/macos_splash"_s;
const QString kDatabaseFile = u"app_database.db"_s;

QCoro::Task<void> runAtOnce(AppStartOptions::AppRunner runner)
{
    co_await runner();
}

// Crash reporting that takes `wait` to start and then runs the app, as a slow network would make it.
QCoro::Task<void> startAfter(FakeScheduler* scheduler, std::chrono::milliseconds wait, AppStartOptions::AppRunner runner)
{
    co_await scheduler->delay(wait);
    co_await runner();
}

QCoro::Task<void> failToStart(AppStartOptions::AppRunner)
{
    throw StateError(u"DSN ungültig"_s);
    co_return;
}

QCoro::Task<void> failWith(QString message)
{
    throw StateError(message);
    co_return;
}

QCoro::Task<void> countAndRegister(int* calls, AppEnvironment environment)
{
    ++*calls;
    co_await initServiceLocator(std::move(environment));
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write(bytes);
}

QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

const QStringList kCompanions{QString(), u"-wal"_s, u"-shm"_s, u"-journal"_s};

// One program start: the embedded backend, an empty data folder, a shown root and the runner's splash
// channel, which counts the "dismiss" calls.
struct StartWorld {
    QTemporaryDir dir;
    FakeClock clock;
    FakeScheduler scheduler{clock};
    lumrik::test::KeyConfigGuard keys{lumrik::test::kTestMasterKey};
    std::shared_ptr<LocalBackend> backend = std::make_shared<LocalBackend>(backend_test::optionsFor(clock, scheduler));
    std::unique_ptr<LocalBackend> service = backend->newServiceClient();
    BinaryMessenger messenger;
    MethodChannel splash{messenger, kSplashChannel};
    int dismissCalls = 0;
    DevLogCapture log;
    bool offline = false;
    AppStartOptions options;
    AppRoot root;
    AppStart* start = nullptr;

    StartWorld()
    {
        getIt().reset();
        splash.setMethodCallHandler([this](const MethodCall& call, MethodResult result) {
            if (call.method == u"dismiss"_s)
                ++dismissCalls;
            result.success();
        });
        options.environment = AppEnvironment::inDirectory(dir.path());
        options.environment.backend = backend;
        options.environment.clock = &clock;
        options.environment.scheduler = &scheduler;
        options.environment.installedVersion = u"1.9.0"_s;
        options.downloadPage = u"https://www.lumrik.de/download"_s;
        options.startCrashReporting = runAtOnce;
        options.isOffline = [this] { return answer(offline); };
        root.resize(800, 600);
        root.show();
    }
    ~StartWorld()
    {
        delete start;
        getIt().reset();
        database_file_testing::clearResetFlag();
        scheduler.advance(24h); // lets delayed work (backend answers, crash reporting) end
    }

    AppStart& make()
    {
        start = new AppStart(options, messenger, root);
        return *start;
    }

    // Runs `task` on virtual time, at most `limit` of it, and the events it leaves queued.
    void run(QCoro::Task<void> task, std::chrono::milliseconds limit = 30s)
    {
        lumrik::test::runOnFakeTime(scheduler, std::move(task), limit);
        drainEvents();
    }

    int requestsTo(const QString& table) const
    {
        int count = 0;
        for (const LoggedRequest& request : backend->controls().requests())
            count += request.kind == RequestKind::Table && request.target == table && request.operation == u"select"_s;
        return count;
    }

    PracticeApp* practiceApp() const
    {
        auto* rebirth = qobject_cast<AppRebirth*>(root.app());
        return rebirth ? qobject_cast<PracticeApp*>(rebirth->child()) : nullptr;
    }

    QString databasePath() const { return QDir(options.environment.databasesDirectory).filePath(kDatabaseFile); }

    AuthUser signInWithPractice(bool member)
    {
        const AuthUser user = backend->createUser(u"anna@praxis-a.de"_s, u"Sehr-Geheim-2024"_s);
        if (member) {
            const Row office = awaitBackend(service->from(u"office"_s).insert(Row{{"name", "Praxis A"}}).single());
            awaitBackend(service->from(u"user_profile"_s)
                             .insert(backend_test::BackendWorld::profile(user, office["id"].get<qint64>()))
                             .single());
        }
        awaitBackend(backend->signInWithPassword(u"anna@praxis-a.de"_s, u"Sehr-Geheim-2024"_s));
        drainEvents();
        return user;
    }

    template<class T>
    T awaitBackend(QCoro::Task<T> task)
    {
        return lumrik::test::runOnFakeTime(scheduler, std::move(task));
    }
};

} // namespace

TEST(AppStart, AFreshStartShowsTheLoginPageAndHandsTheSplashOver)
{
    StartWorld world;
    world.run(world.make().main());

    PracticeApp* app = world.practiceApp();
    ASSERT_NE(app, nullptr);
    EXPECT_EQ(app->router().stackNames(), QStringList{u"LoginRoute"_s}) << "no session: the guard redirects";
    EXPECT_EQ(world.root.window()->minimumSize(), QSize(400, 600));
    EXPECT_TRUE(getIt().registeredTypeNames().contains(u"AppDatabase"_s));
    EXPECT_TRUE(QFileInfo::exists(world.databasePath()));
    EXPECT_TRUE(world.log.contains(u"🔒 No existing session on startup – staying on login screen"_s));

    EXPECT_TRUE(lumrik::test::runUntil([&] { return world.dismissCalls == 1; }));
}

TEST(AppStart, ASessionFoundAtStartLeadsToTheCalendarOrWithoutPracticeToTheNoPracticePage)
{
    for (const bool member : {true, false}) {
        SCOPED_TRACE(member ? "member of a practice" : "no practice");
        StartWorld world;
        const AuthUser user = world.signInWithPractice(member);
        world.run(world.make().main());

        PracticeApp* app = world.practiceApp();
        ASSERT_NE(app, nullptr);
        if (member) {
            EXPECT_EQ(app->router().stackNames(), QStringList{u"MainScaffold"_s});
            EXPECT_EQ(app->router().activeTab(), u"CalendarRoute"_s);

            // Usage events need a signed-in user on the embedded backend.
            std::map<std::string, Row> events;
            for (const Row& row : world.awaitBackend(world.service->from(u"tracking_event"_s).select().list()))
                events[rowString(row["event"]).toStdString() + "/" + textForm(row["properties"]).toStdString()] = row;
            EXPECT_EQ(events.size(), 3u);
            EXPECT_TRUE(events.contains("screen_opened/{screen: MainScaffold}"));
            EXPECT_TRUE(events.contains("screen_opened/{screen: CalendarRoute}"));
            ASSERT_TRUE(events.contains("app_opened/{}"));
            const Row& opened = events["app_opened/{}"];
            EXPECT_EQ(opened["platform"], client_labels::platform().toStdString());
            EXPECT_EQ(opened["app_version"], "1.9.0");
            EXPECT_EQ(opened["app_role"], "praxis");
        } else {
            EXPECT_EQ(app->router().stackNames(), QStringList{u"NoOfficeRoute"_s});
        }
        EXPECT_TRUE(world.log.contains(u"🔐 Existing session found on startup: "_s + user.id));
    }
}

TEST(AppStart, StartAppOnceRunsTheStartUpOnlyOnceHoweverOftenAndWhoeverCallsIt)
{
    StartWorld world;
    int registrations = 0;
    world.options.initServiceLocator = [&registrations](AppEnvironment environment) {
        return countAndRegister(&registrations, std::move(environment));
    };
    AppStart& start = world.make();
    QCoro::Task<void> first = start.startAppOnce();
    QCoro::Task<void> second = start.startAppOnce();
    world.run(std::move(second));
    world.run(std::move(first));
    world.run(start.main());

    EXPECT_EQ(registrations, 1);
    EXPECT_EQ(world.requestsTo(u"app_version"_s), 1);
    EXPECT_NE(world.practiceApp(), nullptr);
}

TEST(AppStart, CrashReportingThatDoesNotStartKeepsTheApplicationWaitingThreeSecondsAtMost)
{
    StartWorld world;
    world.options.startCrashReporting = [&world](AppStartOptions::AppRunner runner) {
        return startAfter(&world.scheduler, 60s, std::move(runner));
    };
    QCoro::Task<void> started = world.make().main();

    drainEvents();
    world.scheduler.advance(2999ms);
    drainEvents();
    EXPECT_EQ(world.root.app(), nullptr);
    EXPECT_EQ(world.requestsTo(u"app_version"_s), 0);

    world.scheduler.advance(1ms);
    world.run(std::move(started));
    EXPECT_NE(world.practiceApp(), nullptr);

    // Crash reporting comes up at last and runs its app runner: nothing starts a second time.
    world.scheduler.advance(60s);
    drainEvents();
    EXPECT_EQ(world.requestsTo(u"app_version"_s), 1);
    EXPECT_NE(world.practiceApp(), nullptr);
}

TEST(AppStart, CrashReportingThatFailsToStartIsLoggedAndTheApplicationStartsAtOnce)
{
    StartWorld world;
    world.options.startCrashReporting = failToStart;
    QCoro::Task<void> started = world.make().main();
    drainEvents();

    EXPECT_TRUE(world.log.contains(u"Sentry-Init fehlgeschlagen, starte App ohne Sentry: DSN ungültig"_s));
    world.run(std::move(started), 0ms);
    EXPECT_NE(world.practiceApp(), nullptr);
}

TEST(AppStart, AnOfflineStartSkipsTheVersionCheck)
{
    StartWorld world;
    world.offline = true;
    world.run(world.make().main());

    EXPECT_TRUE(world.log.contains(u"📴 Versions-Check beim Start übersprungen (offline)."_s));
    EXPECT_EQ(world.requestsTo(u"app_version"_s), 0);
    EXPECT_NE(world.practiceApp(), nullptr);
}

TEST(AppStart, AVersionCheckThatHangsIsGivenUpAfterFiveSeconds)
{
    StartWorld world;
    world.backend->controls().setAnswerDelay(std::chrono::hours(1));
    QCoro::Task<void> started = world.make().main();
    drainEvents();
    world.scheduler.advance(4900ms);
    drainEvents();
    EXPECT_EQ(world.root.app(), nullptr);

    world.scheduler.advance(100ms);
    world.run(std::move(started), 0ms);
    EXPECT_TRUE(world.log.contains(u"Versions-Check beim Start fehlgeschlagen: "_s));
    EXPECT_NE(world.practiceApp(), nullptr);
    world.backend->controls().setAnswerDelay(0ms);
}

TEST(AppStart, AnInstalledVersionBelowTheMinimumRunsTheForcedUpdateInstead)
{
    StartWorld world;
    world.awaitBackend(world.service->from(u"app_version"_s)
                           .insert(Row{{"platform", "macos"},
                                       {"min_version", " 1.10.0 "},
                                       {"latest_version", "1.10.2"},
                                       {"message", "Bitte aktualisiere auf 1.10."}})
                           .single());
    world.run(world.make().main());

    auto* forced = qobject_cast<ForceUpdateApp*>(world.root.app());
    ASSERT_NE(forced, nullptr);
    EXPECT_EQ(forced->bodyText(), u"Bitte aktualisiere auf 1.10."_s);
    EXPECT_EQ(forced->downloadPage(), u"https://www.lumrik.de/download"_s);
    EXPECT_TRUE(getIt().registeredTypeNames().isEmpty()) << "no services are registered";
    EXPECT_FALSE(QFileInfo::exists(world.databasePath()));
    EXPECT_TRUE(lumrik::test::runUntil([&] { return world.dismissCalls == 1; }));
}

TEST(AppStart, ADamagedDatabaseIsDeletedAtBothLocationsAndTheSecondRegistrationSucceeds)
{
    StartWorld world;
    const QByteArray garbage = "das ist keine Datenbank, nur ein kaputter Rest";
    for (const QString& suffix : kCompanions) {
        writeFile(world.databasePath() + suffix, garbage);
        writeFile(world.options.environment.legacyDatabasePath + suffix, garbage);
    }
    world.run(world.make().main());

    ASSERT_NE(world.practiceApp(), nullptr);
    const QStringList lines = world.log.lines();
    const auto failed = std::find_if(lines.begin(), lines.end(),
                                     [](const QString& l) { return l.startsWith(u"❌ initServiceLocator fehlgeschlagen: "_s); });
    const auto reset = lines.indexOf(u"🧹 Lokale Datenbank zurueckgesetzt — zweiter Startversuch."_s);
    ASSERT_NE(failed, lines.end());
    EXPECT_GT(reset, failed - lines.begin());
    for (const QString& suffix : kCompanions) {
        SCOPED_TRACE(suffix.toStdString());
        EXPECT_FALSE(QFileInfo::exists(world.options.environment.legacyDatabasePath + suffix)) << "not adopted again";
        EXPECT_NE(readFile(world.databasePath() + suffix), garbage);
    }
    EXPECT_TRUE(QFileInfo::exists(world.databasePath())) << "a new, empty database";
    EXPECT_TRUE(getIt().registeredTypeNames().contains(u"AppDatabase"_s));
}

TEST(AppStart, AServiceRegistrationFailingTwiceShowsTheBootErrorWithTheFirstError)
{
    StartWorld world;
    int calls = 0;
    world.options.initServiceLocator = [&calls](AppEnvironment) {
        return failWith(++calls == 1 ? u"Datenbank beschädigt"_s : u"Schlüsselbund gesperrt"_s);
    };
    world.run(world.make().main());

    auto* bootError = qobject_cast<BootErrorApp*>(world.root.app());
    ASSERT_NE(bootError, nullptr);
    EXPECT_EQ(bootError->message(), u"Datenbank beschädigt"_s);
    EXPECT_EQ(calls, 2);
    EXPECT_TRUE(world.log.contains(u"❌ initServiceLocator fehlgeschlagen: Datenbank beschädigt"_s));
    EXPECT_TRUE(world.log.contains(u"❌ Datenbank-Reset fehlgeschlagen: Schlüsselbund gesperrt"_s));
    EXPECT_TRUE(lumrik::test::runUntil([&] { return world.dismissCalls == 1; }));
}
