/*
 * Stores secrets in the system keyring and falls back to one encrypted file per entry when the
 * keyring throws SecureStoreError. The public coroutines try the keyring first and then work on
 * the file through readFile(), writeFile() and removeFile(). Errors from the file side are not
 * caught, so they reach the caller.
 */
#include "app/data/crypto/keyring_fallback_store.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QSaveFile>

#include "app/data/crypto/file_crypto.h"
#include "platform/log/dev_log.h"

using namespace Qt::StringLiterals;

KeyringFallbackStore::KeyringFallbackStore(std::shared_ptr<SecureStore> keyring, QString folder,
                                           std::shared_ptr<const FileCrypto> crypto)
    : keyring_(std::move(keyring)), folder_(std::move(folder)), crypto_(std::move(crypto))
{
}

const FileCrypto& KeyringFallbackStore::crypto() const
{
    if (!crypto_)
        return *FileCrypto::instance();
    return *crypto_;
}

QString KeyringFallbackStore::filePath(const QString& key) const
{
    // The entry's name may hold anything; the file's name is its digest.
    const QByteArray digest = QCryptographicHash::hash(key.toUtf8(), QCryptographicHash::Sha256).toHex().left(32);
    // The name has a fixed length of 39 characters, "secret-" plus 32 hex digits, and holds no
    // path separator whatever the key contains.
    return QDir(folder_).filePath(u"secret-"_s + QString::fromLatin1(digest));
}

std::optional<QString> KeyringFallbackStore::readFile(const QString& key) const
{
    QFile file(filePath(key));
    if (!file.exists())
        return std::nullopt;
    if (!file.open(QIODevice::ReadOnly))
        throw SecureStoreError(u"Die Datei %1 lässt sich nicht lesen."_s.arg(file.fileName()));
    const QByteArray bytes = file.readAll();
    // Needed because decrypt() returns unencrypted bytes unchanged: without this check a
    // plain-text file would pass as a stored secret.
    if (!FileCrypto::isEncrypted(bytes))
        throw SecureStoreError(u"Die Datei %1 ist nicht verschlüsselt."_s.arg(file.fileName()));
    try {
        return QString::fromUtf8(crypto().decrypt(bytes));
    } catch (const LumrikError& error) {
        // Callers of a SecureStore then have one error type to handle, whether the keyring or the
        // file failed.
        throw SecureStoreError(error.message());
    }
}

void KeyringFallbackStore::writeFile(const QString& key, const QString& value) const
{
    if (!QDir().mkpath(folder_))
        throw SecureStoreError(u"Der Ordner %1 lässt sich nicht anlegen."_s.arg(folder_));
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed
    // write leaves the former entry in place.
    QSaveFile file(filePath(key));
    if (!file.open(QIODevice::WriteOnly))
        throw SecureStoreError(u"Die Datei %1 lässt sich nicht schreiben."_s.arg(file.fileName()));
    // Set before the content is written, so the data is never in a file with wider permissions.
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    // The result needs no check here: after a failed write, commit() returns false.
    file.write(crypto().encrypt(value.toUtf8()));
    if (!file.commit())
        throw SecureStoreError(u"Die Datei %1 lässt sich nicht schreiben."_s.arg(file.fileName()));
}

void KeyringFallbackStore::removeFile(const QString& key) const
{
    const QString path = filePath(key);
    if (QFile::exists(path) && !QFile::remove(path))
        throw SecureStoreError(u"Die Datei %1 lässt sich nicht entfernen."_s.arg(path));
}

QCoro::Task<std::optional<QString>> KeyringFallbackStore::read(QString key)
{
    std::optional<QString> value;
    try {
        value = co_await keyring_->read(key);
    } catch (const SecureStoreError&) {
        // No keyring here: the file holds the entry, if anything does.
    }
    if (value)
        co_return value;
    // Written while the keyring did not answer (or it does not answer now).
    co_return readFile(key);
}

QCoro::Task<void> KeyringFallbackStore::write(QString key, QString value)
{
    bool inKeyring = true;
    try {
        co_await keyring_->write(key, value);
    } catch (const SecureStoreError& error) {
        devLog(u"🔒 Schlüsselbund nicht erreichbar, Geheimnis verschlüsselt im Datenordner: "_s + error.message());
        inKeyring = false;
    }
    // This stands outside the try block, so a file error is not taken for a keyring failure.
    // Removing the file after a successful keyring write keeps an outdated value from coming back
    // when the keyring next fails to answer.
    if (inKeyring)
        removeFile(key);
    else
        writeFile(key, value);
}

QCoro::Task<void> KeyringFallbackStore::remove(QString key)
{
    try {
        co_await keyring_->remove(key);
    } catch (const SecureStoreError&) {
        // A keyring that does not answer now held nothing written while it did not: the file was the entry.
    }
    removeFile(key);
}
