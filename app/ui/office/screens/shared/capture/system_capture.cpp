/*
 * Gathers what the capture tabs need from the service locator and the machine's cameras. Camera
 * names and views come straight from the camera library, while the file pick is supplied only if
 * the caller asks for it and a picker is registered.
 */
#include "app/ui/office/screens/shared/capture/system_capture.h"

#include "app/data/di/service_locator.h"
#include "app/data/services/devices/scanner_service.h"
#include "app/data/services/notify/toast_service.h"
#include "app/data/services/office/file_picker.h"
#include "app/ui/office/screens/shared/capture/camera/unified_camera_view.h"
#include "platform/prefs/preferences.h"

namespace {

// An image or a PDF; none when the pick was cancelled.
QCoro::Task<std::optional<QByteArray>> pickCaptureFile(std::shared_ptr<FilePicker> picker)
{
    QStringList extensions{QStringLiteral("pdf"), QStringLiteral("jpg"), QStringLiteral("jpeg"), QStringLiteral("png")};
    QCoro::Task<std::optional<PickedImageFile>> picking = picker->pickFile(std::move(extensions));
    const std::optional<PickedImageFile> file = co_await picking;
    if (!file)
        co_return std::nullopt;
    // A picked file without bytes becomes an empty array, so it stays distinct from a cancelled
    // pick, which is nullopt.
    co_return file->bytes.value_or(QByteArray());
}

} // namespace

CaptureTabsDependencies systemCaptureDependencies(ServiceLocator& locator, std::shared_ptr<ToastService> toasts,
                                                  bool pickThroughRegisteredPicker)
{
    CaptureTabsDependencies capture;
    // The cameras are listed anew on each call, so one attached later is found.
    capture.listCameras = [] { return systemCameraNames(); };
    capture.preferences = locator.getSharedIfRegistered<Preferences>();
    capture.scanner = locator.getSharedIfRegistered<ScannerService>();
    capture.toasts = std::move(toasts);
    capture.makeCameraView = [](std::function<void(QByteArray)> onImage) -> QWidget* {
        return new UnifiedCameraViewImpl(std::move(onImage));
    };
    if (pickThroughRegisteredPicker) {
        // The lambda shares ownership of the picker, keeping it alive as long as the dependencies
        // hold pickFile.
        if (const auto picker = locator.getSharedIfRegistered<FilePicker>())
            capture.pickFile = [picker] { return pickCaptureFile(picker); };
    }
    return capture;
}
