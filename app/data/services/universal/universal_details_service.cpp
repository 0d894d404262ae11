#include "app/data/services/universal/universal_details_service.h"

#include "platform/crash/crash_reporting.h"

std::chrono::milliseconds UniversalDetailsService::combineDebounce = UniversalDetailsService::kDefaultCombineDebounce;

void reportCombinerFailure(std::exception_ptr error, const QString& typeName)
{
    try {
        if (const auto reporter = CrashReporting::instance())
            reporter->captureException(error, {}, {{QStringLiteral("detailType"), typeName}});
    } catch (...) {
        // A failing report must not end the aggregate stream.
    }
}
