#pragma once

#include <memory>
#include <vector>

#include "platform/crash/crash_reporting.h"

namespace lumrik::test {

// Keeps every crash report sent while it is installed.
class CapturedCrashReports final : public CrashReporting {
public:
    std::vector<Event> events;

protected:
    void capture(const Event& event) override { events.push_back(event); }
};

// Installs a CapturedCrashReports for its lifetime and puts the previous reporter back at its end.
class InstalledCrashReports {
public:
    InstalledCrashReports() : previous_(CrashReporting::setInstance(reports)) {}
    ~InstalledCrashReports() { CrashReporting::setInstance(previous_); }
    InstalledCrashReports(const InstalledCrashReports&) = delete;
    InstalledCrashReports& operator=(const InstalledCrashReports&) = delete;

    std::shared_ptr<CapturedCrashReports> reports = std::make_shared<CapturedCrashReports>();

private:
    std::shared_ptr<CrashReporting> previous_;
};

} // namespace lumrik::test
