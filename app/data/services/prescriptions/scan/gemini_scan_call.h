#pragma once

// The one call of the backend's AI scan ("gemini_scan") that the prescription, document and identity
// scans share: the image shrunk to 1600 pixels at quality 90 as Base64, the answer's "data" as a map.

#include <exception>
#include <memory>

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QString>
#include <QVariant>

#include "app/data/services/prescriptions/scan/ai_scan_result.h"
#include "platform/values/row.h"

class BackendClient;

namespace gemini_scan {

// A JSON value as the scan-data map holds it: objects as QVariantMap, arrays as QVariantList, integers as
// int (qint64 beyond its range), other numbers as double, null as an invalid QVariant.
QVariant toVariant(const Row& value);

struct Request {
    QString type;          // "prescription", "document" or "patient_id"
    QString startLogLine;  // logged before anything else
    bool logCompressedSize = false;
    QString publicOfficeId; // sent only when not empty
};

// Sends the image and returns the answer's "data" map. Never throws: an image that does not decode, a
// failed call, a status other than 200 or an answer without a map under "data" give none, each with one
// developer log line.
QCoro::Task<AiScanMap> scan(std::shared_ptr<BackendClient> client, QByteArray bytes, Request request);

// "Error invoking gemini_scan: " and the error.
void logScanError(std::exception_ptr error);

} // namespace gemini_scan
