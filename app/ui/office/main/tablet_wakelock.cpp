/*
 * Turns the resize and show events of one window into wake lock switches. The constructor
 * evaluates once, so the state is set before the first event.
 */
#include "app/ui/office/main/tablet_wakelock.h"

#include <QEvent>
#include <QWidget>

TabletWakelock::TabletWakelock(QWidget* window, std::function<bool()> isTablet, std::function<void(bool)> setWakeLock)
    : QObject(window), isTablet_(std::move(isTablet)), setWakeLock_(std::move(setWakeLock))
{
    if (window)
        window->installEventFilter(this);
    evaluate();
}

void TabletWakelock::evaluate()
{
    const bool tablet = isTablet_ && isTablet_();
    // An empty lastSeen_ equals neither true nor false, so the first call gets past this check
    // even when the answer is false.
    if (lastSeen_ == tablet)
        return;
    lastSeen_ = tablet;
    if (setWakeLock_)
        setWakeLock_(tablet);
}

bool TabletWakelock::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Resize || event->type() == QEvent::Show)
        evaluate();
    // The event is only observed; it still reaches the window.
    return QObject::eventFilter(watched, event);
}
