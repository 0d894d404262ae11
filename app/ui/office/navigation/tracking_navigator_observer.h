#pragma once

#include <functional>

#include <QObject>

class AppRouter;
class TrackingService;
struct PageRouteInfo;

// Records "screen_opened" with {"screen": the route's name} for every route the router pushes (not on pop,
// replace or removal); a blank name records nothing. Fire and forget.
class TrackingNavigatorObserver final : public QObject {
    Q_OBJECT
public:
    // `tracking` finds the tracking service at the moment of a push; null: the event is dropped.
    TrackingNavigatorObserver(AppRouter& router, std::function<TrackingService*()> tracking);

    void didPush(const PageRouteInfo& route);

private:
    std::function<TrackingService*()> tracking_;
};
