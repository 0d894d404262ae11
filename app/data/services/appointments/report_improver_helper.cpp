/*
 * Sends a report to the backend for rewording and returns the cleaned answer. improveReport builds
 * the request, checks the reply and passes its text through sanitizeOutput. A reply with status
 * 200 but no text string gives nullopt; any other status or a failing call throws, so callers have
 * to handle both.
 */
#include "app/data/services/appointments/report_improver_helper.h"

#include <stdexcept>

#include <QStringList>

#include "platform/backend/backend_client.h"
#include "platform/errors/error_hook.h"
#include "platform/errors/errors.h"
#include "platform/log/dev_log.h"

using namespace Qt::StringLiterals;

ReportImproverHelper::ReportImproverHelper(std::shared_ptr<BackendClient> client) : client_(std::move(client)) {}

QCoro::Task<std::optional<QString>> ReportImproverHelper::improveReport(QString text, QString finding)
{
    Row body = Row::object();
    body["operation"] = "improve_report";
    body["input"] = text.toStdString();
    const QString trimmedFinding = finding.trimmed();
    if (!trimmedFinding.isEmpty())
        body["finding"] = trimmedFinding.toStdString();
    try {
        FunctionResponse response = co_await client_->invoke(u"gemini_text"_s, std::move(body));
        if (response.status != 200) {
            devLog(u"gemini_text failed: "_s + QString::number(response.status) + u" "_s
                   + QString::fromStdString(response.data.dump()));
            // Caught by the handler below, which logs it and throws it on to the caller.
            throw StateError(u"gemini_text failed: "_s + QString::number(response.status));
        }
        // A text of nothing but code fences comes back as an empty string, not as nullopt.
        if (response.data.is_object() && response.data.contains("text") && response.data["text"].is_string())
            co_return sanitizeOutput(QString::fromStdString(response.data["text"].get<std::string>()));
        co_return std::nullopt;
    } catch (...) {
        devLog(u"Error invoking gemini_text: "_s + describeError(std::current_exception()));
        throw;
    }
}

QString ReportImproverHelper::sanitizeOutput(const QString& raw)
{
    QString text = raw;
    // The tagged fences go first: removing the bare one before them would leave the word
    // "markdown" or "text" in the report.
    text.remove(u"```markdown"_s);
    text.remove(u"```text"_s);
    text.remove(u"```"_s);
    const QStringList lines = text.trimmed().split(u'\n');
    QStringList kept;
    for (const QString& line : lines) {
        const QString normalized = line.trimmed().toLower();
        if (normalized.isEmpty()) {
            kept << line;
            continue;
        }
        // A bare title has to fill its line, so a sentence that mentions the word stays;
        // "freiraum" drops the line wherever it occurs.
        if (normalized == u"**physiotherapiebericht**"_s || normalized == u"physiotherapiebericht"_s
            || normalized.startsWith(u"# physiotherapiebericht"_s) || normalized.contains(u"freiraum"_s))
            continue;
        kept << line;
    }
    return kept.join(u'\n').trimmed();
}
