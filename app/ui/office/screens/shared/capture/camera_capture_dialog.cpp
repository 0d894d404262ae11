/*
 * Shows a camera view in a dialog that a capture closes and answers. The factory builds the photo
 * or video view and receives a deliver callback; the capture travels through it into the dialog's
 * close function, which completes the awaited result. The frame only adds the margin, the
 * proportions and the dark backdrop.
 */
#include "app/ui/office/screens/shared/capture/camera_capture_dialog.h"

#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include "app/ui/office/screens/shared/capture/camera/unified_camera_view.h"
#include "app/ui/shared/views/dialogs/show_dialog.h"

using namespace Qt::StringLiterals;

namespace {

// 16 around a 4:3 view with corners of 16.
class CameraDialogFrame final : public QWidget {
public:
    explicit CameraDialogFrame(QWidget* view)
    {
        setObjectName(u"CameraCaptureDialog"_s);
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(16, 16, 16, 16);
        layout->addWidget(view);
        view->setMinimumSize(480, 360);
    }

    bool hasHeightForWidth() const override { return true; }
    // The 4:3 ratio applies to the view, not the dialog, so the margins of 16 on both sides come
    // off first and go back on after. A width of 512 leaves 480, which gives 360 and a height of
    // 392.
    int heightForWidth(int width) const override { return (width - 32) * 3 / 4 + 32; }
    QSize sizeHint() const override { return {672, 516}; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), 16, 16);
        // Alpha 220 lets a little of what lies behind show through; the corners outside the path
        // stay unpainted.
        painter.fillPath(path, QColor(0, 0, 0, 220));
    }
};

} // namespace

CameraViewFactory systemCameraViews()
{
    return [](bool video, std::function<void(CameraCapture)> deliver) -> QWidget* {
        if (video)
            return new UnifiedVideoCameraViewImpl([deliver](QByteArray bytes, QString extension) {
                deliver({.bytes = std::move(bytes), .videoExtension = std::move(extension)});
            });
        // Leaves videoExtension unset, which is how the receiver tells a photo from a video.
        return new UnifiedCameraViewImpl([deliver](QByteArray bytes) { deliver({.bytes = std::move(bytes)}); });
    };
}

QCoro::Task<std::optional<CameraCapture>> showCameraCaptureDialog(QWidget* context, bool video, CameraViewFactory makeView)
{
    return showDialog<CameraCapture>(context, [video, makeView = std::move(makeView)](DialogClose<CameraCapture> close) {
        QWidget* view = makeView(video, [close](CameraCapture capture) {
            if (close)
                close(std::move(capture));
        });
        return new CameraDialogFrame(view);
    });
}
