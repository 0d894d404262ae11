/*
 * Reads a prescription image either with on-device text recognition or through the backend, both
 * as coroutines over a shared set of helpers. The on-device path re-encodes the image once,
 * recognises and parses it, and turns to a mirrored copy only when the first reading is not
 * plausible; the parser's score then decides between the two. The backend path has the orientation
 * helper undo mirroring first and sends the corrected bytes to the scanner. Failures on the device
 * path become a status together with an image the caller can still keep.
 */
#include "app/data/services/prescriptions/scan/prescription_scan_service.h"

#include "app/data/services/devices/text_recognition_service.h"
#include "app/data/services/prescriptions/ocr/prescription_ocr_parser.h"
#include "app/data/services/prescriptions/scan/prescription_scanner_helper.h"
#include "app/data/services/prescriptions/scan/scan_image_utils.h"
#include "app/data/services/prescriptions/scan/scan_orientation_helper.h"
#include "platform/errors/error_hook.h"
#include "platform/log/dev_log.h"

using namespace Qt::StringLiterals;

namespace {

// The on-device engine reads at this size and quality.
constexpr int kOcrMaxEdge = 2000;
constexpr int kOcrQuality = 90;

// One recognition and parse. No result and `unsupported`: the device has no text recognition.
struct OcrAttempt {
    std::optional<PrescriptionOcrParseResult> result;
    bool unsupported = false;
};

// -1 stands for no parse at all, be it a failed recognition or an unsupported device, so that a
// parse scoring 0 still beats a missing one.
int scoreOf(const std::optional<OcrAttempt>& attempt)
{
    return attempt && attempt->result ? attempt->result->score : -1;
}

// None when recognition failed (logged).
QCoro::Task<std::optional<OcrAttempt>> recognizeAndParse(std::shared_ptr<TextRecognitionService> recognizer,
                                                        std::shared_ptr<const PrescriptionOcrParser> parser,
                                                        QByteArray image)
{
    // Still empty after a call that did not throw means the device has no text recognition. Both
    // handlers therefore return at once: falling through to the check below would report a failure
    // as unsupported.
    std::optional<OcrResult> recognized;
    try {
        recognized = co_await recognizer->recognize(std::move(image));
    } catch (const TextRecognitionException& e) {
        devLog(u"OCR failed: "_s + e.message());
        co_return std::nullopt;
    } catch (...) {
        devLog(u"OCR failed: "_s + describeError(std::current_exception()));
        co_return std::nullopt;
    }
    if (!recognized)
        co_return OcrAttempt{std::nullopt, true};
    PrescriptionOcrParseResult result = parser->parse(recognized->lines);
    devLog(u"OCR: score %1, plausible %2, keywords %3"_s.arg(result.score)
               .arg(result.plausible ? u"true"_s : u"false"_s)
               .arg(result.keywords.size()));
    co_return OcrAttempt{std::move(result), false};
}

QCoro::Task<PrescriptionScanOutcome> scanOnDevice(PrescriptionScanService::Dependencies dependencies, QByteArray bytes)
{
    QByteArray encoded;
    try {
        // The re-encoded JPEG serves the first reading, is the source of the mirror and is the
        // image handed back, so what the caller keeps matches what was read.
        encoded = ScanImageUtils::compress(bytes, kOcrMaxEdge, kOcrQuality);
    } catch (...) {
        devLog(u"OCR: image not decodable: "_s + describeError(std::current_exception()));
        // Nothing was re-encoded here, so the original bytes go back to the caller.
        co_return PrescriptionScanOutcome{PrescriptionScanStatus::failed, std::nullopt, std::move(bytes)};
    }

    const std::optional<OcrAttempt> first
        = co_await recognizeAndParse(dependencies.textRecognition, dependencies.parser, encoded);
    // A recognition that threw ends the scan without trying the mirror. A first attempt that was
    // merely unsupported or not plausible goes on to it.
    if (!first)
        co_return PrescriptionScanOutcome{PrescriptionScanStatus::failed, std::nullopt, std::move(encoded)};
    if (first->result && first->result->plausible)
        co_return PrescriptionScanOutcome{PrescriptionScanStatus::recognized, first->result->data, std::move(encoded)};

    // A form photographed through a front camera or scanned from the back reads only mirrored.
    QByteArray mirrored = ScanImageUtils::flipHorizontal(encoded).bytes;
    const std::optional<OcrAttempt> second
        = co_await recognizeAndParse(dependencies.textRecognition, dependencies.parser, mirrored);
    const int firstScore = scoreOf(first);
    const int secondScore = scoreOf(second);
    // The mirror must be plausible and score strictly higher. With 3 for the first reading and a
    // plausible 5 for the mirror, the mirror wins and its JPEG becomes the kept image; at 5
    // against 5 it does not. A first attempt without a parse counts as -1.
    if (second && second->result && second->result->plausible && secondScore > firstScore) {
        devLog(u"OCR: mirrored image wins (%1 > %2)"_s.arg(secondScore).arg(firstScore));
        co_return PrescriptionScanOutcome{PrescriptionScanStatus::recognized, second->result->data, std::move(mirrored)};
    }
    // A second attempt that failed does not hide that the first found no text recognition. If the
    // first did read text, the outcome is ocrImplausible, even when the mirrored attempt failed.
    if (first->unsupported && (!second || second->unsupported))
        co_return PrescriptionScanOutcome{PrescriptionScanStatus::ocrUnsupported, std::nullopt, std::move(encoded)};
    co_return PrescriptionScanOutcome{PrescriptionScanStatus::ocrImplausible, std::nullopt, std::move(encoded)};
}

QCoro::Task<AiScanMap> scanThroughAi(PrescriptionScanService::Dependencies dependencies, QByteArray bytes)
{
    // Mirroring is undone before the scan because the scanner gets only the corrected bytes. A
    // failed correction hands back the original image, so the scan still goes ahead.
    const FlippedImage corrected = co_await dependencies.orientation->correctMirroring(std::move(bytes));
    AiScanMap answer = co_await dependencies.scanner->scanPrescription(corrected.bytes);
    // The key is added only when the image changed. Without it, the bytes the caller passed in are
    // the ones that were scanned.
    if (answer.value && corrected.changed)
        answer.value->insert(u"_scan_image_bytes"_s, corrected.bytes);
    co_return answer;
}

} // namespace

PrescriptionScanService::PrescriptionScanService(Dependencies dependencies) : dependencies_(std::move(dependencies)) {}

PrescriptionScanService::~PrescriptionScanService() = default;

// Not a coroutine itself: the task receives its own copy of the dependencies, shared pointers
// included, so a scan under way does not reach back into this object.
QCoro::Task<PrescriptionScanOutcome> PrescriptionScanService::scanWithOcr(QByteArray imageBytes)
{
    return scanOnDevice(dependencies_, std::move(imageBytes));
}

QCoro::Task<AiScanMap> PrescriptionScanService::scanWithAi(QByteArray imageBytes)
{
    return scanThroughAi(dependencies_, std::move(imageBytes));
}
