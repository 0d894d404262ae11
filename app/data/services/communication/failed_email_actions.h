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

// Invokes "retry_failed_email" with {"sent_email_id", "recipient_email": the trimmed address}; logs a
// refusal or an exception for the developer.
QCoro::Task<RetryFailedEmailResult> retryFailedEmailCall(std::shared_ptr<BackendClient> client, SentEmail email,
                                                         QString address);
// The toast of a result: info for `resent`, error for the two failures, none for `notTried`.
QString retryFailedEmailToast(RetryFailedEmailResult result);

// Writes a copy of the row's metadata with "ignored": true (backend first, then the local row); true when
// the write reported success. A row without id is not written (false).
QCoro::Task<bool> ignoreFailedEmailWrite(std::shared_ptr<UniversalEntityService> entities, SentEmail email);
inline constexpr const char* kIgnoreFailedEmailError = "E-Mail konnte nicht ignoriert werden.";
