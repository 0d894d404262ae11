/*
 * Formats a captured event as text and passes it to the developer log in one call.
 */
#include "platform/crash/logging_crash_reporting.h"

#include <QStringList>

#include "platform/log/dev_log.h"

namespace {

// The map iterates in key order, so the entries b=2 and a=1 give "a=1, b=2" however they were
// inserted.
QString joined(const std::map<QString, QString>& entries)
{
    QStringList parts;
    for (const auto& [key, value] : entries)
        parts.append(key + u'=' + value);
    return parts.join(QStringLiteral(", "));
}

} // namespace

void LoggingCrashReporting::capture(const Event& event)
{
    const QString kind = event.kind == Event::Kind::Exception ? QStringLiteral("exception") : QStringLiteral("message");
    // One arg() call with all three values replaces the markers in a single pass, so a "%1" inside
    // the message stays as it is.
    QString line = QStringLiteral("🐞 Crash report: %1 \"%2\" [%3]").arg(kind, event.message, levelName(event.level));
    if (!event.tags.empty())
        line += QStringLiteral(" tags {%1}").arg(joined(event.tags));
    if (!event.hint.empty())
        line += QStringLiteral(" hint {%1}").arg(joined(event.hint));
    devLog(line);
}
