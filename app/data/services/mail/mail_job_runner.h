#pragma once

// Runs the practice's mailing jobs ("run_mail_jobs") from the running program: once when it starts and every
// 15 minutes after, so a practice with one device sends its reminders and greetings while the program is
// open. On a practice server the server process runs them too; runs over one database take turns and
// prepare each mail once.

#include <chrono>
#include <memory>
#include <optional>

#include <QCoro/QCoroTask>
#include <QString>

#include "platform/async/life_guard.h"
#include "platform/reactive/subjects.h"
#include "platform/reactive/subscription.h"
#include "platform/values/date_time.h"

class BackendClient;
class Scheduler;

// What the last run said.
struct MailJobReport {
    std::optional<DateTime> checkedAt; // none before the first answer
    int prepared = 0;
    QString problem; // why the jobs could not run (German), empty when they ran
    bool operator==(const MailJobReport&) const = default;
};

class MailJobRunner {
public:
    static constexpr std::chrono::minutes kInterval{15};

    MailJobRunner(std::shared_ptr<BackendClient> client, Scheduler& scheduler);
    ~MailJobRunner();

    // Runs now and then every kInterval; a second call changes nothing.
    void start();
    QCoro::Task<MailJobReport> runNow();
    Stream<MailJobReport> reports() const { return reports_; }
    MailJobReport lastReport() const { return reports_.value(); }

private:
    QCoro::Task<void> runDetached();

    std::shared_ptr<BackendClient> client_;
    Scheduler& scheduler_;
    Subscription timer_;
    BehaviorSubject<MailJobReport> reports_{MailJobReport{}};
    bool running_ = false;
    LifeGuard alive_;
};

// "Automatische E-Mails: zuletzt geprüft 14:05, 3 vorbereitet"; the day too when the check was not `today`.
QString mailJobReportText(const MailJobReport& report, const DateTime& now);
