// Text recognition of the A5 test page through the plug-in (channel codec, decoding, Tesseract, reading
// order) beside the bare Tesseract call on the same pixels, in the same run: the plug-in's own share is the
// difference.
#include <memory>

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QImage>

#include <omp.h>
#include <tesseract/baseapi.h>
#include <tesseract/resultiterator.h>

#include "platform/channels/binary_messenger.h"
#include "platform/channels/standard_method_codec.h"
#include "runner/text_recognition/text_recognition_plugin.h"
#include "tests/support/ocr_page.h"

namespace {

const QByteArray& pagePng()
{
    static const QByteArray png = lumrik::test::encoded(lumrik::test::a5Page().image, "PNG");
    return png;
}

// One "recognize" call on the channel, waited for on the event loop; the number of lines answered.
std::size_t recognizeOnChannel(BinaryMessenger& messenger, const QByteArray& message)
{
    std::size_t lines = 0;
    bool done = false;
    messenger.send(TextRecognitionPlugin::kChannel, message, [&](const QByteArray& reply) {
        const EncodableValue answer = StandardMethodCodec::decodeEnvelope(reply);
        if (const auto* map = answer.getIf<EncodableMap>())
            lines = map->find(QStringLiteral("lines"))->getIf<EncodableList>()->size();
        done = true;
    });
    while (!done)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    return lines;
}

void BM_RecognizeThroughThePlugin(benchmark::State& state)
{
    BinaryMessenger messenger;
    TextRecognitionPlugin plugin(messenger);
    const QByteArray message = StandardMethodCodec::encodeMethodCall(
        {QStringLiteral("recognize"),
         EncodableMap{{u"image", pagePng()}, {u"languages", EncodableList{u"de-DE", u"en-US"}}}});
    // The language data loads once per plug-in, not per call.
    if (recognizeOnChannel(messenger, message) != 3) {
        state.SkipWithError("the page was not recognised (language data or font missing)");
        return;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(recognizeOnChannel(messenger, message));
}
BENCHMARK(BM_RecognizeThroughThePlugin)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(8);

void BM_BareTesseractOnTheSamePixels(benchmark::State& state)
{
    const QImage gray = QImage::fromData(pagePng(), "PNG").convertToFormat(QImage::Format_Grayscale8);
    omp_set_max_active_levels(0); // as the plug-in's recognition does
    tesseract::TessBaseAPI api;
    if (api.Init(nullptr, "deu+eng", tesseract::OEM_LSTM_ONLY) != 0) {
        state.SkipWithError("no language data");
        return;
    }
    api.SetPageSegMode(tesseract::PSM_SPARSE_TEXT);
    for (auto _ : state) {
        api.SetImage(gray.constBits(), gray.width(), gray.height(), 1, int(gray.bytesPerLine()));
        api.SetSourceResolution(300);
        api.Recognize(nullptr);
        std::unique_ptr<tesseract::ResultIterator> it(api.GetIterator());
        int lines = 0;
        if (it) {
            do {
                std::unique_ptr<char[]> text(it->GetUTF8Text(tesseract::RIL_TEXTLINE));
                lines += text != nullptr;
            } while (it->Next(tesseract::RIL_TEXTLINE));
        }
        api.Clear();
        benchmark::DoNotOptimize(lines);
    }
}
BENCHMARK(BM_BareTesseractOnTheSamePixels)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(8);

} // namespace
