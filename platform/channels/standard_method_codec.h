#pragma once

#include <optional>

#include <QByteArray>
#include <QString>

#include "platform/channels/encodable_value.h"

struct MethodCall {
    QString method;
    EncodableValue arguments;

    friend bool operator==(const MethodCall&, const MethodCall&) = default;
};

// The standard method codec on top of StandardMessageCodec:
// - a call is the method name (a string value) followed by the arguments value;
// - a success answer is the byte 0 followed by the result value;
// - an error answer is the byte 1 followed by the code (string), the message (string or null) and the
//   details value (a fourth value, a stack trace text, may follow and is read when present);
// - "not implemented" is an empty answer: zero bytes, no envelope at all.
class StandardMethodCodec {
public:
    static QByteArray encodeMethodCall(const MethodCall& call);
    // Throws FormatError ("Invalid method call") when the bytes are not exactly a name and arguments.
    static MethodCall decodeMethodCall(const QByteArray& call);

    static QByteArray encodeSuccessEnvelope(const EncodableValue& result);
    static QByteArray encodeErrorEnvelope(const QString& code,
                                          const std::optional<QString>& message = std::nullopt,
                                          const EncodableValue& details = {});

    // The result of a success envelope; throws PlatformException for an error envelope and FormatError for
    // anything else (an empty answer included: "not implemented" is for the caller to tell apart first).
    static EncodableValue decodeEnvelope(const QByteArray& envelope);
};
