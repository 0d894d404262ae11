#include "app/ui/office/screens/patients/detail/prescriptiondetail/prescription_detail_factory.h"

#include "app/data/di/service_locator.h"
#include "app/data/services/access/permission_service.h"
#include "app/data/services/appointments/appointment_service.h"
#include "app/data/services/office/office_service.h"
#include "app/data/services/patients/address_service.h"
#include "app/data/services/prescriptions/prescription_service.h"
#include "app/data/services/therapists/therapist_service.h"
#include "app/data/services/universal/universal_association_service.h"
#include "app/data/services/universal/universal_entity_service.h"
#include "app/ui/office/navigation/routes.h"
#include "app/ui/shared/views/dialogs/dialogs.h"
#include "platform/backend/backend_client.h"

namespace {

QCoro::Task<bool> askPrescriptionQuestion(QWidget* parent, PrescriptionConfirmQuestion question)
{
    DialogAlert::Options options;
    options.title = question.title;
    options.message = question.message;
    options.primaryLabel = question.confirmLabel;
    options.cancelLabel = question.cancelLabel;
    options.maxWidth = question.width;
    const std::optional<bool> answer = co_await DialogAlert::show(parent, std::move(options));
    co_return answer.value_or(false);
}

QCoro::Task<qint64> prescriptionOfficeId(std::shared_ptr<OfficeService> office)
{
    co_return co_await office->getOfficeId();
}

} // namespace

std::shared_ptr<PrescriptionDetailViewModel> createPrescriptionDetailViewModel(ServiceLocator& locator,
                                                                               const PrescriptionDetailRouteArgs& args)
{
    if (!args.patient)
        return nullptr;
    std::shared_ptr<OfficeService> office = locator.getShared<OfficeService>();
    std::shared_ptr<AppointmentService> appointments = locator.getShared<AppointmentService>();
    PrescriptionDetailViewModel::Dependencies dependencies{
        .toasts = locator.getShared<ToastService>(),
        .entities = locator.getShared<UniversalEntityService>(),
        .links = locator.getShared<UniversalAssociationService>(),
        .client = locator.getShared<BackendClient>(),
        .address = locator.getShared<AddressService>(),
        .prescriptions = locator.get<PrescriptionService>().observePrescriptionsWithDetails(),
        .appointmentsForPrescription =
            [appointments](qint64 id) { return appointments->observeAppointmentsForPrescriptionForPatient(id); },
        .isSingleTherapistPractice = locator.get<TherapistService>().observeIsSingleTherapistPractice(),
        .office = office->observeOffice(),
        .permissions = locator.get<PermissionService>().observe(),
        .officeId = [office] { return prescriptionOfficeId(office); },
        .confirm = askPrescriptionQuestion,
    };
    std::optional<PrescriptionWithDetails> prescription;
    if (args.prescriptionWithDetails)
        prescription = *args.prescriptionWithDetails;
    return std::make_shared<PrescriptionDetailViewModel>(
        std::move(dependencies), *args.patient, std::move(prescription),
        PrescriptionDetailViewModel::Options{.carryoverFromScan = args.carryoverFromScan,
                                             .prefilledScanData = args.prefilledScanData,
                                             .startInEditMode = args.startInEditMode});
}
