// The AI scans against the embedded backend: as shipped (the AI service is not available in local
// operation), and with server functions the test registers in place of the outside AI service.
#include <memory>
#include <optional>

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include "app/data/services/prescriptions/ocr/prescription_ocr_parser.h"
#include "app/data/services/prescriptions/scan/gemini_scan_call.h"
#include "app/data/services/prescriptions/scan/patient_scanner_helper.h"
#include "app/data/services/prescriptions/scan/prescription_scan_service.h"
#include "app/data/services/prescriptions/scan/prescription_scanner_helper.h"
#include "app/data/services/prescriptions/scan/scan_document_helper.h"
#include "app/data/services/prescriptions/scan/scan_image_utils.h"
#include "app/data/services/prescriptions/scan/scan_orientation_helper.h"
#include "backend/local_backend.h"
#include "platform/log/dev_log.h"
#include "tests/support/ocr_page.h"
#include "tests/support/qt_printers.h"

using namespace Qt::StringLiterals;

namespace {

// Runs an event loop until the task is finished, so a plain test body can use a coroutine's result
// directly.
template<class T>
T settled(QCoro::Task<T> task)
{
    return QCoro::waitFor(std::move(task));
}

// A photo of 2400 × 1200 pixels, red on the left half.
QByteArray photo()
{
    QImage image(2400, 1200, QImage::Format_RGB32);
    // A new QImage has uninitialised pixels, so the right half is white only because of this fill.
    image.fill(Qt::white);
    // The painter is a temporary and ends with this statement, so the painting is complete before
    // the image is encoded.
    QPainter(&image).fillRect(0, 0, 1200, 1200, Qt::red);
    return lumrik::test::encoded(image, "PNG");
}

// Each test, and each case of a table, makes its own world, so that requests and log lines of one
// case cannot satisfy the checks of the next.
struct AiWorld {
    std::shared_ptr<LocalBackend> backend = std::make_shared<LocalBackend>();
    DevLogCapture log;

    // Both helpers get the same backend, so the mirror detection and the scan show up in one
    // request list, in the order they were sent.
    PrescriptionScanService service()
    {
        PrescriptionScanService::Dependencies dependencies;
        dependencies.parser = std::make_shared<const PrescriptionOcrParser>();
        dependencies.scanner = std::make_shared<PrescriptionScannerHelper>(backend);
        dependencies.orientation = std::make_shared<ScanOrientationHelper>(backend);
        return PrescriptionScanService(std::move(dependencies));
    }

    // The response is copied into the handler, which gives the same answer to every call and
    // ignores the request body. What was sent has to be checked through lastBody().
    void answer(const QString& function, FunctionResponse response)
    {
        backend->registerServerFunction(function, [response](FunctionContext&, const Row&) { return response; });
    }

    // Lists the target of every logged request in order, without filtering by kind, so an empty
    // list means that nothing at all was sent.
    QStringList calledFunctions() const
    {
        QStringList names;
        for (const LoggedRequest& request : backend->controls().requests())
            names << request.target;
        return names;
    }

    // The body of the latest call of `function`.
    Row lastBody(const QString& function) const
    {
        // Each match overwrites the one before, so the last one remains; without a match the Row
        // stays null.
        Row body;
        for (const LoggedRequest& request : backend->controls().requests()) {
            if (request.target == function)
                body = request.params;
        }
        return body;
    }
};

// Wraps the fields in the envelope the scan expects: they count only under "data", next to "ok".
Row scanAnswer(Row data)
{
    return Row{{"ok", true}, {"data", std::move(data)}};
}

} // namespace

