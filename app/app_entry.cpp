#include "app/app_entry.h"

#include <QEvent>
#include <QLocale>
#include <QPointer>
#include <QWidget>
#include <QWindow>

#include "app/ui/office/main/app_root.h"
#include "app/ui/office/main/app_start.h"
#include "app/ui/shared/main/app_lifecycle_bridge.h"
#include "app/ui/shared/main/qt_translation.h"
#include "app/ui/shared/theme/app_fonts.h"
#include "app/ui/shared/theme/theme_helpers.h"
#include "app/ui/shared/views/controls/wheel_guard.h"
#include "platform/async/detach.h"

namespace {

// Starts the application once the runner's window has drawn its first frame: the splash is on screen
// while the start-up works (opening the database blocks the event loop for a moment).
class StartAfterFirstFrame final : public QObject {
public:
    StartAfterFirstFrame(AppStart* start, QWidget* window) : QObject(start), start_(start)
    {
        window->installEventFilter(this);
        window->update();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // An update request also comes before the window is on screen; it paints nothing then, and a
        // start-up that blocked from there could end before the splash was ever shown.
        const auto* widget = static_cast<QWidget*>(watched);
        const bool onScreen = widget->windowHandle() && widget->windowHandle()->isExposed();
        const bool isFrame = event->type() == QEvent::Paint || (event->type() == QEvent::UpdateRequest && onScreen);
        if (isFrame && !started_) {
            started_ = true;
            QMetaObject::invokeMethod(
                this,
                [this] {
                    if (start_)
                        detach(start_->main());
                    deleteLater();
                },
                Qt::QueuedConnection);
        }
        return false;
    }

private:
    QPointer<AppStart> start_;
    bool started_ = false;
};

} // namespace

void installAppLook()
{
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    ThemeHelpers::theme().install();
    installQtTranslation();
    WheelGuard::installOnce();
}

QWidget* appMain(BinaryMessenger& messenger, QWidget* host)
{
    // Before any widget or theme reads a font.
    registerAppFonts();
    installAppLook();

    auto* root = new AppRoot(host);
    // The one source of foreground/background states for the services that observe AppLifecycle.
    new AppLifecycleBridge(AppLifecycle::instance(), root);
    auto* start = new AppStart(AppStartOptions::standard(), messenger, *root);
    new StartAfterFirstFrame(start, host ? host->window() : root);
    return root;
}
