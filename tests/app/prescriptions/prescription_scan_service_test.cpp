// The on-device scan against the runner's side of the text-recognition channel, played by the test: it
// tells the upright from the mirrored picture by its red half and answers each with a set of fixture lines,
// not-implemented or an error. The service's registration.
#include <memory>
#include <optional>
#include <vector>

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include "app/data/di/service_locator.h"
#include "app/data/services/devices/text_recognition_service.h"
#include "app/data/services/prescriptions/ocr/prescription_ocr_parser.h"
#include "app/data/services/prescriptions/scan/prescription_scan_registration.h"
#include "app/data/services/prescriptions/scan/prescription_scan_service.h"
#include "app/data/services/prescriptions/scan/prescription_scanner_helper.h"
#include "app/data/services/prescriptions/scan/scan_image_utils.h"
#include "app/data/services/prescriptions/scan/scan_orientation_helper.h"
#include "backend/local_backend.h"
#include "platform/channels/binary_messenger.h"
#include "platform/channels/method_channel.h"
#include "platform/log/dev_log.h"
#include "tests/support/ocr_page.h"
#include "tests/support/prescription_scan_fixtures.h"
#include "tests/support/qt_printers.h"

using namespace Qt::StringLiterals;
using namespace lumrik::test;

namespace {

// Blocks in an event loop until the coroutine has finished and hands back its result, so the tests
// can be written as plain sequential code.
template<class T>
T settled(QCoro::Task<T> task)
{
    return QCoro::waitFor(std::move(task));
}

// A photo of 2400 × 1000 pixels, red on the left half: the re-encoding shrinks it.
QByteArray photo()
{
    // The two halves make left and right distinguishable after decoding, which is how OcrRunner
    // recognises a mirrored picture.
    QImage image(2400, 1000, QImage::Format_RGB32);
    image.fill(Qt::white);
    // The painter is a temporary and ends with this statement, so the image is no longer being
    // painted on when it is encoded.
    QPainter(&image).fillRect(0, 0, 1200, 1000, Qt::red);
    return encoded(image, "PNG");
}

// How the runner answers one picture.
struct Reply {
    // `lines` is the default, so Reply{} is a successful answer without any text. That is not the
    // same as notImplemented, where the runner has no recognition at all.
    enum Kind { lines, notImplemented, failed } kind = lines;
    QList<OcrLine> recognized;

    static Reply of(QList<OcrLine> recognized) { return {lines, std::move(recognized)}; }
};

// Turns a fixture line into the map the runner sends over the channel. A line without a confidence
// is sent with 0, since the key is always present.
EncodableValue lineMap(const OcrLine& line)
{
    return EncodableMap{{u"text", line.text},   {u"left", line.left},     {u"top", line.top},
                        {u"width", line.width}, {u"height", line.height}, {u"confidence", line.confidence.value_or(0)}};
}

// Plays the native side of the channel. The messenger is declared before the channel because
// members are initialised in that order and the channel is built on it.
struct OcrRunner {
    BinaryMessenger messenger;
    MethodChannel channel{messenger, TextRecognitionService::kChannel};
    std::vector<bool> calls; // per call: whether the picture was mirrored

