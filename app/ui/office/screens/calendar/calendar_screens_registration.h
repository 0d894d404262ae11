#pragma once

// The page builder of the calendar, for the main scaffold. It looks up its services when the page is built.

#include <memory>

#include <QPointer>

#include "app/ui/office/navigation/route_def.h"

class CalendarViewModel;
class QWidget;

// The calendar's view model over the program's services. Dialogs, toasts and navigation take `context`
// (the calendar screen, set once it exists) as their widget.
std::shared_ptr<CalendarViewModel> createCalendarViewModel(ServiceLocator& locator,
                                                           std::shared_ptr<QPointer<QWidget>> context);

// The "Termine" tab.
void registerCalendarTabPages(TabPageFactories& pages);

// The calendar screen (CalendarRoute) over that view model, set as its context.
QWidget* createCalendarScreen(ServiceLocator& locator, const PageRouteInfo& route);
