#pragma once

#include <map>
#include <optional>

#include <QCoro/QCoroTask>
#include <QString>

#include "platform/errors/errors.h"

// A failure of the platform's secret storage (locked keyring, no service, denied access).
class SecureStoreError : public LumrikError {
public:
    using LumrikError::LumrikError;
};

// The platform's secret storage (keychain / keyring). Every call may fail with SecureStoreError.
class SecureStore {
public:
    virtual ~SecureStore() = default;
    // The stored value, or nothing when no entry of that name exists.
    virtual QCoro::Task<std::optional<QString>> read(QString key) = 0;
    virtual QCoro::Task<void> write(QString key, QString value) = 0;
    // Removing an entry that does not exist is not an error.
    virtual QCoro::Task<void> remove(QString key) = 0;
};

// In-memory store for tests and for machines without a keyring; failures can be switched on per operation.
class InMemorySecureStore final : public SecureStore {
public:
    QCoro::Task<std::optional<QString>> read(QString key) override;
    QCoro::Task<void> write(QString key, QString value) override;
    QCoro::Task<void> remove(QString key) override;

    std::map<QString, QString> entries;
    std::optional<QString> failReadsWith;
    std::optional<QString> failWritesWith;
    std::optional<QString> failRemovesWith;
};
