#pragma once

// Shorthand navigation from a widget: each resolves the router whose page holds `context` (the root
// router for widgets outside any page, such as overlays) and fails with StateError when there is none.

#include <functional>
#include <optional>

#include <QCoro/QCoroTask>
#include <QString>
#include <QVariant>

#include "app/ui/office/navigation/page_route_info.h"

class AppRouter;
class QWidget;

AppRouter& routerOf(const QWidget* context);

// Brings an open instance of the route to the top, or opens it.
void navigate(const QWidget* context, PageRouteInfo route);
// Opens the route on top; completes with the result it is popped with.
QCoro::Task<std::optional<QVariant>> pushRoute(const QWidget* context, PageRouteInfo route);
// Pops the top route with `result`.
void popOnce(const QWidget* context, std::optional<QVariant> result = std::nullopt);
// Opens a full page without a route of its own on top (AppRouter::pushPage).
QCoro::Task<std::optional<QVariant>> pushPage(const QWidget* context, QString name, std::function<QWidget*()> build);

// Open a patient's or a therapist's page when all that is at hand is the id. They wait at most five
// seconds for the live data and never fail: no record, a slow database or a widget that is gone by then
// means no navigation.
QCoro::Task<void> openPatientDetailById(const QWidget* context, qint64 patientId);
QCoro::Task<void> openTherapistDetailById(const QWidget* context, qint64 therapistId, int initialTab = 0);
