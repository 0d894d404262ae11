#pragma once

#include <memory>

#include <QByteArray>
#include <QCoro/QCoroTask>

#include "app/data/services/prescriptions/scan/ai_scan_result.h"

class BackendClient;

// Sends an identity document or business card to the backend's AI scan for the patient's fields.
class PatientScannerHelper {
public:
    explicit PatientScannerHelper(std::shared_ptr<BackendClient> client);

    // The fields, or none (with the backend's refusal text when it gave one). Never throws.
    QCoro::Task<AiScanMap> scanPatientId(QByteArray bytes);

private:
    std::shared_ptr<BackendClient> client_;
};
