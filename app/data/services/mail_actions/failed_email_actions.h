#pragma once

// The two things staff can do with a failed or skipped e-mail, wherever they see it (the communication
// screen and a patient's messages): send it again to a corrected address through the backend, or mark the
// failure as dealt with. Both only report; the caller shows the toast that goes with the result, and the
// changed row comes back through the sent-mail stream.

#include <memory>

#include <QCoro/QCoroTask>
#include <QString>

#include "app/data/entities/sent_email.h"

class BackendClient;
class UniversalEntityService;

enum class RetryFailedEmailResult {
    notTried, // no row id, or an address of blanks: no call
    resent,   // the backend answered 200 with "ok" true
    refused,  // any other answer
    failed,   // the call itself threw
};

// What a retry came to, and for `refused` and `failed` why, in German (no mail server, the mail server's
// refusal, an address that is none).
struct RetryFailedEmailAnswer {
    RetryFailedEmailResult result = RetryFailedEmailResult::notTried;
    QString reason;
};

// Invokes "retry_failed_email" with {"sent_email_id", "recipient_email": the trimmed address}; logs a
// refusal or an exception for the developer.
QCoro::Task<RetryFailedEmailAnswer> retryFailedEmailCall(std::shared_ptr<BackendClient> client, SentEmail email,
                                                         QString address);
// The toast of an answer: info for `resent`, error with the reason for the two failures, none for `notTried`.
QString retryFailedEmailToast(const RetryFailedEmailAnswer& answer);

// Writes a copy of the row's metadata with "ignored": true (backend first, then the local row); true when
// the write reported success. A row without id is not written (false).
QCoro::Task<bool> ignoreFailedEmailWrite(std::shared_ptr<UniversalEntityService> entities, SentEmail email);
inline constexpr const char* kIgnoreFailedEmailError = "E-Mail konnte nicht ignoriert werden.";
