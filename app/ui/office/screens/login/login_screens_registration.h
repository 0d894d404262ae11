#pragma once

// The page builders of the sign-in pages, for the route table. Each looks up BackendClient and
// ToastService when its page is built.

struct PageRouteInfo;
class QWidget;
class ServiceLocator;

// LoginRoute, with the initial address of its arguments.
QWidget* createLoginScreen(ServiceLocator& locator, const PageRouteInfo& route);
QWidget* createSetPasswordScreen(ServiceLocator& locator);
// InviteAcceptedRoute, with the invited address of its arguments.
QWidget* createInviteAcceptedScreen(ServiceLocator& locator, const PageRouteInfo& route);
QWidget* createNoOfficeScreen(ServiceLocator& locator);
