#pragma once

#include "app/ui/office/navigation/page_route_info.h"

class QWidget;
class ServiceLocator;

QWidget* createWaitlistScreen(ServiceLocator& locator, const PageRouteInfo& route);
// The entry editor: an entry's id edits it, a patient's id starts a new one.
QWidget* createWaitlistEntryScreen(ServiceLocator& locator, const PageRouteInfo& route);
