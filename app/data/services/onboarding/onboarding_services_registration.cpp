/*
 * Wires the onboarding finisher and the demo seeder into the service locator as lazy singletons.
 * Their factories collect the dependencies at the first lookup, so a required service may be
 * registered after this call but has to be there by then. Most optional services are checked at
 * that same moment; Preferences is the exception and is checked during registration. The factories
 * hold the locator and the clock by reference, so both must outlive any first lookup.
 */
#include "app/data/services/onboarding/onboarding_services_registration.h"

#include <memory>

#include "app/data/database/daos/prescription_treatment_dao.h"
#include "app/data/database/daos/therapist_treatment_dao.h"
#include "app/data/di/service_locator.h"
#include "app/data/services/access/app_lock_service.h"
#include "app/data/services/complaints/complaint_service.h"
#include "app/data/services/appointmentfinder/calendar_import_service.h"
#include "app/data/services/office/office_service.h"
#include "app/data/services/appointmentfinder/holiday_service.h"
#include "app/data/services/onboarding/demo_data_seeder.h"
#include "app/data/services/onboarding/demo_seeding_marker.h"
#include "app/data/services/onboarding/onboarding_finisher.h"
#include "app/data/services/onboarding/onboarding_flags.h"
#include "app/data/services/therapists/therapist_service.h"
#include "app/data/services/universal/universal_association_service.h"
#include "app/data/services/universal/universal_entity_service.h"
#include "app/data/services/universal/universal_one_to_many_service.h"
#include "platform/backend/backend_client.h"
#include "platform/errors/errors.h"
#include "platform/prefs/preferences.h"

namespace {

// Turns the service's false result into a StateError, so a caller that only awaits the task still
// learns of a failed upload. The parameters are taken by value because they live in the coroutine
// frame: the service and the image bytes stay valid while the upload is suspended.
QCoro::Task<void> uploadTherapistPhoto(std::shared_ptr<TherapistService> therapists, qint64 id, QByteArray bytes,
                                       QString extension)
{
    QCoro::Task<bool> uploading = therapists->uploadImageFromBytes(id, std::move(bytes), std::move(extension));
    if (!co_await std::move(uploading))
        throw StateError(QStringLiteral("Foto nicht gespeichert"));
}

} // namespace

void registerOnboardingServices(ServiceLocator& locator, Clock& clock,
                                std::function<void(const QString& event, Row properties)> track,
                                DemoDataSeeder::DocumentVersion documentVersion)
{
    locator.registerLazySingleton<OnboardingFinisher>([&locator, &clock, track = std::move(track)] {
        OnboardingFinisher::Dependencies dependencies;
        dependencies.office = locator.getShared<OfficeService>();
        dependencies.entities = locator.getShared<UniversalEntityService>();
        dependencies.children = locator.getShared<UniversalOneToManyService>();
        dependencies.client = locator.getShared<BackendClient>();
        // Decided once, when the finisher is created: a lock service registered after that is not
        // picked up, and setOwnPin keeps its default.
        if (locator.isRegistered<AppLockService>()) {
            dependencies.setOwnPin = [lock = locator.getShared<AppLockService>()](QString pin) {
                return lock->setOwnPin(std::move(pin));
            };
        }
        if (locator.isRegistered<TherapistService>()) {
            dependencies.uploadTherapistImage = [therapists = locator.getShared<TherapistService>()](
                                                    qint64 id, QByteArray bytes, QString extension) {
                // The lambda is not a coroutine itself. It copies its captured pointer into the
                // called coroutine's parameters, so a running upload does not depend on the lambda
                // still existing.
                return uploadTherapistPhoto(therapists, id, std::move(bytes), std::move(extension));
            };
        }
        if (locator.isRegistered<CalendarImportService>())
            dependencies.calendarImport = locator.getShared<CalendarImportService>();
        // Copied, not moved: the factory lambda is not mutable, so its captured callback is const.
        dependencies.track = track;
        // Hands over the notifier from the shared flags, not its present value, so both sides work
        // on the same object.
        dependencies.running = locator.get<OnboardingFlags>().persistenceRunning;
        return std::make_shared<OnboardingFinisher>(std::move(dependencies), clock);
    });
    // Checked now and not inside a factory, so the order of calls matters: Preferences registered
    // after this function leaves DemoSeedingMarker unregistered, and the seeder's optional lookup
    // below then finds none.
    if (locator.isRegistered<Preferences>()) {
        locator.registerLazySingleton<DemoSeedingMarker>(
            [&locator] { return std::make_shared<DemoSeedingMarker>(locator.getShared<Preferences>()); });
    }
    locator.registerLazySingleton<DemoDataSeeder>([&locator, &clock, documentVersion = std::move(documentVersion)] {
        DemoDataSeeder::Dependencies dependencies;
        dependencies.office = locator.getShared<OfficeService>();
        dependencies.entities = locator.getShared<UniversalEntityService>();
        dependencies.children = locator.getShared<UniversalOneToManyService>();
        dependencies.links = locator.getShared<UniversalAssociationService>();
        dependencies.therapistTreatments = locator.getShared<TherapistTreatmentDao>();
        dependencies.prescriptionTreatments = locator.getShared<PrescriptionTreatmentDao>();
        dependencies.client = locator.getShared<BackendClient>();
        dependencies.documentVersion = documentVersion;
        if (locator.isRegistered<ComplaintService>())
            dependencies.complaints = locator.getShared<ComplaintService>();
        // The same notifier under another name: a change the seeder makes here is what readers of
        // demoDataSeeded see.
        dependencies.pendingDemoCalendarJump = locator.get<OnboardingFlags>().demoDataSeeded;
        dependencies.marker = locator.getSharedIfRegistered<DemoSeedingMarker>();
        dependencies.holidays = locator.getSharedIfRegistered<HolidayService>();
        return std::make_shared<DemoDataSeeder>(std::move(dependencies), clock);
    });
}
