/*
 * Receives image bytes over a method channel, has them recognized on a worker thread and answers
 * with the lines found or an error code. handle() checks the arguments, files the call's result in
 * pending_ under a fresh number and queues the work on worker_'s thread. That work posts its
 * outcome through replies_ to answer(), which takes the result out of pending_ by its number. Only
 * the number and the copied input cross to the worker, so pending_ needs no lock.
 */
#include "runner/text_recognition/text_recognition_plugin.h"

#include <memory>

#include "runner/text_recognition/recognition_languages.h"
#include "runner/text_recognition/tesseract_recognizer.h"

namespace {

const QString kInvalidImageCode = QStringLiteral("invalid_image");
const QString kInvalidImageMessage = QStringLiteral("Das Bild konnte nicht gelesen werden.");

EncodableValue linesAnswer(const QList<RecognizedLine>& lines)
{
    EncodableList list;
    list.reserve(lines.size());
    for (const RecognizedLine& line : lines) {
        list.emplace_back(EncodableMap{
            {u"text", line.text},
            {u"left", line.left},
            {u"top", line.top},
            {u"width", line.width},
            {u"height", line.height},
            {u"confidence", line.confidence},
        });
    }
    return EncodableMap{{u"lines", std::move(list)}};
}

} // namespace

void TextRecognitionPlugin::registerWithRegistrar(PluginRegistrar& registrar)
{
    registrar.addPlugin(std::make_unique<TextRecognitionPlugin>(registrar.messenger()));
}

TextRecognitionPlugin::TextRecognitionPlugin(BinaryMessenger& messenger, const QString& dataPath)
    : channel_(messenger, kChannel),
      worker_(std::make_unique<QObject>()),
      recognizer_(std::make_unique<TesseractRecognizer>(dataPath))
{
    workThread_.setObjectName(QStringLiteral("de.lumrik.praxis.ocr"));
    // A queued invocation runs on the thread its receiver belongs to, so this move is what takes
    // the recognition off the main thread.
    worker_->moveToThread(&workThread_);
    workThread_.start();
    channel_.setMethodCallHandler([this](const MethodCall& call, const MethodResult& result) { handle(call, result); });
}

TextRecognitionPlugin::~TextRecognitionPlugin()
{
    // Detached first, so that no new call is queued while the worker thread winds down.
    channel_.setMethodCallHandler({});
    // Waits for a running recognition; queued ones are dropped, and their calls answered as dropped.
    workThread_.quit();
    // Once this returns, nothing on the worker can still use recognizer_ or replies_, which are
    // destroyed right after this body.
    workThread_.wait();
}

void TextRecognitionPlugin::handle(const MethodCall& call, const MethodResult& result)
{
    if (call.method != QLatin1String("recognize")) {
        result.notImplemented();
        return;
    }
    const auto* arguments = call.arguments.getIf<EncodableMap>();
    const EncodableValue* imageValue = arguments ? arguments->find(QStringLiteral("image")) : nullptr;
    const auto* image = imageValue ? imageValue->getIf<QByteArray>() : nullptr;
    if (!image || image->isEmpty()) {
        result.error(kInvalidImageCode, kInvalidImageMessage);
        return;
    }
    const quint64 id = nextId_++;
    // Filed before the work is queued, so answer() finds the entry however quickly the outcome
    // comes back.
    pending_.emplace(id, result);
    // The work item owns its copies of the bytes and the languages.
    QMetaObject::invokeMethod(
        worker_.get(),
        [id, bytes = *image, languages = recognition_languages::requested(call.arguments),
         recognizer = recognizer_.get(), replies = &replies_, plugin = this] {
            RecognitionOutcome outcome = recognizer->recognize(bytes, languages);
            QMetaObject::invokeMethod(
                replies, [plugin, id, outcome = std::move(outcome)] { plugin->answer(id, outcome); },
                Qt::QueuedConnection);
        },
        Qt::QueuedConnection);
}

void TextRecognitionPlugin::answer(quint64 id, const RecognitionOutcome& outcome)
{
    auto found = pending_.find(id);
    if (found == pending_.end())
        return;
    const MethodResult result = found->second;
    // The entry goes before the reply is sent, so a number is answered at most once. The local
    // copy keeps the result usable after the erase.
    pending_.erase(found);
    if (const auto* lines = std::get_if<QList<RecognizedLine>>(&outcome)) {
        result.success(linesAnswer(*lines));
    } else if (const auto* failure = std::get_if<RecognitionFailure>(&outcome)) {
        if (failure->kind == RecognitionFailure::Kind::invalidImage)
            result.error(kInvalidImageCode, kInvalidImageMessage);
        else
            result.error(QStringLiteral("ocr_failed"), failure->message);
    } else {
        result.notImplemented();
    }
}
