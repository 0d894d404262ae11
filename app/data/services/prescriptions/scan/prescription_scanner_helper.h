#pragma once

#include <memory>

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QString>

#include "app/data/services/prescriptions/scan/ai_scan_result.h"

class BackendClient;

// Sends a prescription image to the backend's AI scan and returns the scan-data map it recognised.
class PrescriptionScannerHelper {
public:
    explicit PrescriptionScannerHelper(std::shared_ptr<BackendClient> client);
    virtual ~PrescriptionScannerHelper();

    // The map, or none (with the backend's refusal text when it gave one). Never throws. The practice id
    // goes along only when not empty.
    virtual QCoro::Task<AiScanMap> scanPrescription(QByteArray bytes, QString publicOfficeId = {});

    // The image at 1600 pixels and quality 90 as Base64; throws FormatError when it does not decode.
    static QCoro::Task<QString> compressAndEncodeBase64(QByteArray bytes);

private:
    std::shared_ptr<BackendClient> client_;
};