TEST(AiScan, AsShippedTheScanSaysItIsNotAvailableInLocalOperation)
{
    AiWorld world;
    const AiScanMap result = settled(world.service().scanWithAi(photo()));
    EXPECT_FALSE(result.value.has_value());
    EXPECT_TRUE(result.failureText.contains(u"im lokalen Betrieb nicht verfügbar"_s)) << result.failureText.toStdString();
    EXPECT_TRUE(result.failureText.contains(u"\"gemini_scan\""_s));
    // A failed mirror detection does not end the scan: gemini_scan is still called after it, and
    // its refusal is the one the user gets to read.
    EXPECT_EQ(world.calledFunctions(), (QStringList{u"gemini_detect_mirror"_s, u"gemini_scan"_s}));
    EXPECT_TRUE(world.log.contains(u"gemini_detect_mirror failed: 503 "_s));
    EXPECT_TRUE(world.log.contains(u"gemini_scan failed: 503 "_s));
}

// Only a JSON true under "mirrored" turns the picture. Any other answer, even a server error,
// leaves the photo as it is and the scan goes on.
TEST(AiScan, AMirroredPhotoIsTurnedBackAndTheScanKeepsItsPicture)
{
    const struct {
        const char* name;
        FunctionResponse detection;
        bool flipped;
    } cases[] = {
        {"mirrored", {200, Row{{"mirrored", true}}}, true},
        {"upright", {200, Row{{"mirrored", false}}}, false},
        {"\"yes\" is no boolean", {200, Row{{"mirrored", "yes"}}}, false},
        {"not a map", {200, Row::array({true})}, false},
        {"server error", {500, Row{{"error", "kaputt"}}}, false},
    };
    const QByteArray original = photo();
    // The expected bytes come from the same flip function the result is compared with, so the
    // comparison can be exact.
    const FlippedImage turned = ScanImageUtils::flipHorizontal(original);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        AiWorld world;
        world.answer(u"gemini_detect_mirror"_s, c.detection);
        world.answer(u"gemini_scan"_s, {200, scanAnswer(Row{{"last_name", "Mustermann"}, {"number_of_appointments", 6}})});
        const AiScanMap result = settled(world.service().scanWithAi(original));
        ASSERT_TRUE(result.value.has_value());
        EXPECT_EQ(result.value->value(u"last_name"_s), QVariant(u"Mustermann"_s));
        EXPECT_EQ(result.value->value(u"number_of_appointments"_s), QVariant(6));
        // The picture is added to the scanned fields only when it differs from what the caller
        // passed in; an upright photo leaves the key out.
        EXPECT_EQ(result.value->contains(u"_scan_image_bytes"_s), c.flipped);
        if (c.flipped) {
            EXPECT_EQ(result.value->value(u"_scan_image_bytes"_s).toByteArray(), turned.bytes);
        }

        // The detection sees a small picture; the scan the corrected one at 1600 pixels.
        const QImage detected = QImage::fromData(
            QByteArray::fromBase64(QByteArray::fromStdString(world.lastBody(u"gemini_detect_mirror"_s)["image_base64"].get<std::string>())));
        // The longer side is brought down to 800: 2400 / 3 = 800 and 1200 / 3 = 400.
        EXPECT_EQ(detected.size(), QSize(800, 400));
        const Row body = world.lastBody(u"gemini_scan"_s);
        EXPECT_EQ(body["type"], "prescription");
        EXPECT_FALSE(body.contains("public_office_id"));
        const QImage sent = QImage::fromData(QByteArray::fromBase64(QByteArray::fromStdString(body["image_base64"].get<std::string>())), "JPEG");
        // Here the longer side becomes 1600, so 1200 × 1600 / 2400 = 800. The assertion also
        // guards the pixel reads below, which need an image of this size.
        ASSERT_EQ(sent.size(), QSize(1600, 800));
        // Pixel (100, 400) lies in the left half, which ends at 800. Red has little green while
        // white has full green, and the limits 200 and 60 leave room for JPEG losses. After a flip
        // the white half is on the left, so the condition must be false.
        EXPECT_EQ(qRed(sent.pixel(100, 400)) > 200 && qGreen(sent.pixel(100, 400)) < 60, !c.flipped)
            << "red on the left unless turned";
    }
}

