#pragma once

#include "platform/crash/crash_reporting.h"

// The reporter used when no crash-reporting address is configured: one developer-log line per capture,
// e.g. `🐞 Crash report: exception "kaputt" [error] tags {area=sync} hint {table=patient}`.
class LoggingCrashReporting final : public CrashReporting {
protected:
    void capture(const Event& event) override;
};
