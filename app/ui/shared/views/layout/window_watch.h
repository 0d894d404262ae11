#pragma once

#include <QPointer>
#include <QWidget>

// Makes `self` the event filter of its current top-level window, leaving the one it watched before: a
// widget whose layout follows the window's size calls this when it is shown (it may have been moved to
// another window since), then reacts to that window's Resize events in its eventFilter.
inline void watchOwnWindow(QWidget* self, QPointer<QWidget>& watched)
{
    QWidget* window = self->window();
    if (window == watched)
        return;
    if (watched)
        watched->removeEventFilter(self);
    watched = window;
    if (window != self)
        window->installEventFilter(self);
}