// A scan has a value only if "data" holds a map. The failure text is filled only from a refusal
// whose "error" is a text that is not blank, and it is trimmed; the log line keeps the body
// untrimmed. When the call itself fails, its message goes to the log and the failure text stays
// empty.
TEST(AiScan, OnlyAMapUnderDataIsAScanAndOnlyARefusalSaysWhy)
{
    const struct {
        const char* name;
        std::optional<BackendError> thrown;
        FunctionResponse response;
        bool scanned;
        QString failureText;
        QString logLine;
    } cases[] = {
        {"a map", {}, {200, scanAnswer(Row{{"doctor", "Dr. Beispiel"}})}, true, {}, u"Start scanning prescription: "_s},
        {"no data", {}, {200, Row{{"ok", true}}}, false, {}, u"Compressed size "_s},
        {"a list under data", {}, {200, scanAnswer(Row::array({1, 2}))}, false, {}, u"Compressed size "_s},
        {"a refusal with its reason", {}, {429, Row{{"ok", false}, {"error", " Kontingent erschöpft "}}}, false,
         u"Kontingent erschöpft"_s, u"gemini_scan failed: 429 {\"ok\":false,\"error\":\" Kontingent erschöpft \"}"_s},
        {"a refusal without one", {}, {500, Row{{"error", "  "}}}, false, {}, u"gemini_scan failed: 500 "_s},
        {"a refusal with a non-text error", {}, {500, Row{{"error", 17}}}, false, {}, u"gemini_scan failed: 500 "_s},
        {"the call fails", BackendError(u"Netzwerk weg"_s), {}, false, {}, u"Error invoking gemini_scan: Netzwerk weg"_s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        AiWorld world;
        world.answer(u"gemini_scan"_s, c.response);
        // The failure is limited to one call of gemini_scan and takes the place of the answer
        // registered above.
        if (c.thrown)
            world.backend->controls().failNext(1, *c.thrown, RequestMatch{RequestKind::ServerFunction, u"gemini_scan"_s});
        PrescriptionScannerHelper helper(world.backend);
        const AiScanMap result = settled(helper.scanPrescription(photo()));
        EXPECT_EQ(result.value.has_value(), c.scanned);
        // QString compares null and empty as equal, so the {} in the table stands for any empty
        // failure text.
        EXPECT_EQ(result.failureText, c.failureText);
        EXPECT_TRUE(world.log.contains(c.logLine)) << world.log.lines().join(u'\n').toStdString();
    }
}

// An empty practice id must leave the key out of the body altogether, not send it as an empty
// text.
TEST(AiScan, ThePrescriptionScanSendsThePracticeIdOnlyWhenGiven)
{
    AiWorld world;
    // An empty map is enough for a successful scan; this test looks only at what is sent.
    world.answer(u"gemini_scan"_s, {200, scanAnswer(Row::object())});
    PrescriptionScannerHelper helper(world.backend);
    const QByteArray image = photo();
    settled(helper.scanPrescription(image, u"praxis-42"_s));
    EXPECT_EQ(world.lastBody(u"gemini_scan"_s)["public_office_id"], "praxis-42");
    settled(helper.scanPrescription(image, QString()));
    EXPECT_FALSE(world.lastBody(u"gemini_scan"_s).contains("public_office_id"));
    // The log names the size of the bytes passed in, before compression, so both calls write the
    // same text and the filter must find it twice.
    EXPECT_EQ(world.log.lines().filter(u"Start scanning prescription: "_s + QString::number(image.size())).size(), 2);
    EXPECT_EQ(settled(PrescriptionScannerHelper::compressAndEncodeBase64(image)),
              ScanImageUtils::compressToBase64(image, 90, 1600));
}

// The kind comes from "type" inside the answer's data. A missing or null kind becomes "unknown"
// and the fields are kept, and a text is passed through even if it is neither of the two known
// kinds. A kind that is not a text discards the whole result and is logged as an error.
TEST(AiScan, ADocumentScanTellsTheKindAndRefusesAKindThatIsNoText)
{
    const struct {
        const char* name;
        Row data;
        std::optional<QString> type; // none: no result
        bool isPrescription;
        bool isIdOrDocument;
    } cases[] = {
        {"no kind", Row{{"last_name", "Mustermann"}}, u"unknown"_s, false, false},
        {"a null kind", Row{{"type", nullptr}}, u"unknown"_s, false, false},
        {"a prescription", Row{{"type", "prescription"}}, u"prescription"_s, true, false},
        {"an identity document", Row{{"type", "id_or_document"}}, u"id_or_document"_s, false, true},
        {"an invoice", Row{{"type", "invoice"}}, u"invoice"_s, false, false},
        {"a number as kind", Row{{"type", 5}}, std::nullopt, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        AiWorld world;
        world.answer(u"gemini_scan"_s, {200, scanAnswer(c.data)});
        const QByteArray image = photo();
        // The helper is a temporary that lives to the end of this statement. Waiting for the task
        // in the same statement keeps it alive while the coroutine runs.
        const AiScanResult<ScanDocumentResult> result = settled(ScanDocumentHelper(world.backend).scan(image));
        // The "type" that is sent asks for a document scan and is the same in all cases; it is
        // separate from the "type" in the answer.
        EXPECT_EQ(world.lastBody(u"gemini_scan"_s)["type"], "document");
        EXPECT_TRUE(world.log.contains(u"Start unified scan: "_s + QString::number(image.size()) + u" bytes"_s));
        // Must be an assertion that stops the test, because the checks below dereference the
        // value.
        ASSERT_EQ(result.value.has_value(), c.type.has_value());
        if (!c.type) {
            EXPECT_TRUE(world.log.contains(u"Error invoking gemini_scan: "_s));
            continue;
        }
        EXPECT_EQ(result.value->type, *c.type);
        EXPECT_EQ(result.value->isPrescription(), c.isPrescription);
        EXPECT_EQ(result.value->isIdOrDocument(), c.isIdOrDocument);
        // The data holds the complete map of the answer, so "type" is still in it besides being
        // read into its own member.
        EXPECT_EQ(result.value->data, gemini_scan::toVariant(c.data).toMap());
    }
}

TEST(AiScan, TheIdentityScanSendsItsKindAndReturnsTheFields)
{
    AiWorld world;
    world.answer(u"gemini_scan"_s, {200, scanAnswer(Row{{"first_name", "Erika"}, {"zip_code", "10557"}})});
    const QByteArray image = photo();
    const AiScanMap result = settled(PatientScannerHelper(world.backend).scanPatientId(image));
    EXPECT_EQ(world.lastBody(u"gemini_scan"_s)["type"], "patient_id");
    ASSERT_TRUE(result.value.has_value());
    EXPECT_EQ(*result.value, (QVariantMap{{u"first_name"_s, u"Erika"_s}, {u"zip_code"_s, u"10557"_s}}));
    EXPECT_TRUE(world.log.contains(u"Start scanning patient ID/business card: "_s + QString::number(image.size())));

    // Forgets the successful scan above; otherwise the empty list checked below could not show
    // that the second call sent nothing.
    world.backend->controls().clearRequests();
    EXPECT_FALSE(settled(PatientScannerHelper(world.backend).scanPatientId("kein Bild")).value.has_value());
    EXPECT_TRUE(world.calledFunctions().isEmpty()) << "an image that does not decode is never sent";
    EXPECT_TRUE(world.log.contains(u"Error invoking gemini_scan: Could not decode image"_s));
}

// The orientation step never fails towards its caller: bytes it cannot decode come back unchanged
// with changed set to false, and only the log tells. The identity scan above, given the same
// bytes, returns no value instead.
TEST(AiScan, BytesThatAreNoImageAreKeptWithoutAsking)
{
    AiWorld world;
    const QByteArray text("kein Bild");
    const FlippedImage corrected = settled(ScanOrientationHelper(world.backend).correctMirroring(text));
    EXPECT_FALSE(corrected.changed);
    EXPECT_EQ(corrected.bytes, text);
    EXPECT_TRUE(world.log.contains(u"correctMirroring failed; using original bytes"_s));
    EXPECT_TRUE(world.calledFunctions().isEmpty());
}
