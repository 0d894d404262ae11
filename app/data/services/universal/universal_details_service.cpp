/*
 * Hands a combiner's exception to the quiet crash reporting call, with the aggregate type's name
 * as a hint.
 */
#include "app/data/services/universal/universal_details_service.h"

#include "platform/crash/crash_reporting.h"


void reportCombinerFailure(std::exception_ptr error, const QString& typeName)
{
    CrashReporting::reportQuietly([&](CrashReporting& reporter) {
        reporter.captureException(error, {}, {{QStringLiteral("detailType"), typeName}});
    });
}
