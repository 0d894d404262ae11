#pragma once

// The full page of one postal letter: the letter as a PDF preview, "Drucken", "Als verschickt markieren"
// while it is open, the patient header with the letter's status, and a banner while the patient's postal
// address is incomplete.

#include <functional>
#include <memory>

#include <QByteArray>
#include <QWidget>

#include "app/ui/office/screens/communication/briefversand_detail_view_model.h"
#include "platform/async/life_guard.h"

class DetailScreen;
class PatientHeader;
class QBuffer;
class QPdfDocument;
class QPdfView;
class QVBoxLayout;
class StatusPill;

class BriefversandDetailScreen final : public QWidget {
    Q_OBJECT
public:
    struct Navigation {
        std::function<void(const PatientWithDetails&)> openPatient;
        std::function<void(qint64 therapistId)> openTherapist;
        // One step back; the router's when none.
        std::function<void()> close;
    };

    BriefversandDetailScreen(std::shared_ptr<BriefversandDetailViewModel> viewModel, Navigation navigation = {},
                             QWidget* parent = nullptr);
    ~BriefversandDetailScreen() override;

    BriefversandDetailViewModel& viewModel() const { return *viewModel_; }
    DetailScreen* detail() const { return detail_; }
    // Null until the patient is loaded.
    PatientHeader* patientHeader() const { return header_; }
    StatusPill* statusPill() const { return pill_; }
    // Shown while the letter is open and the address incomplete.
    QWidget* addressBanner() const { return banner_; }
    QWidget* addressButton() const { return addressButton_; }
    bool isMarkSentEnabled() const;
    // The pages of the preview; 0 while empty.
    int previewPageCount() const;

    // The bottom bar's actions.
    void printLetter();
    QCoro::Task<void> onMarkSentPressed();

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void render();
    void showPdf(QByteArray bytes);
    void fitPages();
    void placeOverlay();
    void openPatient();
    QCoro::Task<void> loadPreview();
    QCoro::Task<void> markSentAndClose();

    std::shared_ptr<BriefversandDetailViewModel> viewModel_;
    Navigation navigation_;
    DetailScreen* detail_ = nullptr;
    QWidget* content_ = nullptr;
    QPdfView* view_ = nullptr;
    QPdfDocument* document_ = nullptr;
    QBuffer* buffer_ = nullptr;
    QByteArray bytes_;
    QWidget* overlay_ = nullptr;
    QVBoxLayout* overlayColumn_ = nullptr;
    PatientHeader* header_ = nullptr;
    StatusPill* pill_ = nullptr;
    QWidget* banner_ = nullptr;
    QWidget* addressButton_ = nullptr;
    qint64 shownRevision_ = -1;
    LifeGuard life_;
};
