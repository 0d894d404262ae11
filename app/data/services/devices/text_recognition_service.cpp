/*
 * Sends one image over the runner's recognition channel and turns the answer into an OcrResult
 * without blank lines. The arguments are built first, the call is awaited, and then the answer is
 * checked from the outer map down to each line. A null messenger or a missing channel gives
 * nullopt, while a channel that finds no text gives an empty result.
 */
#include "app/data/services/devices/text_recognition_service.h"

#include "platform/channels/method_channel.h"
#include "platform/channels/platform_exception.h"

namespace {

// Built outside the coroutine: g++ 12 cannot put braced initialisers of string literals in its frame.
EncodableValue recognizeArguments(QByteArray imageBytes)
{
    return EncodableMap{{u"image", std::move(imageBytes)}, {u"languages", EncodableList{u"de-DE", u"en-US"}}};
}

} // namespace

TextRecognitionService::TextRecognitionService(QPointer<BinaryMessenger> messenger) : messenger_(std::move(messenger)) {}

TextRecognitionService::~TextRecognitionService() = default;

QCoro::Task<std::optional<OcrResult>> TextRecognitionService::recognize(QByteArray imageBytes)
{
    // The service is not touched after the first suspension.
    const QPointer<BinaryMessenger> messenger = messenger_;
    if (!messenger)
        co_return std::nullopt;
    EncodableValue answer;
    try {
        const MethodChannel channel(*messenger, kChannel);
        answer = co_await channel.invokeMethod(QStringLiteral("recognize"), recognizeArguments(std::move(imageBytes)));
    } catch (const PlatformException& e) {
        // An absent or blank message, such as two spaces, trims to empty and is replaced by the
        // German default, so the user still reads something.
        const QString message = e.errorMessage().value_or(QString()).trimmed();
        throw TextRecognitionException(message.isEmpty() ? QStringLiteral("Texterkennung fehlgeschlagen.") : message);
    } catch (const MissingPluginException&) {
        co_return std::nullopt;
    }
    if (answer.isNull())
        co_return OcrResult::empty();
    const auto* map = answer.getIf<EncodableMap>();
    // An answer of another type is an error, whereas a map without a "lines" list counts as no
    // text found.
    if (!map)
        throw FormatError(QStringLiteral("Text recognition answered no map: %1").arg(answer.describe()));
    const EncodableValue* lines = map->find(QStringLiteral("lines"));
    const auto* list = lines ? lines->getIf<EncodableList>() : nullptr;
    if (!list)
        co_return OcrResult::empty();
    OcrResult result;
    for (const EncodableValue& entry : *list) {
        const auto* lineMap = entry.getIf<EncodableMap>();
        if (!lineMap)
            continue;
        OcrLine line = OcrLine::fromMap(*lineMap);
        // Trimming is only for the test; the kept line retains its own spacing.
        if (!line.text.trimmed().isEmpty())
            result.lines.append(std::move(line));
    }
    co_return result;
}
