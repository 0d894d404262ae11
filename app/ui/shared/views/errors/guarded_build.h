#pragma once

// Building a subtree of widgets may throw (a bad value reaches a widget's constructor). Kit widgets that
// build a part through a function do it through buildOrErrorSurface, so the failing part is replaced by
// the build-error surface (reported once per exception type) and the rest of the window goes on.

#include <functional>

#include <QString>

class QWidget;

using WidgetBuilder = std::function<QWidget*(QWidget* parent)>;

// `build(parent)`, or, when it throws or returns nothing, the build-error surface under `parent`.
QWidget* buildOrErrorSurface(const WidgetBuilder& build, QWidget* parent = nullptr,
                             const QString& library = QStringLiteral("widget kit"));