    // Installs the handler. It keeps its own copies of both replies but refers to this object for
    // `calls`, so the runner has to stay in place while a scan is running. Without a call to
    // answer() the channel has no handler.
    void answer(Reply upright, Reply mirrored)
    {
        channel.setMethodCallHandler([this, upright, mirrored](const MethodCall& call, const MethodResult& result) {
            // Missing arguments, a missing "image" entry, a value of another type and undecodable
            // bytes all end as a null picture. They are answered with one error and are not
            // recorded in `calls`.
            const auto* arguments = call.arguments.getIf<EncodableMap>();
            const EncodableValue* image = arguments ? arguments->find(u"image"_s) : nullptr;
            const QByteArray* bytes = image ? image->getIf<QByteArray>() : nullptr;
            const QImage picture = bytes ? QImage::fromData(*bytes) : QImage();
            if (picture.isNull()) {
                result.error(u"invalid_image"_s, u"Bild nicht lesbar"_s);
                return;
            }
            // Samples one pixel a tenth in from the left at half height; in a picture 2000 wide
            // that is x = 200. Upright it is red, with green near 0. Mirrored it is white, with
            // green near 255. The position is relative, so shrinking does not matter, and the
            // threshold of 128 leaves room for colours shifted by the encoding.
            const bool isMirrored = qRed(picture.pixel(picture.width() / 10, picture.height() / 2)) < 128
                                    || qGreen(picture.pixel(picture.width() / 10, picture.height() / 2)) > 128;
            calls.push_back(isMirrored);
            const Reply& reply = isMirrored ? mirrored : upright;
            switch (reply.kind) {
            case Reply::notImplemented:
                result.notImplemented();
                return;
            case Reply::failed:
                result.error(u"ocr_failed"_s, u"Text konnte nicht erkannt werden: Engine gestoppt"_s);
                return;
            case Reply::lines: {
                // An empty reply still succeeds with an empty list, so the service has to treat it
                // as a reading without text and not as a failure.
                EncodableList list;
                for (const OcrLine& line : reply.recognized)
                    list.push_back(lineMap(line));
                result.success(EncodableMap{{u"lines", list}});
                return;
            }
            }
        });
    }
};

const FakeClock& fixtureClock()
{
    // Static, so the reference stays valid until the program ends, whatever parser is built from
    // it. It is set to the day the fixtures are written for.
    static const FakeClock clock(prescriptionFixtureToday().microsecondsSinceEpoch());
    return clock;
}

// Builds the service on the test's messenger with a real parser. Only the recognition itself is
// played, so scores and plausibility come from the production rules.
PrescriptionScanService serviceOn(BinaryMessenger& messenger)
{
    PrescriptionScanService::Dependencies dependencies;
    dependencies.textRecognition = std::make_shared<TextRecognitionService>(&messenger);
    dependencies.parser = std::make_shared<const PrescriptionOcrParser>(fixtureClock());
    return PrescriptionScanService(std::move(dependencies));
}

// Parses lines directly with the same clock as the service. Expected data and scores are taken
// from here, so they follow the parser when its rules change.
PrescriptionOcrParseResult parsed(const QList<OcrLine>& lines)
{
    return PrescriptionOcrParser(fixtureClock()).parse(lines);
}

} // namespace

