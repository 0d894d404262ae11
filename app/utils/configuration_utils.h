#pragma once

// Screen-size checks. On the desktop the "screen" is the window the widget is in.

class QWidget;

// The window is higher than wide.
bool isPortrait(const QWidget* context);
// Only mobile platforms have tablets; this program runs on the desktop.
bool isTablet(const QWidget* context);
// The window's width is strictly below / above `width`.
bool isScreenWidthSmaller(const QWidget* context, int width);
bool isScreenWidthBigger(const QWidget* context, int width);
