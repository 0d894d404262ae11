#pragma once

#include <optional>
#include <utility>

#include <QString>

#include "platform/channels/encodable_value.h"
#include "platform/errors/errors.h"

// A coded error answered over a method channel. Thrown by MethodChannel::invokeMethod on an error
// envelope; a method-call handler may throw it to answer with exactly this code, message and details.
class PlatformException : public LumrikError {
public:
    explicit PlatformException(QString code,
                               std::optional<QString> message = std::nullopt,
                               EncodableValue details = {},
                               std::optional<QString> stacktrace = std::nullopt);

    const QString& code() const { return code_; }
    const std::optional<QString>& errorMessage() const { return errorMessage_; }
    const EncodableValue& details() const { return details_; }
    const std::optional<QString>& stacktrace() const { return stacktrace_; }

private:
    QString code_;
    std::optional<QString> errorMessage_;
    EncodableValue details_;
    std::optional<QString> stacktrace_;
};

// The other side has no handler for the channel, or its handler answered "not implemented". A
// method-call handler may throw it to give that answer.
class MissingPluginException : public LumrikError {
public:
    using LumrikError::LumrikError;
};
