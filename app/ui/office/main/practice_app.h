#pragma once

#include <memory>

#include <QPointer>
#include <QWidget>

#include "platform/backend/backend_client.h"

class AppRouter;
class TrackingNavigatorObserver;

// The application's root widget: it builds the router once (with the authentication and practice guards
// over the backend client's session, and the usage-tracking observer), shows its pages and handles the
// keyboard shortcuts that bubble up to it: Escape pops the route stack when it can, F4 opens the calendar
// and F5 the patient list, each after the unsaved-changes question. While it lives its router is the root
// router. The synchronisation overlay lies over every page; the other overlays (forced update, data
// import, onboarding, app lock) come with their own screens.
class PracticeApp final : public QWidget {
    Q_OBJECT
public:
    explicit PracticeApp(std::shared_ptr<BackendClient> client, QWidget* parent = nullptr);
    ~PracticeApp() override;

    AppRouter& router() const { return *router_; }

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    std::shared_ptr<BackendClient> client_;
    AppRouter* router_ = nullptr;
};
