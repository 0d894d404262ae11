#pragma once

// Where a screen gets a picture of a document or the data of a health card: up to four sources (camera,
// scanner, card, file) as tabs, the one the user last settled on remembered per device under
// "capture_tabs_last_source". The tabs only deliver; what happens with a picture is the owner's business.

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>
#include <QWidget>

#include "app/ui/shared/views/capture/camera_image_upload_button.h"
#include "app/ui/shared/views/icons/symbol.h"
#include "platform/async/life_guard.h"

class KitButton;
class Preferences;
class QStackedWidget;
class QTabBar;
class ScannerService;
class ToastService;

enum class CaptureSource { camera, scanner, card, upload };

// "camera", "scanner", "card", "upload".
QString captureSourceName(CaptureSource source);

struct CaptureTabsSettings {
    std::function<void(QByteArray image)> onImage;
    // With one, the card tab reads the card through it.
    std::function<QCoro::Task<void>()> onCardRead;
    // With one, the file tab picks through it.
    std::function<QCoro::Task<void>()> onPickFile;
    bool showPrivacyNotice = false;
    bool showUploadButton = false;
};

struct CaptureTabsDependencies {
    // The attached cameras' names; a query that throws counts as a camera present.
    std::function<QStringList()> listCameras;
    std::shared_ptr<Preferences> preferences;
    std::shared_ptr<ScannerService> scanner;
    // The photo camera view delivering to its argument.
    std::function<QWidget*(std::function<void(QByteArray image)> onImageCaptured)> makeCameraView;
    // For the upload button beside the shutter; the device's file dialog and the PDF's first page when none.
    CameraImageUploadButton::PickFile pickFile;
    CameraImageUploadButton::PdfToImage pdfToImage;
    std::shared_ptr<ToastService> toasts;
};

// The card and file tabs: a symbol, a text and one button that runs its action once at a time.
class CaptureActionPane final : public QWidget {
    Q_OBJECT
public:
    CaptureActionPane(Symbol icon, QString text, QString buttonLabel, QString busyLabel, std::function<QCoro::Task<void>()> action,
                      QWidget* parent = nullptr);

    bool isBusy() const { return busy_; }
    KitButton* button() const { return button_; }
    QCoro::Task<void> press();

private:
    QString label_;
    QString busyLabel_;
    std::function<QCoro::Task<void>()> action_;
    KitButton* button_ = nullptr;
    bool busy_ = false;
    LifeGuard alive_;
};

class CaptureTabs final : public QWidget {
    Q_OBJECT
public:
    static inline const QString kPreferenceKey = QStringLiteral("capture_tabs_last_source");

    CaptureTabs(CaptureTabsSettings settings, CaptureTabsDependencies dependencies, QWidget* parent = nullptr);
    ~CaptureTabs() override;

    const std::vector<CaptureSource>& sources() const { return sources_; }
    // Null with one source.
    QTabBar* tabBar() const { return tabBar_; }
    CaptureSource currentSource() const;
    void selectSource(CaptureSource source);
    // The view of a source; null when it is not offered.
    QWidget* viewFor(CaptureSource source) const;
    QWidget* privacyBanner() const { return banner_; }

private:
    QWidget* makeView(CaptureSource source);

    CaptureTabsSettings settings_;
    CaptureTabsDependencies dependencies_;
    std::vector<CaptureSource> sources_;
    std::vector<QWidget*> views_;
    QTabBar* tabBar_ = nullptr;
    QStackedWidget* stack_ = nullptr;
    QWidget* banner_ = nullptr;
    // No camera, but the owner asked for the upload button: "Hochladen" picks as that button would.
    bool uploadInsteadOfCamera_ = false;
    LifeGuard alive_;
};
