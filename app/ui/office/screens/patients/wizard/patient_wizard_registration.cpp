/*
 * Builds the patient wizard page for a route. The route's optional arguments are turned into view
 * model arguments, the services come from the locator, and both go into a view model that is
 * handed to a new screen. Booking a slot, finding a therapist's therapy type and creating an
 * orphan prescription are passed in as callbacks, so the view model is given functions for them
 * rather than the services behind them.
 */
#include "app/ui/office/screens/patients/wizard/patient_wizard_registration.h"

#include "app/data/di/service_locator.h"
#include "app/data/services/appointments/dragged_slot_duration.h"
#include "app/data/services/notify/toast_service.h"
#include "app/data/services/office/office_service.h"
#include "app/data/services/patients/address_service.h"
#include "app/data/services/prescriptions/orphan_prescription.h"
#include "app/data/services/prescriptions/prescription_service.h"
#include "app/data/services/universal/universal_association_service.h"
#include "app/data/services/universal/universal_entity_service.h"
#include "app/ui/office/navigation/routes.h"
#include "app/ui/office/screens/patients/wizard/patient_wizard_screen.h"
#include "app/ui/office/screens/shared/direct_slot_appointment.h"

// Copies what the route points to, so the result does not depend on the route's objects. Null
// gives default arguments, and null entries in the prescription list are dropped: three entries
// with a null in the middle give two, in the same order.
PatientWizardArgs patientWizardArgsFrom(const PatientWizardRouteArgs* given)
{
    PatientWizardArgs args;
    if (given) {
        args.initialName = given->initialName;
        if (given->patient)
            args.patient = *given->patient;
        for (const RouteObject<PrescriptionWithDetails>& prescription : given->activePrescriptions) {
            if (prescription)
                args.activePrescriptions.push_back(*prescription);
        }
        args.preSelectedStart = given->preSelectedStart;
        args.preSelectedTherapistId = given->preSelectedTherapistId;
    }
    return args;
}

QWidget* createPatientWizardScreen(ServiceLocator& locator, const PageRouteInfo& route)
{
    PatientWizardArgs args = patientWizardArgsFrom(route.argsAs<PatientWizardRouteArgs>());
    const std::shared_ptr<UniversalEntityService> entities = locator.getShared<UniversalEntityService>();
    const std::shared_ptr<OfficeService> office = locator.getShared<OfficeService>();
    const std::shared_ptr<ToastService> toasts = locator.getShared<ToastService>();
    // The orphan callback below captures this by value and so holds its own share of the entity
    // service after this function has returned.
    OrphanPrescriptionSource orphans{
        .prescriptions = locator.get<PrescriptionService>().observePrescriptionsWithDetails(),
        .invoices = entities->observe<Invoice>(),
        .entities = entities,
    };
    // Two callbacks below each keep a share of the booking, since they run long after this
    // function.
    const std::shared_ptr<SlotAppointmentBooking> booking = locator.getShared<SlotAppointmentBooking>();
    auto viewModel = std::make_shared<PatientWizardViewModel>(
        PatientWizardViewModel::Dependencies{
            .therapists = entities->observe<Therapist>(),
            .treatments = entities->observe<Treatment>(),
            .office = office->observeOffice(),
            .entities = entities,
            .links = locator.getShared<UniversalAssociationService>(),
            .officeIds = office,
            .address = locator.getSharedIfRegistered<AddressService>(),
            .toasts = locator.getShared<ToastService>(),
            .therapyTypeOf = [booking](std::optional<qint64> therapistId) {
                return booking->therapyTypeForTherapist(therapistId);
            },
            .bookSlot = [booking](QWidget* context, std::optional<int> minutes, PrescriptionWithDetails prescription,
                                  PatientWithDetails patient, std::optional<qint64> therapistId, DateTime start) {
                return booking->createAppointmentForSlot(context, minutes, std::move(prescription), std::move(patient),
                                                         therapistId, start);
            },
            .draggedSlot = locator.getShared<DraggedSlotDuration>(),
            .orphanPrescription = [orphans](qint64 officeId, qint64 patientId) {
                return findOrCreateOrphanPrescription(orphans, officeId, patientId);
            },
        },
        std::move(args));
    PatientWizardScreen::Dependencies screen;
    // The screen stores only a raw pointer, so the registered scheduler must outlive the page.
    // With none registered the default, Scheduler::system(), stays in place.
    if (const std::shared_ptr<Scheduler> scheduler = locator.getSharedIfRegistered<Scheduler>())
        screen.scheduler = scheduler.get();
    // Created without a parent: the caller takes over the widget.
    return new PatientWizardScreen(std::move(viewModel), screen);
}
