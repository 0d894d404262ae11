#pragma once

// The "Übersicht" of an opened appointment: the open hints with the buttons that settle them, the
// appointment's own fields with their dialogs, the prescription, the treatment, the patient's master data,
// consent and anamnesis, the note and the management actions, as tiles of a masonry grid (one column
// below 700 pixels, two below 1100, then three). The tiles are built anew only when what they show changed.

#include <functional>
#include <memory>

#include <QString>
#include <QStringList>
#include <QWidget>

#include "app/data/entities/appointment_with_details.h"
#include "app/ui/office/navigation/page_route_info.h"
#include "platform/time/clock.h"
#include "platform/time/scheduler.h"

class AppointmentDetailViewModel;
class MasonryGrid;
class QVBoxLayout;

class OverviewTab final : public QWidget {
    Q_OBJECT
public:
    struct Actions {
        std::function<void()> statusDialog;
        std::function<void()> typeDialog;
        std::function<void()> roomDialog;
        std::function<void()> treatmentsDialog;
        std::function<void()> noteDialog;
        std::function<void()> openReport;
        std::function<void()> moveHint;
        std::function<void(const AppointmentWithDetails& entry, bool forward)> navigateSequence;
        // Opens a page on top.
        std::function<void(PageRouteInfo route)> navigate;
        // The patient questionnaire overview; the signatures are read again when it closes.
        std::function<void()> openFormOverview;
        // Builds the anamnesis and consent tiles; none leaves them out.
        std::function<QWidget*()> anamneseSection;
        std::function<QWidget*()> consentSection;
        // "Termin löschen" after its question; the page closes once deleted.
        std::function<void()> deleteAppointment;
        bool mayViewHistory = false;
        std::function<void(const QString& tableName, qint64 recordId)> openHistory;
    };

    OverviewTab(std::shared_ptr<AppointmentDetailViewModel> viewModel, Actions actions, const Clock& clock,
                Scheduler& scheduler, QWidget* parent = nullptr);

    void render();
    // The questionnaire overview, as the hints open it.
    void openFormOverview();
    MasonryGrid* grid() const { return grid_; }
    // The titles of the tiles in order ("" for a tile without one).
    QStringList tileTitles() const;
    bool showsDeletedTitle() const { return deletedTitle_ != nullptr; }

private:
    QString fingerprint() const;
    void rebuild();
    QWidget* hintsSection();
    QWidget* appointmentSection();
    QWidget* prescriptionSection();
    QWidget* treatmentSection();
    QWidget* patientSection();
    QWidget* noteSection();
    QWidget* managementSection();

    std::shared_ptr<AppointmentDetailViewModel> viewModel_;
    Actions actions_;
    const Clock& clock_;
    Scheduler& scheduler_;
    QVBoxLayout* layout_;
    QWidget* deletedTitle_ = nullptr;
    MasonryGrid* grid_ = nullptr;
    QString shown_;
};
