#pragma once

#include <optional>

#include <QSettings>
#include <QString>
#include <QTemporaryDir>

#include "app/data/crypto/database_key_service.h"

namespace lumrik::test {

// Points the master-key configuration at a private INI file for the guard's lifetime (optionally with an
// "encryption/master_key" entry), so tests never read or write the user's own configuration.
class KeyConfigGuard {
public:
    explicit KeyConfigGuard(std::optional<QString> configuredKey = std::nullopt)
    {
        const QString path = dir_.filePath(QStringLiteral("lumrik.ini"));
        if (configuredKey) {
            QSettings settings(path, QSettings::IniFormat);
            settings.setValue(QStringLiteral("encryption/master_key"), *configuredKey);
        }
        DatabaseKeyService::setConfigFileForTesting(path);
    }
    ~KeyConfigGuard() { DatabaseKeyService::setConfigFileForTesting(std::nullopt); }
    KeyConfigGuard(const KeyConfigGuard&) = delete;
    KeyConfigGuard& operator=(const KeyConfigGuard&) = delete;

private:
    QTemporaryDir dir_;
};

// A fixed master key for tests (bytes 00..1f).
inline const QString kTestMasterKey =
    QStringLiteral("000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f");

} // namespace lumrik::test
