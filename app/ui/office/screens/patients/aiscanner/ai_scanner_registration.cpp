/*
 * Builds the scanner page by filling one dependency struct with callbacks and handing it to the
 * screen, so the screen itself never sees the locator. The backend client, the entity service and
 * the three list streams are fetched up front. Image correction, document scanning, card reading
 * and list loading run later, as coroutines started through those callbacks. Toasts, card reader
 * and clock are optional registrations, while the other services are requested without such a
 * check.
 */
#include "app/ui/office/screens/patients/aiscanner/ai_scanner_registration.h"

#include "app/data/di/service_locator.h"
#include "app/data/entities/invoice.h"
#include "app/data/services/devices/card_reader_service.h"
#include "app/data/services/devices/insured_person_data.h"
#include "app/data/services/devices/scanner_service.h"
#include "app/data/services/notify/toast_service.h"
#include "app/data/services/office/file_picker.h"
#include "app/data/services/patients/patient_service.h"
#include "app/data/services/prescriptions/prescription_service.h"
#include "app/data/services/prescriptions/scan/scan_document_helper.h"
#include "app/data/services/prescriptions/scan/scan_orientation_helper.h"
#include "app/data/services/universal/universal_entity_service.h"
#include "app/ui/office/screens/patients/aiscanner/ai_scanner_screen.h"
#include "app/ui/office/screens/shared/capture/system_capture.h"
#include "platform/backend/backend_client.h"
#include "platform/prefs/preferences.h"
#include "platform/reactive/first.h"
#include "platform/time/clock.h"

namespace {

// A list that cannot be read counts as empty: the scan then finds nobody and offers a new record.
template<class T>
QCoro::Task<std::vector<T>> currentRows(Stream<std::vector<T>> stream)
{
    try {
        // The await has to stay inside the try block, because an error raised while waiting
        // surfaces here and not where the stream was created.
        co_return co_await first(std::move(stream));
    } catch (...) {
    }
    co_return {};
}

// A free function and not a coroutine lambda: its parameters are kept in the coroutine frame, so
// helper and bytes survive a suspension even if the calling lambda is destroyed meanwhile.
// Captures of a coroutine lambda would not. scanWith and readWith follow the same pattern.
QCoro::Task<FlippedImage> correctWith(std::shared_ptr<ScanOrientationHelper> helper, QByteArray bytes)
{
    co_return co_await helper->correctMirroring(std::move(bytes));
}

QCoro::Task<AiScanResult<ScanDocumentResult>> scanWith(std::shared_ptr<ScanDocumentHelper> helper, QByteArray bytes)
{
    co_return co_await helper->scan(std::move(bytes));
}

QCoro::Task<InsuredPersonData> readWith(std::shared_ptr<CardReaderService> reader)
{
    co_return co_await reader->readInsuranceCard();
}

} // namespace

QWidget* createAiScannerScreen(ServiceLocator& locator, const PageRouteInfo&)
{
    const std::shared_ptr<BackendClient> client = locator.getShared<BackendClient>();
    const std::shared_ptr<UniversalEntityService> entities = locator.getShared<UniversalEntityService>();
    const Stream<std::vector<PatientWithDetails>> patients = locator.get<PatientService>().observePatientsWithDetails();
    const Stream<std::vector<PrescriptionWithDetails>> prescriptions
        = locator.get<PrescriptionService>().observePrescriptionsWithDetails();
    const Stream<std::vector<Invoice>> invoices = entities->observe<Invoice>();

    AiScannerDependencies d;
    d.toasts = locator.getSharedIfRegistered<ToastService>();
    d.capture = systemCaptureDependencies(locator, d.toasts, true);
    // The helper is created once and shared by each call of this callback.
    d.correctMirroring = [helper = std::make_shared<ScanOrientationHelper>(client)](QByteArray bytes) {
        return correctWith(helper, std::move(bytes));
    };
    d.scanDocument = [helper = std::make_shared<ScanDocumentHelper>(client)](QByteArray bytes) {
        return scanWith(helper, std::move(bytes));
    };
    // Without a registered reader, readCard is not assigned here.
    if (const auto reader = locator.getSharedIfRegistered<CardReaderService>())
        d.readCard = [reader] { return readWith(reader); };
    d.patients = [patients] { return currentRows(patients); };
    d.prescriptions = [prescriptions] { return currentRows(prescriptions); };
    d.invoices = [invoices] { return currentRows(invoices); };
    // Only a raw pointer is handed over, which does not extend the clock's life, so another owner
    // has to keep it alive as long as the screen uses it.
    if (const auto clock = locator.getSharedIfRegistered<Clock>())
        d.clock = clock.get();
    return wrapAiScannerScreen(new AiScannerScreen(std::move(d)));
}
