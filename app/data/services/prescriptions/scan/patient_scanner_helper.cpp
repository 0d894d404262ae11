/*
 * Prepares the request for an identity document or business card and leaves sending, error
 * handling and conversion to the shared scan call.
 */
#include "app/data/services/prescriptions/scan/patient_scanner_helper.h"

#include "app/data/services/prescriptions/scan/gemini_scan_call.h"
#include "platform/backend/backend_client.h"

using namespace Qt::StringLiterals;

PatientScannerHelper::PatientScannerHelper(std::shared_ptr<BackendClient> client) : client_(std::move(client)) {}

QCoro::Task<AiScanMap> PatientScannerHelper::scanPatientId(QByteArray bytes)
{
    gemini_scan::Request request;
    request.type = u"patient_id"_s;
    // The size has to be read here, before the bytes are moved into the call.
    request.startLogLine = u"Start scanning patient ID/business card: "_s + QString::number(bytes.size());
    return gemini_scan::scan(client_, std::move(bytes), std::move(request));
}
