// Pictures of the shell's own screens for a reviewer to look at, saved under the build's
// tests/screenshots/shell/.

#include <QCoreApplication>
#include <QDir>
#include <QImage>

#include <gtest/gtest.h>

#include "app/ui/office/main/force_update/force_update_screen.h"
#include "app/ui/office/main/whats_new/whats_new_content.h"
#include "app/ui/office/main/whats_new/whats_new_service.h"
#include "app/ui/office/screens/licenses/license_registry.h"
#include "app/ui/office/screens/licenses/licenses_screen.h"
#include "app/ui/office/screens/style_guide/style_guide_screen.h"
#include "app/ui/shared/views/dialogs/dialogs.h"
#include "app/ui/shared/views/layout/system_ui_overlay_themed.h"
#include "platform/async/detach.h"
#include "platform/prefs/in_memory_preferences.h"
#include "tests/app/shell/fake_toast_service.h"
#include "tests/app/views/kit_support.h"
#include "tests/support/event_loop.h"
#include "tests/support/recording_platform.h"
#include "tests/support/ui_audit.h"

using namespace Qt::StringLiterals;
using lumrik::test::KitWindow;

namespace {

// Lets the window settle before grabbing it, so that pending layout and painting are in the
// picture. It returns the image for the caller's own null check, and for that reason uses EXPECT:
// the ASSERT macros only work in functions that return void.
QImage save(QWidget& window, const QString& name)
{
    const QString dir = QCoreApplication::applicationDirPath() + u"/screenshots/shell"_s;
    // mkpath also succeeds when the folder already exists, so the tests can run in any order.
    QDir().mkpath(dir);
    KitWindow::settle();
    const QImage image = window.grab().toImage();
    EXPECT_TRUE(lumrik::test::saveAudited(image, &window, dir + u'/' + name + u".png"_s));
    return image;
}

} // namespace

TEST(ShellScreenshots, ForceUpdateScreen)
{
    KitWindow window(900, 640);
    RecordingUrlLauncher urls;
    window.add(new ForceUpdateScreen(std::nullopt, u"https://www.lumrik.de/download"_s,
                                     {.urls = &urls, .toasts = std::make_shared<FakeToastService>()}));
    window.show();
    EXPECT_FALSE(save(window.window, u"force_update_screen"_s).isNull());
}

TEST(ShellScreenshots, WhatsNewDialog)
{
    auto preferences = std::make_shared<InMemoryPreferences>();
    // The stored version, 1.0.44, is older than the running one, 1.0.47, so there are changes to
    // show and the service returns an update.
    preferences->setString(WhatsNewService::kLastSeenKey, u"1.0.44"_s);
    WhatsNewService service(preferences, u"1.0.47"_s);
    // Runs the event loop until the task is done, which lets a plain test body use a coroutine.
    const std::optional<WhatsNewUpdate> update = QCoro::waitFor(service.consumePendingChanges());
    ASSERT_TRUE(update);

    KitWindow window(1100, 700);
    window.add(new SystemUiOverlayThemed(new QWidget));
    // Shown before the dialog is built, since the content takes its width from the window and the
    // dialog has the window as its parent.
    window.show();
    DialogAlert::Options options;
    options.title = u"Was ist neu in Version "_s + update->version;
    options.content = new WhatsNewContent(update->sections, window.window.width());
    options.maxWidth = 940;
    options.primaryLabel = u"Alles klar"_s;
    options.primaryIcon = Symbols::check;
    options.cancelLabel = QString();
    // Detached rather than awaited, so that the test can go on and take the picture while the
    // dialog is still open.
    detach(DialogAlert::show(&window.window, std::move(options)));
    KitWindow::settle();
    EXPECT_FALSE(save(window.window, u"whats_new_dialog"_s).isNull());
}

TEST(ShellScreenshots, LicensesScreen)
{
    KitWindow window(1000, 700);
    auto* screen = window.add(new LicensesScreen(std::make_unique<ResourceLicenseRegistry>(), [](const LicensePackage&) {}));
    window.show();
    // The licences are loaded by way of the event loop. Without this the picture could show the
    // loading state, which the next check rules out.
    lumrik::test::drainEvents();
    EXPECT_FALSE(screen->isLoading());
    EXPECT_FALSE(save(window.window, u"licenses_screen"_s).isNull());
}

TEST(ShellScreenshots, StyleGuideScreen)
{
    KitWindow window(1000, 900);
    window.add(new StyleGuideScreen);
    window.show();
    EXPECT_FALSE(save(window.window, u"style_guide_screen"_s).isNull());
}
