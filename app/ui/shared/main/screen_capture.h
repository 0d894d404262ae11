#pragma once

#include <optional>

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>

// The part of the window a feedback screenshot shows: the root widget registers the layer under the
// overlays of its own (the screen-capture boundary); one per process.
class ScreenCaptureKey {
public:
    static void setBoundary(QWidget* boundary);
    static QWidget* boundary();
};

// The registered layer rendered at pixel ratio 1.5 as PNG bytes; none without a layer or when nothing
// could be encoded.
QCoro::Task<std::optional<QByteArray>> captureCurrentScreen();
