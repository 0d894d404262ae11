/*
 * Registers the prescription scan service as a lazy singleton whose factory puts together text
 * recognition, the parser and the two helpers that use the backend.
 */
#include "app/data/services/prescriptions/scan/prescription_scan_registration.h"

#include "app/data/di/service_locator.h"
#include "app/data/services/devices/text_recognition_service.h"
#include "app/data/services/prescriptions/ocr/prescription_ocr_parser.h"
#include "app/data/services/prescriptions/scan/prescription_scan_service.h"
#include "app/data/services/prescriptions/scan/prescription_scanner_helper.h"
#include "app/data/services/prescriptions/scan/scan_orientation_helper.h"

void registerPrescriptionScanService(ServiceLocator& locator, std::shared_ptr<BackendClient> client,
                                     QPointer<BinaryMessenger> messenger, const Clock& clock)
{
    // The factory holds its own copies of client and messenger, but only a reference to the clock.
    // The clock therefore has to outlive the registration and not just this call.
    locator.registerLazySingleton<PrescriptionScanService>([client, messenger, &clock] {
        PrescriptionScanService::Dependencies dependencies;
        dependencies.textRecognition = std::make_shared<TextRecognitionService>(messenger);
        dependencies.parser = std::make_shared<const PrescriptionOcrParser>(clock);
        // Scanner and orientation helper share the one backend client.
        dependencies.scanner = std::make_shared<PrescriptionScannerHelper>(client);
        dependencies.orientation = std::make_shared<ScanOrientationHelper>(client);
        return std::make_shared<PrescriptionScanService>(std::move(dependencies));
    });
}
