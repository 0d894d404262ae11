#pragma once

#include <memory>

#include <QByteArray>
#include <QCoro/QCoroTask>

#include "app/data/services/prescriptions/scan/ai_scan_result.h"
#include "app/data/services/prescriptions/scan/scan_document_result.h"

class BackendClient;

// Sends an image of any document to the backend's AI scan, which tells its kind and its fields.
class ScanDocumentHelper {
public:
    explicit ScanDocumentHelper(std::shared_ptr<BackendClient> client);

    // The document, or none (with the backend's refusal text when it gave one). Never throws; a kind that
    // is present but no text counts as a failed scan.
    QCoro::Task<AiScanResult<ScanDocumentResult>> scan(QByteArray bytes);

private:
    std::shared_ptr<BackendClient> client_;
};
