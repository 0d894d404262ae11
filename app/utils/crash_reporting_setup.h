#pragma once

// Starting crash reporting at process start. The reporter installed drops the authentication noise users
// cause by opening an expired or used sign-in link; everything else is passed on unchanged.

#include <exception>
#include <functional>
#include <memory>

#include <QCoro/QCoroTask>
#include <QString>

#include "platform/crash/crash_reporting.h"

struct CrashReportingOptions {
    // Where reports are sent; empty: to the developer log only.
    QString address;
    QString environment = QStringLiteral("praxis");
    // Performance tracing is off.
    double tracesSampleRate = 0.0;
};

// An authentication error of the backend that is expected noise: the code "otp_expired" (any letter case),
// or a message containing "code verifier could not be found" or "email link is invalid or has expired"
// (any letter case). Any other error: false.
bool isExpectedAuthNoise(std::exception_ptr error);

// Passes every event on to `inner`, except exceptions that are expected authentication noise.
class FilteringCrashReporting final : public CrashReporting {
public:
    explicit FilteringCrashReporting(std::shared_ptr<CrashReporting> inner) : inner_(std::move(inner)) {}

protected:
    void capture(const Event& event) override;

private:
    std::shared_ptr<CrashReporting> inner_;
};

// Installs the process's crash reporting and then runs `appRunner`, completing when it does. Fails
// (before running it) when an address is configured: this program has no client that sends reports.
QCoro::Task<void> startCrashReporting(CrashReportingOptions options, std::function<QCoro::Task<void>()> appRunner);
