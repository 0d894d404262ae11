#pragma once

#include <QPointer>
#include <QWidget>

// The application's global navigator key: where the user is (the widget of the route shown now), for
// work that runs outside any screen and still wants to show a toast. There is no context before the first
// screen is built, and none once that widget is gone: callers check currentContext() before using it.
class NavigatorKey {
public:
    static NavigatorKey& global();

    // Set by the router whenever it shows a route.
    void setCurrentContext(QWidget* context) { context_ = context; }
    // Null before the first screen and after the widget was destroyed ("not mounted").
    QWidget* currentContext() const { return context_.data(); }

private:
    QPointer<QWidget> context_;
};
