// A drawn statutory remedies form read on the device end to end: the real text-recognition plug-in on an
// in-process messenger, the application's recognition client, the parser and the scan service.
#include <chrono>
#include <memory>

#include <gtest/gtest.h>

#include <QImage>

#include "app/data/services/devices/text_recognition_service.h"
#include "app/data/services/prescriptions/ocr/prescription_ocr_parser.h"
#include "app/data/services/prescriptions/scan/prescription_scan_service.h"
#include "platform/async/outcome.h"
#include "platform/channels/binary_messenger.h"
#include "platform/channels/plugin_registry.h"
#include "platform/errors/error_hook.h"
#include "platform/log/dev_log.h"
#include "runner/text_recognition/tesseract_recognizer.h"
#include "runner/text_recognition/text_recognition_plugin.h"
#include "tests/support/event_loop.h"
#include "tests/support/ocr_page.h"
#include "tests/support/prescription_scan_fixtures.h"
#include "tests/support/qt_printers.h"
#include "tests/support/statutory_form_page.h"

using namespace Qt::StringLiterals;
using namespace lumrik::test;

namespace {

// Runs one scan to its end and returns its outcome. Errors are recorded as test failures here, so
// the caller only looks at the result.
PrescriptionScanOutcome scanned(PrescriptionScanService& service, QByteArray image)
{
    auto ended = outcomeOf(service.scanWithOcr(std::move(image)));
    // A timeout is only recorded; waitFor() below goes on waiting for the same task.
    EXPECT_TRUE(runUntil([&] { return ended.isReady(); }, std::chrono::seconds(120)));
    Outcome<PrescriptionScanOutcome> outcome = QCoro::waitFor(std::move(ended));
    if (outcome.error)
        ADD_FAILURE() << describeError(outcome.error).toStdString();
    // After an error there is no value. The default outcome lets the caller go on to its own
    // checks without reading an empty optional.
    return outcome.value.value_or(PrescriptionScanOutcome{});
}

} // namespace

TEST(PrescriptionScanEndToEnd, ReadsADrawnFormUprightAndThroughTheMirror)
{
    // Both are needed: the language data to read the form and the font to draw it, so either one
    // missing skips the test.
    if (TesseractRecognizer().installedLanguages().isEmpty() || robotoFamily().isEmpty())
        GTEST_SKIP() << "Tesseract language data (tesseract-ocr-deu, -eng) or the Roboto font (fonts-roboto) missing";
    BinaryMessenger messenger;
    PluginRegistry registry{messenger};
    TextRecognitionPlugin::registerWithRegistrar(registry.registrarForPlugin(u"TextRecognitionPlugin"_s));
    // The parser gets the fixtures' fixed day as today, so the result does not depend on the date
    // on which the test runs.
    const FakeClock clock(prescriptionFixtureToday().microsecondsSinceEpoch());
    PrescriptionScanService::Dependencies dependencies;
    // The client keeps working through this messenger, which is declared earlier and so outlives
    // the service.
    dependencies.textRecognition = std::make_shared<TextRecognitionService>(&messenger);
    dependencies.parser = std::make_shared<const PrescriptionOcrParser>(clock);
    PrescriptionScanService service(std::move(dependencies));

    const QImage page = statutoryFormPage();
    const struct {
        const char* name;
        QImage image;
        bool throughTheMirror;
    } cases[] = {
        {"upright", page, false},
        {"mirrored", page.mirrored(true, false), true},
    };
    // Both images must give the same fields; only the log shows which way the form was read.
    // mirrored(true, false) swaps left and right and leaves top and bottom alone.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new capture for each case starts from an empty log, so the counts below belong to this
        // scan alone.
        DevLogCapture log;
        const PrescriptionScanOutcome outcome = scanned(service, encoded(c.image, "JPEG", 95));
        ASSERT_EQ(outcome.status, PrescriptionScanStatus::recognized) << log.lines().join(u'\n').toStdString();
        ASSERT_TRUE(outcome.data.has_value());
        const QVariantMap& data = *outcome.data;
        EXPECT_EQ(data.value(u"prescription_form_type"_s), QVariant(u"statutory"_s));
        EXPECT_EQ(data.value(u"insurance_company"_s), QVariant(u"AOK"_s));
        EXPECT_EQ(data.value(u"last_name"_s), QVariant(u"Mustermann"_s));
        EXPECT_EQ(data.value(u"birth_date"_s), QVariant(u"12.03.1958"_s));
        EXPECT_EQ(log.lines().filter(u"OCR: mirrored image wins ("_s).size(), c.throughTheMirror ? 1 : 0)
            << log.lines().join(u'\n').toStdString();
        // One score line means that the upright reading was enough and the mirrored one was not
        // tried. The mirrored form needs both readings, hence two.
        EXPECT_EQ(log.lines().filter(u"OCR: score "_s).size(), c.throughTheMirror ? 2 : 1);
    }
}
