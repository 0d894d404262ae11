#pragma once

// The record's scanner: "Ausweis oder Visitenkarte scannen" over the capture tabs. A captured picture is
// shown (mirrored back where the backend says it was taken mirrored) while the record analyses it; the
// card tab reads a health card through the record. The dialog lives in the window, not in the route
// stack, and a click beside it does not close it.

#include <functional>
#include <memory>

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>

#include "app/data/services/prescriptions/scan/scan_image_utils.h"
#include "app/ui/shared/views/capture/capture_tabs.h"
#include "platform/async/life_guard.h"

class QLabel;
class QStackedWidget;
class ScannerAnalysisView;

struct PatientScannerDependencies {
    CaptureTabsDependencies capture;
    // The picture mirrored back when it was taken mirrored; none: taken as it is.
    std::function<QCoro::Task<FlippedImage>(QByteArray bytes)> correctMirroring;
};

class PatientScannerScanner final : public QWidget {
    Q_OBJECT
public:
    struct Settings {
        std::function<void(QByteArray image)> onCaptured;
        std::function<QCoro::Task<void>()> onCardRead;
        std::function<void()> onBack;
    };

    PatientScannerScanner(Settings settings, PatientScannerDependencies dependencies, QWidget* parent = nullptr);
    ~PatientScannerScanner() override;

    bool isAnalysing() const { return !image_.isEmpty(); }
    bool isMirrored() const { return mirrored_; }
    void toggleMirrored();
    const QByteArray& analysedImage() const { return image_; }
    QString messageText() const;
    CaptureTabs* captureTabs() const { return tabs_; }
    // What the capture tabs hand over.
    QCoro::Task<void> onCapture(QByteArray bytes);

private:
    void showAnalysis(const QByteArray& bytes);

    Settings settings_;
    PatientScannerDependencies dependencies_;
    QByteArray image_;
    bool mirrored_ = false;
    QLabel* message_ = nullptr;
    QStackedWidget* body_ = nullptr;
    CaptureTabs* tabs_ = nullptr;
    ScannerAnalysisView* analysis_ = nullptr;
    LifeGuard alive_;
};

// The scanners' dialog card around `content`: the secondary colour, round corners, and a click beside it
// that closes nothing.
QWidget* makeScannerDialogCard(QWidget* content, const QString& objectName);

// Opens the scanner over `context`. `onCaptured` gets the picture and a close for the dialog; `onCardRead`
// answers whether the card was read, and the dialog closes when it was.
void showPatientScannerDialog(QWidget* context, PatientScannerDependencies dependencies,
                              std::function<void(QByteArray image, std::function<void()> close)> onCaptured,
                              std::function<QCoro::Task<bool>()> onCardRead);
