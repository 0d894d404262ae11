#pragma once

#include <exception>

#include <QCoro/QCoroTask>
#include <QString>

#include "platform/channels/encodable_value.h"
#include "platform/channels/platform_exception.h"
#include "platform/errors/error_hook.h"

namespace lumrik::test {

// What an awaited channel call ended with, in words: "value <v>", "platform <code> / <message> /
// <details>", "missing <text>" or "other <text>".
struct CallOutcome {
    bool done = false;
    QString text;
};

inline QCoro::Task<void> captureCall(QCoro::Task<EncodableValue> call, CallOutcome* out)
{
    try {
        out->text = QStringLiteral("value ") + (co_await call).describe();
    } catch (const PlatformException& e) {
        out->text = QStringLiteral("platform ") + e.code() + QStringLiteral(" / ")
                    + e.errorMessage().value_or(QStringLiteral("-")) + QStringLiteral(" / ") + e.details().describe();
    } catch (const MissingPluginException& e) {
        out->text = QStringLiteral("missing ") + e.message();
    } catch (...) {
        out->text = QStringLiteral("other ") + describeError(std::current_exception());
    }
    out->done = true;
}

} // namespace lumrik::test
