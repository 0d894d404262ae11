#pragma once

// The overview of a prescription, shown by the prescription record and embedded in the appointment page:
// the hints above a new prescription, the completeness banner and the deadlines, then the cards in a
// masonry grid (1 column below 700 pixels of screen, 2 below 1100, else 3). An orphan shows only its
// appointments and the administration.
//
// Decided: the cards stay while the page lives and build their bodies anew only when what they show
// changed; a keystroke reaches only what follows it (the count hint, the banner, the badges through
// liveChanged), so the field keeps focus and cursor. The grid is made anew only when the set of cards
// changes (the statutory card, the picture, the history).

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>

#include "app/ui/office/screens/patients/detail/prescriptiondetail/prescription_card_parts.h"
#include "app/ui/office/screens/patients/detail/prescriptiondetail/prescription_detail_view_model.h"
#include "platform/async/life_guard.h"

class AppointmentsSection;
class MasonryGrid;
class PatientDiffSection;
class PatientInfoSection;
class PrescriptionAdmin;
class PrescriptionCompletenessBanner;
class PrescriptionDetailsSection;
class PrescriptionTreatmentsSection;
class QVBoxLayout;

class PrescriptionDetailContent final : public QWidget {
    Q_OBJECT
public:
    struct Options {
        bool showAdmin = false;
        bool showPatientDiff = false;
        // The content is the form whose fields the save step validates.
        bool isForm = false;
        // Booking led here for a patient without an active prescription.
        bool showNoActivePrescriptionHint = false;
        // The scan action; none until scanning is there (its buttons are left out).
        std::function<void()> scan;
        std::function<void()> bannerScan;
        // In the appointment page: the appointment shown there, and what opening an appointment does.
        std::optional<qint64> highlightedAppointmentId;
        std::function<void(const AppointmentWithDetails& entry)> openAppointment;
    };
    struct Services {
        std::function<void(QWidget* context, PageRouteInfo route)> navigate;
        std::function<QCoro::Task<bool>(QWidget* context, PrescriptionConfirmQuestion question)> ask;
        bool canViewHistory = false;
        std::function<void(const QString& tableName, qint64 recordId)> openHistory;
        // After a delete went through: the prescription's page goes.
        std::function<void(QWidget* context)> leave;
        // The screen's width; the window's when none.
        std::function<int()> screenWidth;
        Scheduler* scheduler = &Scheduler::system();
    };

    PrescriptionDetailContent(PrescriptionDetailViewModel& viewModel, Options options, Services services,
                              QWidget* parent = nullptr);
    ~PrescriptionDetailContent() override;

    // Writes the view model's state into the cards.
    void render();
    // What follows a keystroke: hints, banner; then liveChanged.
    void refreshLive();
    // Focuses the input of `field` when it is shown.
    bool focusField(PrescriptionFormField field);
    // Enters edit mode and focuses `field` once the form shows.
    void tapToEdit(std::optional<PrescriptionFormField> field);
    // The missing fields the cards highlight: only while the view model asks for it.
    QList<PrescriptionRequiredField> highlightedMissing() const;
    int columnCount() const;
    int screenWidth() const;

    PrescriptionCompletenessBanner* banner() const { return banner_; }
    AppointmentsSection* appointmentsSection() const;
    MasonryGrid* grid() const { return grid_; }
    PrescriptionDetailsSection* detailsSection() const { return details_; }
    PrescriptionTreatmentsSection* treatmentsSection() const { return treatments_; }
    PrescriptionAdmin* admin() const { return admin_; }
    PatientDiffSection* patientDiff() const { return patientDiff_; }
    // The object names of the shown cards in grid order.
    QStringList cardNames() const;

signals:
    void liveChanged();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QString structureKey() const;
    QString appointmentsKey() const;
    QString adminKey() const;
    void rebuildStructure();
    QWidget* makeAppointmentsSection();
    QWidget* makeAdmin();
    PrescriptionCardContext cardContext();
    std::vector<PrescriptionCard*> cards() const;
    void openReport(const AppointmentWithDetails& entry);
    void planMissing();

    PrescriptionDetailViewModel& viewModel_;
    Options options_;
    Services services_;
    QVBoxLayout* layout_;
    QWidget* top_ = nullptr;
    QVBoxLayout* topLayout_ = nullptr;
    QWidget* appointmentsHolder_ = nullptr;
    QWidget* adminHolder_ = nullptr;
    PrescriptionCompletenessBanner* banner_ = nullptr;
    QWidget* deadlinesHolder_ = nullptr;
    MasonryGrid* grid_ = nullptr;
    PrescriptionDetailsSection* details_ = nullptr;
    PrescriptionTreatmentsSection* treatments_ = nullptr;
    PrescriptionAdmin* admin_ = nullptr;
    PatientDiffSection* patientDiff_ = nullptr;
    std::vector<PrescriptionCard*> cards_;
    QString structure_;
    QString appointmentsShown_;
    QString adminShown_;
    QString deadlinesShown_;
    int columns_ = 0;
    std::vector<QMetaObject::Connection> fieldConnections_;
    LifeGuard alive_;
};
