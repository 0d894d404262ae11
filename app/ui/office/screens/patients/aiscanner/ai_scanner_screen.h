#pragma once

// "KI-Scanner": one capture of any kind (photo, scan, upload or a health card) is read by the backend's
// AI document scan and the user is taken where it belongs — the known patient, a new patient record
// filled from the document, the prescription of that day or the invoice of a billed one. The screen
// closes itself before it opens the target.

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>

#include "app/data/entities/invoice.h"
#include "app/data/entities/patient_with_details.h"
#include "app/data/entities/prescription_with_details.h"
#include "app/data/services/prescriptions/scan/ai_scan_result.h"
#include "app/data/services/prescriptions/scan/scan_document_result.h"
#include "app/data/services/prescriptions/scan/scan_image_utils.h"
#include "app/ui/office/navigation/routes.h"
#include "app/ui/shared/views/capture/capture_tabs.h"
#include "platform/async/life_guard.h"

class Clock;
class QLabel;
class QStackedWidget;
class ToastService;
struct InsuredPersonData;

struct AiScannerDependencies {
    CaptureTabsDependencies capture;
    // The picture mirrored back when it was taken mirrored; none: taken as it is.
    std::function<QCoro::Task<FlippedImage>(QByteArray bytes)> correctMirroring;
    std::function<QCoro::Task<AiScanResult<ScanDocumentResult>>(QByteArray bytes)> scanDocument;
    // Throws CardReaderException (or anything else) when the card cannot be read.
    std::function<QCoro::Task<InsuredPersonData>()> readCard;
    // The current lists (the first value of their live queries).
    std::function<QCoro::Task<std::vector<PatientWithDetails>>()> patients;
    std::function<QCoro::Task<std::vector<PrescriptionWithDetails>>()> prescriptions;
    std::function<QCoro::Task<std::vector<Invoice>>()> invoices;
    std::shared_ptr<ToastService> toasts;
    const Clock* clock = nullptr;
    // Closes the screen, then opens the target when there is one. Pops the screen's route when not set.
    std::function<void(QWidget* screen, std::optional<PageRouteInfo> target)> leave;
};

class AiScannerScreen final : public QWidget {
    Q_OBJECT
public:
    explicit AiScannerScreen(AiScannerDependencies dependencies, QWidget* parent = nullptr);
    ~AiScannerScreen() override;

    bool isAnalysing() const { return !image_.isEmpty(); }
    bool isMirrored() const { return mirrored_; }
    void toggleMirrored();
    const QByteArray& analysedImage() const { return image_; }
    QString leadText() const;
    CaptureTabs* captureTabs() const { return tabs_; }
    QWidget* analysisView() const { return analysis_; }

    // What the capture tabs hand over: a picture, or a card to read.
    QCoro::Task<void> handleCapture(QByteArray bytes);
    QCoro::Task<void> handleCardRead();

private:
    void showAnalysis(const QByteArray& bytes);
    QCoro::Task<std::optional<PatientWithDetails>> findPatient(std::optional<QDate> birthDate, QString firstName,
                                                               QString lastName);
    QCoro::Task<void> routePerson(QVariantMap data);
    QCoro::Task<void> routePrescription(QVariantMap data);
    QCoro::Task<void> navigateForExistingPrescription(PatientWithDetails patient, PrescriptionWithDetails prescription);
    void leave(std::optional<PageRouteInfo> target = std::nullopt);
    void toastInfo(const QString& text);
    void toastError(const QString& text);

    AiScannerDependencies d_;
    QByteArray image_;
    bool mirrored_ = false;
    QLabel* lead_ = nullptr;
    QStackedWidget* body_ = nullptr;
    CaptureTabs* tabs_ = nullptr;
    QWidget* analysis_ = nullptr;
    // Toasts outlive the screen: they go to its window.
    QPointer<QWidget> toastContext_;
    LifeGuard alive_;
};

// The route's page: the screen inside the detail scaffold ("ai_scanner", "KI-Scanner").
QWidget* wrapAiScannerScreen(AiScannerScreen* screen);
