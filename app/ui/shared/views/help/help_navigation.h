#pragma once

// What the help chat knows of the program's places: the readable name of a route for the assistant and
// the feedback text, and the area a navigation key of an answer opens.

#include <functional>
#include <optional>

#include <QString>

#include "app/ui/office/navigation/page_route_info.h"

// The label of the route name; else the name without a trailing "Route"; else the name.
QString screenLabelForRoute(const QString& routeName);

// The area of a key ("abrechnung", "nachrichten:einstellungen"): its part before the first ":", trimmed and
// lower-cased; none for a key naming no area.
std::optional<PageRouteInfo> routeForHelpNavKey(const QString& key);

// Follows a navigation key: nothing without an area; else requests the key's tab when it names one (and
// clears a pending request when not), then `navigate`s to the area.
void followHelpNavKey(const QString& key, const std::function<void(const PageRouteInfo&)>& navigate);
