#pragma once

// Turns the image of a prescription form into the scan-data map, with on-device text recognition and the
// rule-based parser (retrying once on the mirrored image when the first reading is not plausible), or with
// the backend's AI scan. Which engine to use is the caller's choice; the service reads no settings.

#include <memory>
#include <optional>

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QVariantMap>

#include "app/data/services/prescriptions/scan/ai_scan_result.h"

class PrescriptionOcrParser;
class PrescriptionScannerHelper;
class ScanOrientationHelper;
class TextRecognitionService;

enum class PrescriptionScanStatus {
    recognized,     // a plausible reading; the outcome carries the scan-data map
    ocrImplausible, // text was read, but neither the image nor its mirror gave a plausible reading
    ocrUnsupported, // on-device text recognition is not available here
    failed,         // the image does not decode, or recognition failed outright
};

struct PrescriptionScanOutcome {
    PrescriptionScanStatus status = PrescriptionScanStatus::failed;
    std::optional<QVariantMap> data; // only with recognized
    // What the caller keeps as the scan: the re-encoded JPEG that was read, the mirrored JPEG when the
    // mirror won, or the bytes as passed in when they do not decode.
    QByteArray image;
};

class PrescriptionScanService {
public:
    struct Dependencies {
        std::shared_ptr<TextRecognitionService> textRecognition;
        std::shared_ptr<const PrescriptionOcrParser> parser;
        std::shared_ptr<PrescriptionScannerHelper> scanner;
        std::shared_ptr<ScanOrientationHelper> orientation;
    };

    explicit PrescriptionScanService(Dependencies dependencies);
    virtual ~PrescriptionScanService();

    // On-device reading of any decodable image. Never throws: every failure is an outcome.
    virtual QCoro::Task<PrescriptionScanOutcome> scanWithOcr(QByteArray imageBytes);

    // The AI scan of a photo corrected for mirroring; the map gains "_scan_image_bytes" (the corrected
    // JPEG) when the correction changed the image. None on any failure, with the backend's refusal text
    // when it gave one. Never throws.
    virtual QCoro::Task<AiScanMap> scanWithAi(QByteArray imageBytes);

private:
    Dependencies dependencies_;
};