// The mirrored picture is tried only after an upright reading that is implausible or not
// implemented. It wins only when it scores higher and is plausible itself.
TEST(PrescriptionScanService, ReadsTheImageAndTriesTheMirrorOnlyWhenTheFirstReadingIsNotPlausible)
{
    // Pieces of the fixture pages with known scores.
    const QList<OcrLine> plausible = statutoryRemediesFormLines();
    const QList<OcrLine> score8 = statutoryRemediesFormLines().mid(7, 1);  // the patient's street
    const QList<OcrLine> score9 = privatePrescriptionLines().mid(0, 1);    // the doctor's name
    const QList<OcrLine> score11 = privatePrescriptionLines().mid(6, 1);   // the patient line
    const QList<OcrLine> score15 = accidentInsuranceFormLines().mid(0, 2); // the title and the insurer label
    // The cases depend on these exact scores. When the parser's scoring changes, the test stops
    // here and not with a puzzling mismatch further down.
    ASSERT_EQ(parsed(score8).score, 8);
    ASSERT_EQ(parsed(score9).score, 9);
    ASSERT_EQ(parsed(score11).score, 11);
    ASSERT_EQ(parsed(score15).score, 15);
    ASSERT_TRUE(parsed(plausible).plausible);

    const QByteArray original = photo();
    // Has to use the same size and quality as the service, because the returned image is compared
    // byte for byte.
    const QByteArray reencoded = ScanImageUtils::compress(original, 2000, 90);
    // Flipped from the re-encoded picture and not from the original, as the winning mirror image
    // is expected to be.
    const QByteArray mirrored = ScanImageUtils::flipHorizontal(reencoded).bytes;
    const Reply none{Reply::lines, {}};
    const struct {
        const char* name;
        bool withHandler;
        Reply upright;
        Reply mirrored;
        PrescriptionScanStatus status;
        std::optional<QList<OcrLine>> readFrom; // the lines whose data comes back
        QByteArray image;
        // One entry per recognition request, false for upright and true for mirrored. {false}
        // therefore means the mirror was not tried, and {} that no handler was reached.
        std::vector<bool> calls;
        QString logLine;
    } cases[] = {
        {"a plausible first reading", true, Reply::of(plausible), none, PrescriptionScanStatus::recognized, plausible,
         reencoded, {false}, u"OCR: score %1, plausible true, keywords "_s.arg(parsed(plausible).score)},
        {"the mirror scores higher and is plausible", true, Reply::of(score9), Reply::of(score15),
         PrescriptionScanStatus::recognized, score15, mirrored, {false, true}, u"OCR: mirrored image wins (15 > 9)"_s},
        {"the mirror scores higher but is not plausible", true, Reply::of(score8), Reply::of(score11),
         PrescriptionScanStatus::ocrImplausible, std::nullopt, reencoded, {false, true}, u"OCR: score 11, plausible false"_s},
        {"a plausible first reading wins over a better mirror", true, Reply::of(score15), Reply::of(plausible),
         PrescriptionScanStatus::recognized, score15, reencoded, {false}, u"OCR: score 15, plausible true"_s},
        {"not implemented first, a plausible mirror", true, {Reply::notImplemented, {}}, Reply::of(plausible),
         PrescriptionScanStatus::recognized, plausible, mirrored, {false, true},
         u"OCR: mirrored image wins (%1 > -1)"_s.arg(parsed(plausible).score)},
        {"no lines at all, twice", true, none, none, PrescriptionScanStatus::ocrImplausible, std::nullopt, reencoded,
         {false, true}, u"OCR: score 0, plausible false, keywords 0"_s},
        {"not implemented twice", true, {Reply::notImplemented, {}}, {Reply::notImplemented, {}},
         PrescriptionScanStatus::ocrUnsupported, std::nullopt, reencoded, {false, true}, {}},
        {"no channel at all", false, none, none, PrescriptionScanStatus::ocrUnsupported, std::nullopt, reencoded, {}, {}},
        {"recognition fails first", true, {Reply::failed, {}}, Reply::of(plausible), PrescriptionScanStatus::failed,
         std::nullopt, reencoded, {false}, u"OCR failed: Text konnte nicht erkannt werden: Engine gestoppt"_s},
        {"an implausible reading and a failing mirror", true, Reply::of(score9), {Reply::failed, {}},
         PrescriptionScanStatus::ocrImplausible, std::nullopt, reencoded, {false, true}, u"OCR failed: "_s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DevLogCapture log;
        OcrRunner runner;
        if (c.withHandler)
            runner.answer(c.upright, c.mirrored);
        // The service is a temporary that lives until the end of this full expression, so
        // settled() completes the scan while it still exists.
        const PrescriptionScanOutcome outcome = settled(serviceOn(runner.messenger).scanWithOcr(original));
        EXPECT_EQ(outcome.status, c.status);
        EXPECT_EQ(runner.calls, c.calls);
        EXPECT_EQ(outcome.image, c.image);
        // Has to hold before the data is dereferenced below, so a mismatch ends the test.
        ASSERT_EQ(outcome.data.has_value(), c.readFrom.has_value());
        if (c.readFrom) {
            EXPECT_EQ(*outcome.data, parsed(*c.readFrom).data);
        }
        // An empty text means the case expects no particular log line. Otherwise a fragment is
        // enough, and a failure prints the whole log.
        if (!c.logLine.isEmpty()) {
            EXPECT_TRUE(log.contains(c.logLine)) << log.lines().join(u'\n').toStdString();
        }
    }
}

TEST(PrescriptionScanService, BytesThatDoNotDecodeFailWithTheBytesAsPassedIn)
{
    DevLogCapture log;
    OcrRunner runner;
    runner.answer(Reply::of(statutoryRemediesFormLines()), Reply::of(statutoryRemediesFormLines()));
    // A PNG's signature and header take 33 bytes, so the first 100 still look like a PNG while the
    // pixel data is cut off.
    const QByteArray corrupt = photo().left(100);
    const PrescriptionScanOutcome outcome = settled(serviceOn(runner.messenger).scanWithOcr(corrupt));
    EXPECT_EQ(outcome.status, PrescriptionScanStatus::failed);
    EXPECT_FALSE(outcome.data.has_value());
    EXPECT_EQ(outcome.image, corrupt);
    // Decoding fails before recognition is asked for, even though the handler would have given a
    // plausible answer.
    EXPECT_TRUE(runner.calls.empty());
    EXPECT_EQ(log.lines(), QStringList{u"OCR: image not decodable: Could not decode image"_s});
}

TEST(PrescriptionScanService, IsRegisteredAsOneInstanceMadeOnFirstLookup)
{
    ServiceLocator locator;
    OcrRunner runner;
    // The upright answer is plausible, so the empty mirrored one is not asked for.
    runner.answer(Reply::of(statutoryRemediesFormLines()), Reply{});
    registerPrescriptionScanService(locator, std::make_shared<LocalBackend>(), &runner.messenger, fixtureClock());
    // Registering adds exactly this one type. The backend passed in does not show up as a
    // registration of its own.
    EXPECT_EQ(locator.registeredTypeNames(), QStringList{u"PrescriptionScanService"_s});
    PrescriptionScanService& service = locator.get<PrescriptionScanService>();
    // Compares addresses: a second lookup has to return the same object and not an equal one.
    EXPECT_EQ(&locator.get<PrescriptionScanService>(), &service);
    const PrescriptionScanOutcome outcome = settled(service.scanWithOcr(photo()));
    EXPECT_EQ(outcome.status, PrescriptionScanStatus::recognized) << "on the runner's messenger";
    EXPECT_EQ(outcome.data, statutoryRemediesFormData());
}
