/*
 * Sets the window title and a starting size of 1280 by 800.
 */
#include "app/app_main_window.h"

AppMainWindow::AppMainWindow(QWidget* parent) : QMainWindow(parent)
{
    setWindowTitle(QStringLiteral("lumrik"));
    resize(1280, 800);
}
