/*
 * Sets a window's opacity and minimum size; only initDesktopWindow accepts a null window,
 * drawBehindWindowBar needs a real one.
 */
#include "app/utils/desktop_window_utils.h"

#include <QWidget>

QCoro::Task<void> initDesktopWindow(QWidget* window)
{
    if (!window)
        co_return;
    drawBehindWindowBar(window);
    window->setMinimumSize(kMinimumWindowWidth, kMinimumWindowHeight);
    co_return;
}

void drawBehindWindowBar(QWidget* window)
{
    window->setWindowOpacity(1.0);
}
