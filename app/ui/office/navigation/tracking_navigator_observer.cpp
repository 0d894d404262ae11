/*
 * Passes each push on as one tracking call, looking the service up anew every time, so it may
 * appear or vanish while the router lives.
 */
#include "app/ui/office/navigation/tracking_navigator_observer.h"

#include "app/ui/office/navigation/app_router.h"
#include "app/ui/shared/main/tracking_service.h"

// The router is the QObject parent and deletes this observer with itself.
TrackingNavigatorObserver::TrackingNavigatorObserver(AppRouter& router, std::function<TrackingService*()> tracking)
    : QObject(&router), tracking_(std::move(tracking))
{
    connect(&router, &AppRouter::pushed, this, &TrackingNavigatorObserver::didPush);
}

void TrackingNavigatorObserver::didPush(const PageRouteInfo& route)
{
    const QString name = route.name.trimmed();
    if (name.isEmpty())
        return;
    TrackingService* tracking = tracking_ ? tracking_() : nullptr;
    if (tracking)
        tracking->track(QStringLiteral("screen_opened"), Row{{"screen", rowValue(name)}});
}
