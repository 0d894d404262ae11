/*
 * Fills in a scan request of type "prescription" and hands it with the image to the shared scan
 * call, whose answer is returned as it is.
 */
#include "app/data/services/prescriptions/scan/prescription_scanner_helper.h"

#include "app/data/services/prescriptions/scan/gemini_scan_call.h"
#include "app/data/services/prescriptions/scan/scan_image_utils.h"
#include "platform/backend/backend_client.h"

using namespace Qt::StringLiterals;

PrescriptionScannerHelper::PrescriptionScannerHelper(std::shared_ptr<BackendClient> client) : client_(std::move(client)) {}

PrescriptionScannerHelper::~PrescriptionScannerHelper() = default;

QCoro::Task<AiScanMap> PrescriptionScannerHelper::scanPrescription(QByteArray bytes, QString publicOfficeId)
{
    gemini_scan::Request request;
    request.type = u"prescription"_s;
    request.startLogLine = u"Start scanning prescription: "_s + QString::number(bytes.size());
    request.logCompressedSize = true;
    request.publicOfficeId = std::move(publicOfficeId);
    return gemini_scan::scan(client_, std::move(bytes), std::move(request));
}

// The arguments are quality first, then the longest side, the reverse of compress. Being a
// coroutine, it delivers a FormatError to the caller when the task is awaited, not at the call.
QCoro::Task<QString> PrescriptionScannerHelper::compressAndEncodeBase64(QByteArray bytes)
{
    co_return ScanImageUtils::compressToBase64(bytes, 90, 1600);
}
