#pragma once

// Sliders, spin boxes and drop-downs change their value under the mouse wheel; on a page that scrolls, a
// user who only wanted to scroll would move a pain slider from 5 to 0 without noticing. The guard, installed
// once on the application, hands the wheel to the page's scroll area while such a control has no focus; a
// control the user clicked or tabbed into takes the wheel as before.

#include <QObject>

class QWidget;

class WheelGuard final : public QObject {
    Q_OBJECT
public:
    // Installs the one guard on the application (again: nothing).
    static void installOnce();
    // Whether a wheel over `widget` is meant for the page rather than the control it belongs to.
    static bool passesToPage(const QWidget* widget);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    using QObject::QObject;
};
