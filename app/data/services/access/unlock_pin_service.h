#pragma once

// Readable copies of unlock PINs, kept by the backend's server function "unlock_pin" outside the
// synchronised tables, so that an administrator can tell a colleague a forgotten PIN. The rows themselves
// hold only the hash; what the lock checks never depends on a copy.

#include <memory>
#include <optional>

#include <QCoro/QCoroTask>
#include <QString>

#include "platform/backend/backend_client.h"

// Whose PIN a copy is, with its wire value.
enum class UnlockPinOwner { therapist, user };

// "therapist", "user".
QString wireValue(UnlockPinOwner owner);

class UnlockPinService {
public:
    explicit UnlockPinService(std::shared_ptr<BackendClient> client);

    // Replaces the copy of the row's PIN. Never fails: an error is only logged.
    QCoro::Task<void> storeCopy(qint64 id, UnlockPinOwner owner, QString pin);
    // The copy as text; none when there is none, the caller may not see it, or anything fails (logged).
    QCoro::Task<std::optional<QString>> reveal(qint64 id, UnlockPinOwner owner);

private:
    std::shared_ptr<BackendClient> client_;
};
