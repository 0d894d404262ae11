/*
 * Packs method calls and their answers as values of the standard message codec, written back to
 * back. A call is the method name followed by the arguments. An answer is an envelope: a leading 0
 * and the result, or another leading byte and code, message, details and perhaps a stack trace.
 * Decoding an envelope gives back the result or throws the error it holds as a PlatformException.
 */
#include "platform/channels/standard_method_codec.h"

#include "platform/channels/platform_exception.h"
#include "platform/channels/standard_message_codec.h"
#include "platform/errors/errors.h"

QByteArray StandardMethodCodec::encodeMethodCall(const MethodCall& call)
{
    MessageWriter writer;
    StandardMessageCodec::writeValue(writer, call.method);
    StandardMessageCodec::writeValue(writer, call.arguments);
    return writer.take();
}

MethodCall StandardMethodCodec::decodeMethodCall(const QByteArray& call)
{
    try {
        MessageReader reader(call);
        EncodableValue method = StandardMessageCodec::readValue(reader);
        EncodableValue arguments = StandardMessageCodec::readValue(reader);
        // Leftover bytes or a name that is not a string fall through to the throw at the end, as
        // does a FormatError from reading, so callers get one error for all of them.
        if (const auto* name = method.getIf<QString>(); name && !reader.hasRemaining())
            return MethodCall{*name, std::move(arguments)};
    } catch (const FormatError&) {
    }
    throw FormatError(QStringLiteral("Invalid method call"));
}

QByteArray StandardMethodCodec::encodeSuccessEnvelope(const EncodableValue& result)
{
    MessageWriter writer;
    writer.putUint8(0);
    StandardMessageCodec::writeValue(writer, result);
    return writer.take();
}

QByteArray StandardMethodCodec::encodeErrorEnvelope(const QString& code,
                                                    const std::optional<QString>& message,
                                                    const EncodableValue& details)
{
    MessageWriter writer;
    writer.putUint8(1);
    StandardMessageCodec::writeValue(writer, code);
    // An absent message still takes its place as null, because the reader goes by position.
    StandardMessageCodec::writeValue(writer, message ? EncodableValue(*message) : EncodableValue());
    StandardMessageCodec::writeValue(writer, details);
    return writer.take();
}

EncodableValue StandardMethodCodec::decodeEnvelope(const QByteArray& envelope)
{
    if (envelope.isEmpty())
        throw FormatError(QStringLiteral("Expected envelope, got nothing"));
    const auto invalid = [] { return FormatError(QStringLiteral("Invalid envelope")); };
    MessageReader reader(envelope);
    try {
        // Any leading byte other than 0 is read as an error envelope, not 1 alone.
        if (reader.getUint8() == 0) {
            EncodableValue result = StandardMessageCodec::readValue(reader);
            if (reader.hasRemaining())
                throw invalid();
            return result;
        }
        const EncodableValue code = StandardMessageCodec::readValue(reader);
        const EncodableValue message = StandardMessageCodec::readValue(reader);
        EncodableValue details = StandardMessageCodec::readValue(reader);
        EncodableValue stacktrace;
        // The stack trace is optional; encodeErrorEnvelope writes none.
        if (reader.hasRemaining())
            stacktrace = StandardMessageCodec::readValue(reader);
        const auto* codeText = code.getIf<QString>();
        const auto* messageText = message.getIf<QString>();
        const auto* stacktraceText = stacktrace.getIf<QString>();
        // The code must be text; message and stack trace may be null instead.
        if (!codeText || (!message.isNull() && !messageText) || (!stacktrace.isNull() && !stacktraceText)
            || reader.hasRemaining())
            throw invalid();
        throw PlatformException(*codeText,
                                messageText ? std::optional<QString>(*messageText) : std::nullopt,
                                std::move(details),
                                stacktraceText ? std::optional<QString>(*stacktraceText) : std::nullopt);
    } catch (const PlatformException&) {
        throw;
    } catch (const FormatError&) {
        // Covers failures inside the value reader as well, so a broken envelope gives one message
        // whatever was wrong.
        throw invalid();
    }
}
