#pragma once

#include <QCoro/QCoroTask>

class QWidget;

// The program's window as the application wants it: fully opaque, standard decorations (the title bar
// cannot be hidden behind the content on this platform), at least 400 x 600.
QCoro::Task<void> initDesktopWindow(QWidget* window);
// Full opacity; the title bar keeps its place and the window's own buttons.
void drawBehindWindowBar(QWidget* window);

inline constexpr int kMinimumWindowWidth = 400;
inline constexpr int kMinimumWindowHeight = 600;
