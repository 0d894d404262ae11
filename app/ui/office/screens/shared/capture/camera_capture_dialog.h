#pragma once

// The photo and video capture of a patient's media: a borderless dialog with a 4:3 camera view whose first
// picture or video closes it and is its answer. Closing it without one answers none. The camera view is
// made by a factory so that tests can put a stand-in in place of a real camera.

#include <functional>
#include <optional>

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QString>

class QWidget;

struct CameraCapture {
    QByteArray bytes;
    // Set for a video: the file's extension.
    std::optional<QString> videoExtension;
};

// Builds the camera view that hands what it took to `deliver`.
using CameraViewFactory = std::function<QWidget*(bool video, std::function<void(CameraCapture)> deliver)>;

// Camera views that stand in for the real ones where registered in the service locator (a machine without
// camera that is driven as a user would).
struct CameraViewSource {
    CameraViewFactory views;
};

// The real camera views (UnifiedCameraViewImpl, UnifiedVideoCameraViewImpl).
CameraViewFactory systemCameraViews();

QCoro::Task<std::optional<CameraCapture>> showCameraCaptureDialog(QWidget* context, bool video,
                                                                  CameraViewFactory makeView = systemCameraViews());
