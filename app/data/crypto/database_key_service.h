#pragma once

// The one 256-bit master key for encryption at rest: it keys the SQLCipher database file, and the field
// and file encryption derive their sub-keys from it.
//
// Why the key is configurable: a key that is only built into the program is the same in every
// installation, so anyone holding the program could decrypt every practice's encrypted backend fields,
// reverse the e-mail index and open stored patient files. The program's own value stays the default, so
// existing data stays readable, but the build option LUMRIK_MASTER_KEY_HEX replaces it and the
// configuration entry "encryption/master_key" (64 hex digits, in the user's "Lumrik/lumrik" INI file)
// overrides both. Database, fields and files always use the same resolved key. The key and everything
// derived from it is never logged or shown; an unusable configuration entry is reported without its value.

#include <memory>
#include <optional>

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringView>

#include "platform/secure/secure_store.h"

class DatabaseKeyService {
public:
    explicit DatabaseKeyService(std::shared_ptr<SecureStore> secureStore);

    // The key in force: 64 lowercase hex digits. Resolved on first use (configuration entry, else
    // builtInKey()) and then kept for the process.
    static QString key();
    // The key this build carries: the build option when it was set, otherwise the program's default.
    static QString builtInKey();

    // Exactly 64 hexadecimal digits, either case.
    static bool isValidKey(QStringView text);
    // PRAGMA key = "x'<hex>'"; and the rekey form: SQLCipher takes the 32 bytes as they are.
    static QString pragmaKeyStatement(const QString& hexKey);
    static QString pragmaRekeyStatement(const QString& hexKey);

    // The per-device key of older releases from secure storage, when it is a valid key. A read error is
    // logged and gives nothing.
    QCoro::Task<std::optional<QString>> legacyDeviceKey();
    // Removes that entry; an error is logged and not passed on (the entry stays for the next start).
    QCoro::Task<void> forgetLegacyDeviceKey();

    // Tests: take the configuration entry from this INI file instead of the user's configuration
    // (nullopt goes back to it) and forget the resolved key, so the next key() resolves again.
    static void setConfigFileForTesting(std::optional<QString> iniFilePath);

private:
    static QString unmaskKey_();
    static QString resolveKey_();

    std::shared_ptr<SecureStore> secureStore_;
};
