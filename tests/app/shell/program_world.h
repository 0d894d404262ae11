#pragma once

// The whole program on virtual time: a fresh data folder, the embedded backend and the start-up as the
// runner makes it, in one window; and what a user does in it: click a button, type into a field, look at
// the window (a picture in tests/screenshots/ of the build). The includes here are the ones every program
// test needs.

#include <chrono>
#include <memory>

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QSize>
#include <QTemporaryDir>
#include <QTest>
#include <QToolTip>
#include <QTranslator>
#include <gtest/gtest.h>

#include "app/app_entry.h"
#include "app/data/di/service_locator.h"
#include "app/data/services/privacy/privacy_consent_service.h"
#include "app/ui/office/main/app_root.h"
#include "app/ui/office/main/app_services.h"
#include "app/ui/office/main/app_start.h"
#include "app/ui/office/main/main_scaffold.h"
#include "app/ui/office/main/main_scaffold_body.h"
#include "app/ui/office/main/page_animation_switcher.h"
#include "app/ui/office/main/practice_navigation.h"
#include "app/ui/office/main/practice_app.h"
#include "app/ui/office/navigation/app_router.h"
#include "app/ui/shared/main/app_rebirth.h"
#include "app/ui/shared/views/buttons/kit_button.h"
#include "app/ui/shared/views/controls/wheel_guard.h"
#include "backend/local_backend.h"
#include "platform/channels/binary_messenger.h"
#include "platform/time/fake_scheduler.h"
#include "tests/app/backend/backend_world.h"
#include "tests/app/crypto/key_config_guard.h"
#include "tests/app/views/kit_support.h"
#include "tests/support/answers.h"
#include "tests/support/event_loop.h"
#include "tests/support/fake_time.h"
#include "tests/support/qt_printers.h"
#include "tests/support/ui_audit.h"

namespace database_file_testing {
void clearResetFlag();
}

namespace lumrik::test {

// Where the program tests leave their pictures: "screenshots" beside the test binary.
inline QString programScreenshotPath(const QString& name)
{
    const QString dir = QCoreApplication::applicationDirPath() + QStringLiteral("/screenshots");
    QDir().mkpath(dir);
    return dir + u'/' + name;
}

struct ProgramWorld {
    // Crash reporting is not started; the program runs at once (the runner lives in this frame).
    static QCoro::Task<void> runAtOnce(AppStartOptions::AppRunner runner) { co_await runner(); }

    // The program's look and language as the entry installs them (palette, font, German Qt texts, wheel
    // guard), for the world's lifetime: the pictures show what a user sees, and later tests in the same
    // executable start from Qt's defaults again.
    struct AppLook {
        QPalette palette = QApplication::palette();
        QPalette toolTips = QToolTip::palette();
        QFont font = QApplication::font();
        QLocale locale;
        bool hadTranslation = qApp->findChild<QTranslator*>(QStringLiteral("qtTranslation"), Qt::FindDirectChildrenOnly);
        bool hadWheelGuard = qApp->findChild<WheelGuard*>(QString(), Qt::FindDirectChildrenOnly);
        AppLook()
        {
            // The bundled fonts, as the runner registers them.
            registerKitFonts();
            installAppLook();
        }
        ~AppLook()
        {
            if (!hadWheelGuard)
                delete qApp->findChild<WheelGuard*>(QString(), Qt::FindDirectChildrenOnly);
            if (!hadTranslation)
                delete qApp->findChild<QTranslator*>(QStringLiteral("qtTranslation"), Qt::FindDirectChildrenOnly);
            QLocale::setDefault(locale);
            QApplication::setFont(font);
            QToolTip::setPalette(toolTips);
            QApplication::setPalette(palette);
        }
    } look;
    QTemporaryDir dir;
    FakeClock clock;
    FakeScheduler scheduler{clock};
    KeyConfigGuard keys{kTestMasterKey};
    std::shared_ptr<LocalBackend> backend = std::make_shared<LocalBackend>(backend_test::optionsFor(clock, scheduler));
    std::unique_ptr<LocalBackend> service = backend->newServiceClient();
    BinaryMessenger messenger;
    AppStartOptions options;
    AppRoot root;
    AppStart* start = nullptr;
    // Whether the window is audited for readability once the test is done (a walk that stops anywhere,
    // mid-animation, turns it off).
    bool auditAtEnd = true;

