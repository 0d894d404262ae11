#pragma once

// On a device of a practice server: sends the practice's queued mails when this device holds the mail
// server's password — once at the start and whenever a mail is queued (on any device) — through the one
// delivery step, "send_queued_emails". Without the password the mails wait, and the log says why once.
// Behind the practice server process (no device password given) the step runs there, with the server's
// password: the device only asks for it and logs the server's reason when nothing can leave.

#include <memory>
#include <vector>

#include <QCoro/QCoroTask>
#include <QString>

#include "app/data/entities/sent_email.h"
#include "platform/async/life_guard.h"
#include "platform/reactive/stream.h"

class BackendClient;
class DeviceMailPassword;

class QueuedMailSender {
public:
    QueuedMailSender(std::shared_ptr<BackendClient> client, std::shared_ptr<DeviceMailPassword> password);
    ~QueuedMailSender();

    // Follows the practice's mails (the device's mirror): a queued one starts a run.
    void watch(Stream<std::vector<SentEmail>> mails);
    // One run now, or one more after the running one.
    void requestRun();
    // Runs until the queue is empty or cannot go further here; answers how many went out.
    QCoro::Task<int> runNow();
    bool isRunning() const { return running_; }

private:
    QCoro::Task<void> runDetached();

    std::shared_ptr<BackendClient> client_;
    std::shared_ptr<DeviceMailPassword> password_;
    Subscription mails_;
    bool running_ = false;
    bool again_ = false;
    QString lastReason_;
    LifeGuard alive_;
};
