#pragma once

// The live camera views: UnifiedCameraViewImpl takes photos (a shutter button under the preview),
// UnifiedVideoCameraViewImpl records videos (a record button that turns into stop). They run on Qt
// Multimedia and are built into their own small library, so only these files see its headers; everything
// else knows the views through this header. Without a camera, or when it fails, a view says so in place of
// the preview and offers no button.

#include <functional>
#include <memory>

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QWidget>

class UnifiedCameraView : public QWidget {
public:
    using QWidget::QWidget;
    // Whether a camera is running; false while the failure text shows.
    virtual bool hasCamera() const = 0;
    // What the view says instead of the preview; "" while the camera is fine.
    virtual QString failureText() const = 0;
};

class UnifiedCameraViewImpl final : public UnifiedCameraView {
public:
    explicit UnifiedCameraViewImpl(std::function<void(QByteArray image)> onImageCaptured, QWidget* parent = nullptr);
    ~UnifiedCameraViewImpl() override;

    bool hasCamera() const override;
    QString failureText() const override;

    struct Private;

private:
    std::unique_ptr<Private> d_;
};

class UnifiedVideoCameraView : public UnifiedCameraView {
public:
    using UnifiedCameraView::UnifiedCameraView;
    virtual bool isRecording() const = 0;
};

class UnifiedVideoCameraViewImpl final : public UnifiedVideoCameraView {
public:
    explicit UnifiedVideoCameraViewImpl(std::function<void(QByteArray video, QString extension)> onVideoCaptured,
                                        QWidget* parent = nullptr);
    ~UnifiedVideoCameraViewImpl() override;

    bool hasCamera() const override;
    QString failureText() const override;
    bool isRecording() const override;

    struct Private;

private:
    std::unique_ptr<Private> d_;
};

// The names of the cameras attached now; empty without one.
QStringList systemCameraNames();

namespace camera_texts {
// Shown in place of the preview when the machine has no camera.
inline QString noCamera()
{
    return QStringLiteral("Keine Kamera gefunden. Schließe eine Kamera an oder lade ein Bild hoch.");
}
// Shown when the camera does not start or stops with an error; the error follows.
inline QString cameraFailed()
{
    return QStringLiteral("Die Kamera konnte nicht gestartet werden.");
}
inline QString recording()
{
    return QStringLiteral("Aufnahme läuft...");
}
} // namespace camera_texts
