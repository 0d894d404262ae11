/*
 * Builds the main window: a router with its session guards, a page area made of the offline strip
 * and the router's view, and the covering layers above it. Several services are optional and are
 * passed on as null or skipped when they are not registered. The router becomes the root, and its
 * stack signal is connected, before it starts. From then on the window handles Escape, F4 and F5;
 * the two function keys first ask about unsaved changes and navigate only if the user may leave.
 */
#include "app/ui/office/main/practice_app.h"

#include <QKeyEvent>
#include <QVBoxLayout>

#include "app/data/di/service_locator.h"
#include "app/data/services/calendar/calendar_globals.h"
#include "app/data/services/sync/connectivity_service.h"
#include "app/data/services/sync/import_mode_service.h"
#include "app/data/services/sync/sync_progress_service.h"
#include "app/ui/office/main/app_services.h"
#include "app/ui/office/main/connection_error.h"
#include "app/ui/office/main/force_update/force_update_overlay.h"
#include "app/ui/office/main/force_update/force_update_service.h"
#include "app/ui/office/main/import_mode_overlay.h"
#include "app/ui/office/main/onboarding_overlay.h"
#include "app/ui/office/main/overlay_stack.h"
#include "app/ui/office/main/route_table.h"
#include "app/ui/office/main/tablet_wakelock.h"
#include "app/ui/office/navigation/app_router.h"
#include "app/ui/office/navigation/detail_navigation_manager.h"
#include "app/ui/office/navigation/routes.h"
#include "app/ui/office/navigation/tracking_navigator_observer.h"
#include "app/ui/office/screens/lock/app_lock_overlay.h"
#include "app/ui/office/screens/lock/app_lock_registration.h"
#include "app/ui/shared/main/dialog_parent.h"
#include "app/ui/shared/main/screen_capture.h"
#include "app/ui/shared/main/tracking_service.h"
#include "app/ui/shared/views/chrome/sync_overlay.h"
#include "app/ui/shared/views/errors/error_surface.h"
#include "app/ui/shared/views/layout/boxes.h"
#include "app/utils/built_in_config.h"
#include "app/utils/configuration_utils.h"
#include "app/utils/unsaved_changes_guard.h"
#include "platform/async/detach.h"

namespace {

// Given to the navigation observer as a function, so the lookup happens when the observer calls it
// and not while the window is built.
TrackingService* registeredTracking()
{
    return getIt().isRegistered<TrackingService>() ? &getIt().get<TrackingService>() : nullptr;
}

std::shared_ptr<SyncProgressService> registeredSyncProgress()
{
    return getIt().isRegistered<SyncProgressService>() ? getIt().getShared<SyncProgressService>() : nullptr;
}

std::shared_ptr<ImportModeService> registeredImportMode()
{
    return getIt().isRegistered<ImportModeService>() ? getIt().getShared<ImportModeService>() : nullptr;
}

std::shared_ptr<ForceUpdateService> registeredForceUpdate()
{
    return getIt().isRegistered<ForceUpdateService>() ? getIt().getShared<ForceUpdateService>() : nullptr;
}

} // namespace

