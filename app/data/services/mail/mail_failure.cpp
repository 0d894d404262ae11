#include "app/data/services/mail/mail_failure.h"

#include "backend/function_registry.h"
#include "platform/errors/error_hook.h"

using namespace Qt::StringLiterals;

const QString kNoMailServer = u"Kein Mailserver eingerichtet (Einstellung „mail_server“ dieses Geräts)."_s;

namespace {

QString textOf(const Row& data, const char* key)
{
    if (!data.is_object())
        return {};
    const Row value = data.value(key, Row());
    return value.is_string() ? QString::fromStdString(value.get<std::string>()).trimmed() : QString();
}

// Counts come as numbers or as numeric text, depending on the backend.
qint64 countOf(const Row& data, const char* key)
{
    const Row value = data.is_object() ? data.value(key, Row()) : Row();
    if (value.is_number())
        return qint64(value.get<double>());
    if (value.is_string())
        return QString::fromStdString(value.get<std::string>()).trimmed().toLongLong();
    return 0;
}

// A server's code such as "invoice_not_found" is no sentence: it is named in one.
QString refusal(const QString& error, int status)
{
    if (error.isEmpty())
        return u"Der Server hat den Versand abgelehnt (Status %1)."_s.arg(status);
    if (!error.contains(u' '))
        return u"Der Server hat den Versand abgelehnt (%1)."_s.arg(error);
    return error;
}

} // namespace

std::optional<QString> mailFailureReason(const QString& function, const FunctionResponse& response)
{
    const Row& data = response.data;
    const QString error = textOf(data, "error");
    if (response.status < 200 || response.status >= 300) {
        const std::optional<QString> unavailable = unavailableFunctionMessage(function);
        if (response.status == 503 && unavailable && *unavailable == error)
            return kNoMailServer;
        return refusal(error, response.status);
    }
    if (!data.is_object() || data.value("ok", Row()) != Row(true))
        return error.isEmpty() ? u"Der Server hat den Versand nicht bestätigt."_s : refusal(error, response.status);
    if (countOf(data, "failed") > 0)
        return firstFailure(data.value("failures", Row())).value_or(u"Der Versand ist fehlgeschlagen."_s);
    return std::nullopt;
}

std::optional<QString> firstFailure(const Row& failures)
{
    if (!failures.is_array() || failures.empty() || failures.front().is_null())
        return std::nullopt;
    const Row& first = failures.front();
    return first.is_string() ? QString::fromStdString(first.get<std::string>()) : QString::fromStdString(first.dump());
}

QString mailFailureReason(std::exception_ptr error)
{
    return u"Der Versand ist fehlgeschlagen: "_s + describeError(error);
}
