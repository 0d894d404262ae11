#pragma once

// Secrets in the keyring, and in the data folder when no keyring answers (a machine without a Secret
// Service): each entry a file of its own, encrypted with the device's file encryption, never in plain text.
// A keyring that answers again takes the entry back, and the file goes.

#include <memory>
#include <optional>

#include <QCoro/QCoroTask>
#include <QString>

#include "platform/secure/secure_store.h"

class FileCrypto;

class KeyringFallbackStore final : public SecureStore {
public:
    // `folder` holds the files; `crypto` none: the process-wide file encryption.
    KeyringFallbackStore(std::shared_ptr<SecureStore> keyring, QString folder,
                         std::shared_ptr<const FileCrypto> crypto = {});

    QCoro::Task<std::optional<QString>> read(QString key) override;
    QCoro::Task<void> write(QString key, QString value) override;
    QCoro::Task<void> remove(QString key) override;

    // The file an entry falls back to.
    QString filePath(const QString& key) const;

private:
    std::optional<QString> readFile(const QString& key) const;
    void writeFile(const QString& key, const QString& value) const;
    void removeFile(const QString& key) const;
    const FileCrypto& crypto() const;

    std::shared_ptr<SecureStore> keyring_;
    QString folder_;
    std::shared_ptr<const FileCrypto> crypto_;
};