PracticeApp::PracticeApp(std::shared_ptr<BackendClient> client, QWidget* parent)
    : QWidget(parent), client_(std::move(client))
{
    setObjectName(QStringLiteral("PracticeApp"));
    setWindowTitle(QStringLiteral("lumrik"));
    setFocusPolicy(Qt::StrongFocus);

    // The reader holds its own shared pointer to the client and asks for the session on each call,
    // so the guards also see a sign-in or sign-out that happens later.
    const SessionReader session = [client = client_] { return client->currentSession(); };
    router_ = new AppRouter(AuthGuard(session), OfficeGuard(session), appRouteTable(), buildErrorSurface, this);
    new TrackingNavigatorObserver(*router_, registeredTracking);
    if (getIt().isRegistered<DetailNavigationManager>())
        router_->setDetailNavigation(getIt().getShared<DetailNavigationManager>());
    // Set before the layers are built, because the onboarding layer reaches the calendar through
    // the root router and does nothing while there is none.
    AppRouter::setRoot(router_);
    // Where the user is, for work outside any screen that wants to show a toast.
    connect(router_, &AppRouter::stackChanged, this, [this] { DialogParent::global().setCurrent(router_->topPage()); });

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layers_ = new OverlayStack;
    layout->addWidget(new WindowControlsOverlay(layers_, this));
    // The desktop has no tablet: the wake lock stays off (there is no platform lock to switch).
    wakelock_ = new TabletWakelock(this, [this] { return isTablet(this); }, [](bool) {});
    // The page with the synchronisation progress over it, inside the layer feedback screenshots show. The
    // offline strip stands above whatever page the router shows, so full-screen pages carry it too.
    auto* capture = new QWidget;
    capture->setObjectName(QStringLiteral("ScreenCapture"));
    auto* captureLayout = new QVBoxLayout(capture);
    captureLayout->setContentsMargins(0, 0, 0, 0);
    captureLayout->setSpacing(0);
    auto* offlineStrip = new ConnectionError(capture);
    if (const auto connectivity = getIt().getSharedIfRegistered<ConnectivityService>())
        offlineStrip->follow(connectivity->observeConnectivity());
    captureLayout->addWidget(offlineStrip);
    // The stretch of 1 gives the page all the height the strip does not take.
    captureLayout->addWidget(new SyncOverlay(router_->view(), registeredSyncProgress(), Scheduler::system(), capture), 1);
    // Only this lowest layer is the screenshot boundary, so the lock, onboarding, import and
    // update layers, its siblings, stay outside it.
    layers_->setLayer(OverlayStack::Place::page, capture);
    ScreenCaptureKey::setBoundary(capture);
    layers_->setLayer(OverlayStack::Place::appLock, createAppLockOverlay(getIt(), capture));
    layers_->setLayer(OverlayStack::Place::onboarding, new OnboardingOverlay(OnboardingOverlay::dependenciesFrom(getIt())));
    layers_->setLayer(OverlayStack::Place::importMode, new ImportModeOverlay(registeredImportMode()));
    layers_->setLayer(OverlayStack::Place::forceUpdate, new ForceUpdateOverlay(nullptr, registeredForceUpdate(), built_in_config::kDownloadPage));
    // Started only now, with all layers in place and the stack signal connected.
    router_->start();
    // Set once by hand, so the first page is the dialog parent without relying on a stack change
    // being signalled.
    DialogParent::global().setCurrent(router_->topPage());
    // Key presses reach keyPressEvent only while this widget, or a child that passes them on, has
    // the focus.
    setFocus();
}

PracticeApp::~PracticeApp()
{
    // The question about unsaved changes may still be open; its coroutine then finds the token
    // expired and leaves the router alone.
    life_.expire();
    // Withdraws only its own router, so a root that another window has set in the meantime stays.
    if (AppRouter::root() == router_)
        AppRouter::setRoot(nullptr);
}

void PracticeApp::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Escape:
        // Swallowed while a layer covers the page, so Escape cannot close a page the user does not
        // see.
        if (layers_->topmostCover()) {
            event->accept();
            return;
        }
        if (router_->canPop()) {
            router_->maybePop();
            event->accept();
            return;
        }
        // With nothing to pop, the key goes on to the base class unaccepted.
        break;
    case Qt::Key_F4:
        // The calendar, then its jump to today (the open calendar listens for the request).
        detach(openCalendarToday());
        event->accept();
        return;
    case Qt::Key_F5:
        detach(openAfterDiscardQuestion(PatientsRoute()));
        event->accept();
        return;
    default:
        break;
    }
    QWidget::keyPressEvent(event);
}

QCoro::Task<void> PracticeApp::openCalendarToday()
{
    // Taken before the question, since the window may be closed while it is open; after the wait
    // both the answer and the token must allow the step.
    const LifeGuard::Token alive = life_.token();
    const bool mayLeave = co_await confirmDiscardIfNeeded();
    if (!mayLeave || !alive)
        co_return;
    router_->navigate(CalendarRoute());
    if (getIt().isRegistered<CalendarGlobals>()) {
        ValueNotifier<int>& request = getIt().get<CalendarGlobals>().calendarTodayRequest;
        // The value is a counter, not a state: going from 0 to 1 and then to 2 makes every F4 a
        // new value, whereas a flag already at true would not change the second time.
        request.setValue(request.value() + 1);
    }
}

// The route is taken by value because it must outlast the wait: the coroutine's frame keeps it
// until it is moved into the router.
QCoro::Task<void> PracticeApp::openAfterDiscardQuestion(PageRouteInfo route)
{
    const LifeGuard::Token alive = life_.token();
    const bool mayLeave = co_await confirmDiscardIfNeeded();
    if (mayLeave && alive)
        router_->navigate(std::move(route));
}
