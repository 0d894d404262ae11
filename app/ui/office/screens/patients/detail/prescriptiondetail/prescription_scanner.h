#pragma once

// "Rezept scannen": the capture view the prescription record opens in a dialog. Before a capture it
// offers the capture tabs (camera, scanner, upload); after one it shows the captured picture while the
// record reads it. "Spiegeln" turns only the preview; the bytes handed on stay as captured.

#include <functional>

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QWidget>

#include "app/ui/shared/views/capture/capture_tabs.h"
#include "platform/async/life_guard.h"

class QLabel;
class QStackedWidget;
class ScannerAnalysisView;

class PrescriptionScanner final : public QWidget {
    Q_OBJECT
public:
    // Completes when the image was processed.
    using OnCaptured = std::function<QCoro::Task<void>(QByteArray image)>;

    PrescriptionScanner(OnCaptured onCaptured, CaptureTabsDependencies capture, std::function<void()> onBack = {},
                        QWidget* parent = nullptr);
    ~PrescriptionScanner() override;

    bool isAnalysing() const { return !image_.isEmpty(); }
    bool isMirrored() const { return mirrored_; }
    void toggleMirrored();
    QString messageText() const;
    CaptureTabs* captureTabs() const { return tabs_; }
    QWidget* analysisView() const;
    QCoro::Task<void> onCapturedImage(QByteArray bytes);

private:
    OnCaptured onCaptured_;
    QByteArray image_;
    bool mirrored_ = false;
    QLabel* message_ = nullptr;
    QStackedWidget* body_ = nullptr;
    CaptureTabs* tabs_ = nullptr;
    ScannerAnalysisView* analysis_ = nullptr;
    LifeGuard alive_;
};

// Opens the scanner over `context` in a dialog a click beside it does not close. `process` gets the
// picture, the dialog's widget and a close for it; it closes the dialog itself.
void showPrescriptionScannerDialog(QWidget* context, CaptureTabsDependencies capture,
                                   std::function<QCoro::Task<void>(QByteArray image, QWidget* dialog,
                                                                   std::function<void()> close)>
                                       process);
