#include "app/data/services/universal/entity_config.h"

#include "app/data/di/service_locator.h"
#include "platform/crash/crash_reporting.h"
#include "platform/errors/error_hook.h"
#include "platform/log/dev_log.h"

using namespace Qt::StringLiterals;

QString entityTypeName(const std::type_info& type)
{
    return demangledTypeName(type);
}

std::optional<qint64> rowIdOf(const Row& row)
{
    if (!row.is_object())
        return std::nullopt;
    const auto id = row.find("id");
    if (id == row.end() || !isJsonInteger(*id))
        return std::nullopt;
    return id->get<qint64>();
}

void reportUnreadableRow(const QString& table, const Row& row, std::exception_ptr error)
{
    const std::optional<qint64> id = rowIdOf(row);
    const QString idText = id ? QString::number(*id) : u"?"_s;
    // The error names the key and the kind of problem, never the value (rows hold patient data).
    devLog(u"⚠️ Skipped unreadable row of "_s + table + u" (id "_s + idText + u"): "_s + describeError(error));
    CrashReporting::reportQuietly([&](CrashReporting& reporter) {
        reporter.captureException(error, {{u"table"_s, table}}, {{u"rowId"_s, idText}});
    });
}
