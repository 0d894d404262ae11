/*
 * Asks the backend on a timer to prepare the automatic mails and publishes what each run reported.
 * The first run and the timed ones all pass through runNow, which invokes the server function and
 * puts the result into reports_, where observers and lastReport find it. running_ keeps runs from
 * overlapping, and alive_ keeps a run that resumes after the runner is gone away from its members.
 */
#include "app/data/services/mail/mail_job_runner.h"

#include "app/data/services/mail/mail_failure.h"
#include "app/data/services/mail/mail_jobs.h"
#include "platform/async/detach.h"
#include "platform/backend/backend_client.h"
#include "platform/errors/error_hook.h"
#include "platform/log/dev_log.h"
#include "platform/time/scheduler.h"

using namespace Qt::StringLiterals;

MailJobRunner::MailJobRunner(std::shared_ptr<BackendClient> client, Scheduler& scheduler)
    : client_(std::move(client)), scheduler_(scheduler)
{
}

MailJobRunner::~MailJobRunner()
{
    alive_.expire();
}

void MailJobRunner::start()
{
    if (timer_.isActive())
        return;
    timer_ = scheduler_.periodic(kInterval, [this] { detach(runDetached()); });
    detach(runDetached());
}

QCoro::Task<void> MailJobRunner::runDetached()
{
    co_await runNow();
}

QCoro::Task<MailJobReport> MailJobRunner::runNow()
{
    // Taken before the first wait and kept in the coroutine, so it can still be asked when the
    // members no longer exist.
    const LifeGuard::Token alive = alive_.token();
    // Does not wait for the run in progress but answers the last published report.
    if (running_)
        co_return reports_.value();
    running_ = true;
    // Starts from the previous report, so a failed run changes only `problem` and keeps the time
    // and count of the last good one.
    MailJobReport report = reports_.value();
    try {
        const FunctionResponse answer = co_await client_->invoke(QString::fromLatin1(kRunMailJobsFunction), Row::object());
        if (!alive)
            co_return report;
        const Row data = answer.data.is_object() ? answer.data : Row::object();
        if (answer.status >= 200 && answer.status < 300) {
            const Row checked = data.value("checked_at", Row());
            report.checkedAt = checked.is_string() ? DateTime::tryParse(rowString(checked)) : std::nullopt;
            const Row prepared = data.value("prepared", Row());
            report.prepared = prepared.is_number_integer() ? prepared.get<int>() : 0;
            report.problem.clear();
            if (report.prepared > 0)
                devLog(u"📧 Automatische E-Mails: %1 vorbereitet."_s.arg(report.prepared));
        } else {
            report.problem = mailFailureReason(QString::fromLatin1(kRunMailJobsFunction), answer)
                                 .value_or(u"Der Server hat die Prüfung abgelehnt (Status %1)."_s.arg(answer.status));
            devLog(u"⚠️ Automatische E-Mails: "_s + report.problem);
        }
    } catch (...) {
        if (!alive)
            co_return report;
        report.problem = describeError(std::current_exception());
        devLog(u"⚠️ Automatische E-Mails: "_s + report.problem);
    }
    // Reached after success and failure alike; left true, it would make each later run return
    // early.
    running_ = false;
    reports_.add(report);
    co_return report;
}

QString mailJobReportText(const MailJobReport& report, const DateTime& now)
{
    if (!report.problem.isEmpty())
        return u"Automatische E-Mails: nicht verfügbar — "_s + report.problem;
    if (!report.checkedAt)
        return u"Automatische E-Mails: noch nicht geprüft"_s;
    const QDateTime checked = report.checkedAt->toLocal().toQDateTime();
    // Compares local calendar days: a check at 23:50 read at 00:10 shows its date.
    const bool today = checked.date() == now.toLocal().toQDateTime().date();
    return u"Automatische E-Mails: zuletzt geprüft %1, %2 vorbereitet"_s.arg(
        checked.toString(today ? u"HH:mm"_s : u"dd.MM.yyyy HH:mm"_s), QString::number(report.prepared));
}
