#include "app/ui/office/main/practice_app.h"

#include <QKeyEvent>
#include <QVBoxLayout>

#include "app/data/di/service_locator.h"
#include "app/data/services/sync/sync_progress_service.h"
#include "app/ui/office/main/app_services.h"
#include "app/ui/office/navigation/app_router.h"
#include "app/ui/office/navigation/detail_navigation_manager.h"
#include "app/ui/office/navigation/routes.h"
#include "app/ui/office/navigation/tracking_navigator_observer.h"
#include "app/ui/shared/main/dialog_parent.h"
#include "app/ui/shared/main/tracking_service.h"
#include "app/ui/shared/views/chrome/sync_overlay.h"
#include "app/utils/unsaved_changes_guard.h"
#include "platform/async/detach.h"

namespace {

QCoro::Task<void> openAfterDiscardQuestion(QPointer<PracticeApp> app, PageRouteInfo route)
{
    const bool mayLeave = co_await confirmDiscardIfNeeded();
    if (mayLeave && app)
        app->router().navigate(std::move(route));
}

TrackingService* registeredTracking()
{
    return getIt().isRegistered<TrackingService>() ? &getIt().get<TrackingService>() : nullptr;
}

std::shared_ptr<SyncProgressService> registeredSyncProgress()
{
    return getIt().isRegistered<SyncProgressService>() ? getIt().getShared<SyncProgressService>() : nullptr;
}

} // namespace

PracticeApp::PracticeApp(std::shared_ptr<BackendClient> client, QWidget* parent)
    : QWidget(parent), client_(std::move(client))
{
    setObjectName(QStringLiteral("PracticeApp"));
    setWindowTitle(QStringLiteral("lumrik"));
    setFocusPolicy(Qt::StrongFocus);

    const SessionReader session = [client = client_] { return client->currentSession(); };
    router_ = new AppRouter(AuthGuard(session), OfficeGuard(session), appRouteTable(), this);
    new TrackingNavigatorObserver(*router_, registeredTracking);
    if (getIt().isRegistered<DetailNavigationManager>())
        router_->setDetailNavigation(getIt().getShared<DetailNavigationManager>());
    AppRouter::setRoot(router_);
    // Where the user is, for work outside any screen that wants to show a toast.
    connect(router_, &AppRouter::stackChanged, this, [this] { DialogParent::global().setCurrent(router_->topPage()); });

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // The innermost layer over every page: the synchronisation progress.
    layout->addWidget(new SyncOverlay(router_->view(), registeredSyncProgress(), Scheduler::system(), this));
    router_->start();
    DialogParent::global().setCurrent(router_->topPage());
    setFocus();
}

PracticeApp::~PracticeApp()
{
    if (AppRouter::root() == router_)
        AppRouter::setRoot(nullptr);
}

void PracticeApp::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Escape:
        if (router_->canPop()) {
            router_->maybePop();
            event->accept();
            return;
        }
        break;
    case Qt::Key_F4:
        // The calendar's jump to today comes with the calendar screen.
        detach(openAfterDiscardQuestion(this, CalendarRoute()));
        event->accept();
        return;
    case Qt::Key_F5:
        detach(openAfterDiscardQuestion(this, PatientsRoute()));
        event->accept();
        return;
    default:
        break;
    }
    QWidget::keyPressEvent(event);
}
