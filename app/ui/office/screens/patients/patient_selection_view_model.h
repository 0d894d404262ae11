#pragma once

// "Patientenauswahl": for whom is this? A tap on a patient continues by how the screen was opened: a manual
// invoice or a waitlist entry for the patient, the booking of a calendar slot on the patient's active
// prescription (after the question), the new-patient wizard for a patient without one, or, without a slot,
// appointment planning for the patient.

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <QCoro/QCoroTask>
#include <QSet>

#include "app/data/entities/invoice.h"
#include "app/data/entities/patient_with_details.h"
#include "app/data/entities/prescription_with_details.h"
#include "app/data/entities/therapist.h"
#include "app/ui/office/navigation/page_route_info.h"
#include "app/ui/office/screens/patients/patient_list_view_model.h"
#include "app/ui/shared/views/fields/text_controller.h"
#include "platform/reactive/stream.h"
#include "platform/time/clock.h"

class DraggedSlotDuration;
class SlotAppointmentBooking;

struct PatientSelectionState {
    QString filterText;
    SharedPatientList allPatients;
    SharedPatientList filteredPatients;
    std::vector<Therapist> therapists;
    bool showFilter = false;
    bool filteredBirthday = false;
    bool filteredHasNextAppointment = false;
    QSet<qint64> selectedTherapistIds;
    // Bumped with every list from a stream.
    qint64 revision = 0;

    // Lists compare by their ids in order, plus the revision.
    bool operator==(const PatientSelectionState& other) const;
};

// How the screen was opened.
struct PatientSelectionSlot {
    std::optional<DateTime> start;
    std::optional<qint64> therapistId;
    std::optional<int> durationMinutes;
    bool forManualInvoice = false;
    bool forWaitlist = false;
};

class PatientSelectionViewModel final : public PatientListViewModel<PatientSelectionState> {
    Q_OBJECT
public:
    struct Dependencies {
        Stream<std::vector<PatientWithDetails>> patients;
        Stream<std::vector<Therapist>> therapists;
        Stream<std::vector<PrescriptionWithDetails>> prescriptions;
        Stream<std::vector<Invoice>> invoices;
        std::shared_ptr<SlotAppointmentBooking> booking;
        std::shared_ptr<DraggedSlotDuration> draggedSlot;
        std::shared_ptr<ToastService> toasts;
        const Clock* clock = &Clock::system();
    };
    // Where a tap leads: pushes a route on top, or replaces the selection with it.
    struct Navigation {
        std::function<void(PageRouteInfo)> push;
        std::function<void(PageRouteInfo)> replace;
    };

    PatientSelectionViewModel(Dependencies dependencies, PatientSelectionSlot slot, QObject* parent = nullptr);
    ~PatientSelectionViewModel() override;

    const std::shared_ptr<TextController>& searchInput() const { return searchInput_; }
    bool patientsLoaded() const { return patientsLoaded_; }
    bool isSelecting() const { return selecting_; }
    const PatientSelectionSlot& slot() const { return slot_; }
    // How the screen navigates (the screen also hands itself over as dialog parent).
    void setNavigation(Navigation navigation) { navigation_ = std::move(navigation); }

    // The tap rules, in order: manual invoice, waitlist, slot, planning. A patient without id is never taken.
    QCoro::Task<void> onPatientTapped(PatientWithDetails patient);
    // Books the slot for the patient; a second call while one runs does nothing.
    QCoro::Task<void> selectPatientForSlot(PatientWithDetails patient);
    // The wizard with the typed name (untrimmed) and the slot values.
    void openPatientWizard();
    // Enter in the search box: opens the wizard when the first list arrived, nothing matches and the text is
    // not only blanks.
    void submitSearch();

private:
    std::vector<PatientWithDetails> filtered(const PatientFilters& filters) const override;
    std::vector<PatientWithDetails> sorted(std::vector<PatientWithDetails> patients) const override;
    void listenForPatients();
    QCoro::Task<void> selectPatientForSlotInternal(PatientWithDetails patient);
    QCoro::Task<void> openTerminplannerForPatient(PatientWithDetails patient);
    // The prescriptions and invoices of now; a failed load counts as none.
    QCoro::Task<std::vector<PrescriptionWithDetails>> loadPrescriptions();
    QCoro::Task<std::vector<Invoice>> loadInvoices();

    Dependencies dependencies_;
    PatientSelectionSlot slot_;
    std::shared_ptr<TextController> searchInput_;
    bool patientsLoaded_ = false;
    bool selecting_ = false;
    Navigation navigation_;
};