    explicit ProgramWorld(QSize window = QSize(1280, 800))
    {
        getIt().reset();
        options.environment = AppEnvironment::inDirectory(dir.path());
        options.environment.backend = backend;
        options.environment.clock = &clock;
        options.environment.scheduler = &scheduler;
        options.environment.installedVersion = QStringLiteral("1.9.0");
        options.startCrashReporting = runAtOnce;
        options.isOffline = [] { return answer(false); };
        root.resize(window);
        root.show();
    }
    virtual ~ProgramWorld()
    {
        if (auditAtEnd && start)
            auditScreen(currentTestName() + QStringLiteral(" (end)"));
        delete start;
        getIt().reset();
        database_file_testing::clearResetFlag();
        scheduler.advance(std::chrono::hours(24));
    }

    template<class T>
    T await(QCoro::Task<T> task)
    {
        return runOnFakeTime(scheduler, std::move(task));
    }

    // This device has accepted the current privacy notice and terms, so no consent page lies over the
    // program.
    void privacyAcceptedOnThisDevice()
    {
        options.environment.preferences->setString(PrivacyConsentService::kKey, PrivacyConsentService::kCurrentVersion);
    }

    // The program's start as the runner makes it, settled.
    void startProgram()
    {
        start = new AppStart(options, messenger, root);
        runOnFakeTime(scheduler, start->main(), std::chrono::seconds(30));
        settle();
    }

    PracticeApp* practiceApp() const
    {
        auto* rebirth = qobject_cast<AppRebirth*>(root.app());
        return rebirth ? qobject_cast<PracticeApp*>(rebirth->child()) : nullptr;
    }
    AppRouter& router() const { return practiceApp()->router(); }

    // The router's page on top, as that screen; null when another page lies there.
    template<class Page>
    Page* top() const
    {
        return qobject_cast<Page*>(router().topPage());
    }

    // Clicks the kit button inside the first shown widget of that object name on `page` that holds an
    // enabled one, as a user would; false when there is none.
    static bool click(QWidget* page, const QString& name)
    {
        for (QWidget* holder : page->findChildren<QWidget*>(name)) {
            auto* button = qobject_cast<KitButton*>(holder);
            if (!button)
                button = holder->findChild<KitButton*>();
            if (holder->isVisibleTo(page) && button && button->isEnabled()) {
                button->click();
                return true;
            }
        }
        return false;
    }
    // Types `text` key by key into `field` (which takes the focus first).
    static void type(QWidget* field, const QString& text)
    {
        field->setFocus();
        QTest::keyClicks(field, text);
    }
    // Saves what the window shows as `name` in the screenshots folder, and audits it for readability.
    void save(const QString& name) const
    {
        const QImage picture = root.window()->grab().toImage();
        EXPECT_FALSE(picture.isNull());
        EXPECT_TRUE(picture.save(programScreenshotPath(name)));
        auditScreen(name);
    }

    // The readability audit over the window and the dialogs shown above it.
    void auditScreen(const QString& where) const
    {
        expectReadable(root.window(), where);
        for (QWidget* top : QApplication::topLevelWidgets()) {
            if (top != root.window() && top->isVisible() && !top->isHidden() && top->inherits("QDialog"))
                expectReadable(top, where);
        }
    }

    static QString currentTestName()
    {
        const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
        return info ? QString::fromLatin1(info->test_suite_name()) + u'.' + QString::fromLatin1(info->name()) : QString();
    }

    MainScaffoldPage* scaffold() const { return qobject_cast<MainScaffoldPage*>(router().topPage()); }

    // Taps the rail's destination with that label and lets the slide end.
    bool openTab(const QString& label)
    {
        MainScaffoldPage* page = scaffold();
        if (!page)
            return false;
        for (NavDestination* destination : page->findChildren<NavDestination*>()) {
            if (destination->label() == label && destination->isVisible()) {
                QTest::mouseClick(destination, Qt::LeftButton);
                settle();
                return runUntil([&] { return !page->body()->switcher()->isAnimating(); });
            }
        }
        return false;
    }

    // The first visible screen of that kind in the window; null when none is shown.
    template<class Screen>
    Screen* shown() const
    {
        for (Screen* screen : root.window()->findChildren<Screen*>()) {
            if (screen->isVisible())
                return screen;
        }
        return nullptr;
    }

    // Lets the load and the live lists settle on virtual time (`rounds` steps of 100 ms).
    virtual void settle(int rounds = 100)
    {
        for (int i = 0; i < rounds; ++i) {
            drainEvents();
            scheduler.advance(std::chrono::milliseconds(100));
        }
        drainEvents();
    }
};

} // namespace lumrik::test
