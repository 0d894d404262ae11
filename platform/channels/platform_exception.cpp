/*
 * Builds the exception for a coded error, with one line of text for the base class next to the
 * separate fields.
 */
#include "platform/channels/platform_exception.h"

namespace {

QString textOf(const std::optional<QString>& text)
{
    return text ? *text : QStringLiteral("null");
}

QString describeException(const QString& code,
                          const std::optional<QString>& message,
                          const EncodableValue& details,
                          const std::optional<QString>& stacktrace)
{
    // Text details go in as they are, other values through describe(). Code "busy" with details
    // "x" and nothing else gives PlatformException(busy, null, x, null).
    const auto* detailsText = details.getIf<QString>();
    return QStringLiteral("PlatformException(%1, %2, %3, %4)")
        .arg(code, textOf(message), detailsText ? *detailsText : details.describe(), textOf(stacktrace));
}

} // namespace

// The base is initialised first, so the text is built before the arguments are moved into the
// fields.
PlatformException::PlatformException(QString code,
                                     std::optional<QString> message,
                                     EncodableValue details,
                                     std::optional<QString> stacktrace)
    : LumrikError(describeException(code, message, details, stacktrace))
    , code_(std::move(code))
    , errorMessage_(std::move(message))
    , details_(std::move(details))
    , stacktrace_(std::move(stacktrace))
{
}
