#pragma once

#include <optional>

#include <QCoro/QCoroTask>
#include <QString>

#include "platform/secure/secure_store.h"

// SecureStore over the desktop keyring (QtKeychain: Secret Service / KWallet, the macOS keychain, the
// Windows credential store), all entries under one service name.
class KeychainSecureStore final : public SecureStore {
public:
    explicit KeychainSecureStore(QString service = QStringLiteral("lumrik"));

    QCoro::Task<std::optional<QString>> read(QString key) override;
    QCoro::Task<void> write(QString key, QString value) override;
    QCoro::Task<void> remove(QString key) override;

private:
    QString service_;
};
