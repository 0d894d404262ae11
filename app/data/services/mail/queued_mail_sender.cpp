/*
 * Has waiting mails delivered by calling the backend's delivery function again and again until an
 * answer counts neither a sent nor a failed mail. A queued mail in the watched stream requests a
 * run, and a request during a run is remembered and leads to one more. The object may be destroyed
 * while a call is pending, so a token is tested after each await before members are touched.
 */
#include "app/data/services/mail/queued_mail_sender.h"

#include "app/data/services/mail/practice_mail_delivery.h"
#include "platform/async/detach.h"
#include "platform/backend/backend_client.h"
#include "platform/errors/error_hook.h"
#include "platform/log/dev_log.h"

using namespace Qt::StringLiterals;

namespace {

// Runs per request at most: each claims up to a batch, so a long queue goes out in a few.
constexpr int kMaxRounds = 50;

qint64 countIn(const Row& data, const char* key)
{
    const Row value = data.is_object() ? data.value(key, Row()) : Row();
    return value.is_number_integer() ? value.get<qint64>() : 0;
}

} // namespace

QueuedMailSender::QueuedMailSender(std::shared_ptr<BackendClient> client, std::shared_ptr<DeviceMailPassword> password)
    : client_(std::move(client)), password_(std::move(password))
{
}

QueuedMailSender::~QueuedMailSender()
{
    alive_.expire();
}

void QueuedMailSender::watch(Stream<std::vector<SentEmail>> mails)
{
    // One queued mail is enough to stop looking, because a run asks for the whole queue and not
    // for that mail.
    mails_ = mails.listen([this](const std::vector<SentEmail>& rows) {
        for (const SentEmail& mail : rows) {
            if (!mail.deleted && mail.status.trimmed().toLower() == u"queued"_s) {
                requestRun();
                return;
            }
        }
    });
}

void QueuedMailSender::requestRun()
{
    if (running_) {
        again_ = true;
        return;
    }
    detach(runDetached());
}

QCoro::Task<void> QueuedMailSender::runDetached()
{
    const LifeGuard::Token alive = alive_.token();
    do {
        // Cleared before the run, so that a request arriving while it is under way is still seen
        // by the loop condition.
        again_ = false;
        co_await runNow();
        // Reading again_ after the object is gone would touch freed memory.
        if (!alive)
            co_return;
    } while (again_);
}

QCoro::Task<int> QueuedMailSender::runNow()
{
    const LifeGuard::Token alive = alive_.token();
    running_ = true;
    int sent = 0;
    QString reason;
    // Without a device password the practice server process holds them; it answers why it cannot send.
    const bool held = password_ ? co_await password_->refresh() : true;
    if (!alive)
        co_return sent;
    if (!held) {
        reason = password_->problem();
    } else {
        for (int round = 0; round < kMaxRounds; ++round) {
            try {
                const FunctionResponse answer =
                    co_await client_->invoke(QString::fromLatin1(kSendQueuedEmailsFunction), Row::object());
                if (!alive)
                    co_return sent;
                if (answer.status < 200 || answer.status >= 300) {
                    const Row error = answer.data.is_object() ? answer.data.value("error", Row()) : Row();
                    // With no error text in the answer the status stands in, for example "Status
                    // 503".
                    reason = error.is_string() ? rowString(error) : u"Status %1"_s.arg(answer.status);
                    break;
                }
                const qint64 delivered = countIn(answer.data, "sent");
                const qint64 failed = countIn(answer.data, "failed");
                sent += int(delivered);
                if (delivered + failed > 0)
                    devLog(u"📧 Wartende E-Mails: %1 gesendet, %2 fehlgeschlagen."_s.arg(delivered).arg(failed));
                // Failed mails count as progress too. Answers of 20 sent, then 5 sent and 1
                // failed, then nothing make three calls and return 25.
                if (delivered + failed == 0)
                    break;
            } catch (...) {
                if (!alive)
                    co_return sent;
                reason = describeError(std::current_exception());
                break;
            }
        }
    }
    // Said once per reason, not on every change of the mirror.
    if (!reason.isEmpty() && reason != lastReason_)
        devLog(u"⚠️ E-Mails warten auf Versand: "_s + reason);
    // A run without a reason empties this, so the same trouble is logged again if it returns
    // later.
    lastReason_ = reason;
    running_ = false;
    co_return sent;
}
