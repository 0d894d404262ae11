/*
 * Builds the patient screens from the services in the locator. Each builder gathers the data
 * streams and services its view model needs, creates the view model as a shared object and hands
 * it to a new screen. The patients tab is entered in the tab page table, while the selection is
 * built from route arguments that say what the chosen patient is for.
 */
#include "app/ui/office/screens/patients/patient_screens_registration.h"

#include "app/data/di/service_locator.h"
#include "app/data/entities/invoice.h"
#include "app/data/entities/patient_signature.h"
#include "app/data/services/appointments/dragged_slot_duration.h"
#include "app/data/services/notify/toast_service.h"
#include "app/data/services/patients/patient_service.h"
#include "app/data/services/prescriptions/prescription_service.h"
#include "app/data/services/universal/universal_entity_service.h"
#include "app/ui/office/navigation/routes.h"
#include "app/ui/office/screens/patients/patient_selection_screen.h"
#include "app/ui/office/screens/patients/patients_screen.h"
#include "app/ui/office/screens/shared/direct_slot_appointment.h"

void registerPatientTabPages(TabPageFactories& pages)
{
    pages.insert(PatientsRoute::kName, createPatientsScreen);
}

QWidget* createPatientsScreen(ServiceLocator& locator, const PageRouteInfo&)
{
    UniversalEntityService& entities = locator.get<UniversalEntityService>();
    auto viewModel = std::make_shared<PatientsViewModel>(PatientsViewModel::Dependencies{
        .patients = locator.get<PatientService>().observePatientsWithDetails(),
        .therapists = entities.observe<Therapist>(),
        .signatures = entities.observe<PatientSignature>(),
        .toasts = locator.getShared<ToastService>(),
    });
    return new PatientsScreen(std::move(viewModel));
}

QWidget* createPatientSelectionScreen(ServiceLocator& locator, const PageRouteInfo& route)
{
    // Stays at its defaults when the route carries no arguments of this type. Tapping a patient
    // then leads to the appointment planner, because neither a mode nor a start time is set.
    PatientSelectionSlot slot;
    if (const auto* args = route.argsAs<PatientSelectionRouteArgs>()) {
        slot.start = args->preSelectedDateTime;
        slot.therapistId = args->preSelectedTherapistId;
        slot.durationMinutes = args->preSelectedDurationMinutes;
        slot.forManualInvoice = args->forManualInvoice;
        slot.forWaitlist = args->forWaitlist;
    }
    UniversalEntityService& entities = locator.get<UniversalEntityService>();
    // The program's clock decides which prescription is still active, as it does for the booking itself.
    const std::shared_ptr<Clock> registered = locator.getSharedIfRegistered<Clock>();
    // View model and screen keep this clock without owning it, and the local shared pointer ends
    // with this function. A registered clock therefore has to stay alive in the locator for as
    // long as the screen exists.
    const Clock& clock = registered ? *registered : Clock::system();
    auto viewModel = std::make_shared<PatientSelectionViewModel>(
        PatientSelectionViewModel::Dependencies{
            .patients = locator.get<PatientService>().observePatientsWithDetails(),
            .therapists = entities.observe<Therapist>(),
            .prescriptions = locator.get<PrescriptionService>().observePrescriptionsWithDetails(),
            .invoices = entities.observe<Invoice>(),
            .booking = locator.getShared<SlotAppointmentBooking>(),
            .draggedSlot = locator.getShared<DraggedSlotDuration>(),
            .toasts = locator.getShared<ToastService>(),
            .clock = &clock,
        },
        slot);
    // The empty navigation makes the screen supply its own push and replace through the router it
    // sits in.
    return new PatientSelectionScreen(std::move(viewModel), {}, clock);
}
