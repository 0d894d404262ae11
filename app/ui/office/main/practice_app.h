#pragma once

#include <memory>

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>

#include "platform/async/life_guard.h"
#include "platform/backend/backend_client.h"

class AppRouter;
class OverlayStack;
struct PageRouteInfo;
class TabletWakelock;
class TrackingNavigatorObserver;

// The application's root widget: it builds the router once (with the authentication and practice guards
// over the backend client's session, and the usage-tracking observer), shows its pages and handles the
// keyboard shortcuts that bubble up to it: Escape pops the route stack when it can, F4 opens the calendar
// and F5 the patient list, each after the unsaved-changes question. While it lives its router is the root
// router. Above every page stands the offline strip while the device is offline. Over every page lie, from
// the page up: the synchronisation layer, the screen-capture layer, and the full-screen layers of
// OverlayStack (app lock, onboarding, data import, forced update), each in its place; while one of them
// shows, Escape pops nothing.
class PracticeApp final : public QWidget {
    Q_OBJECT
public:
    explicit PracticeApp(std::shared_ptr<BackendClient> client, QWidget* parent = nullptr);
    ~PracticeApp() override;

    AppRouter& router() const { return *router_; }
    // The full-screen layers; the screens that bring a layer put it into its place.
    OverlayStack& layers() const { return *layers_; }

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    QCoro::Task<void> openAfterDiscardQuestion(PageRouteInfo route);
    QCoro::Task<void> openCalendarToday();

    std::shared_ptr<BackendClient> client_;
    AppRouter* router_ = nullptr;
    OverlayStack* layers_ = nullptr;
    TabletWakelock* wakelock_ = nullptr;
    LifeGuard life_;
};
