/*
 * Encrypts whole files under a sub-key derived from the master key and recognises them again by
 * their first bytes and minimum length. Both encrypt() and decrypt() ask isEncrypted() first, so
 * either may be called on bytes already in the wanted form. instance() shares one object per
 * process behind a mutex.
 */
#include "app/data/crypto/file_crypto.h"

#include <mutex>

#include <QString>

#include "app/data/crypto/crypto_primitives.h"
#include "app/data/crypto/database_key_service.h"
#include "platform/errors/errors.h"

namespace {

constexpr QByteArrayView kMagic("QVE1");
constexpr qsizetype kHeaderLength = 4 + crypto::kAesGcmNonceLength;

} // namespace

FileCrypto::FileCrypto(QByteArrayView masterKey)
    : key_(crypto::hmacSha256(masterKey, "lumrik-file-enc-v1"))
{
}

FileCrypto FileCrypto::fromHex(QStringView hex)
{
    return FileCrypto(crypto::bytesFromHex(hex));
}

std::shared_ptr<const FileCrypto> FileCrypto::instance()
{
    // Rebuilt only when the key source changes, which happens in tests alone.
    static std::mutex mutex;
    static QString builtFrom;
    static std::shared_ptr<const FileCrypto> current;
    const QString key = DatabaseKeyService::key();
    std::lock_guard lock(mutex);
    if (!current || key != builtFrom) {
        // If the key is not valid hex, this throws before current and builtFrom change, so the
        // next call tries again.
        current = std::make_shared<const FileCrypto>(fromHex(key));
        builtFrom = key;
    }
    return current;
}

bool FileCrypto::isEncrypted(QByteArrayView bytes)
{
    // The shortest match is 16 header bytes plus a 16-byte tag, the encrypted form of an empty
    // file.
    return bytes.size() >= kHeaderLength + crypto::kAesGcmTagLength && bytes.startsWith(kMagic);
}

QByteArray FileCrypto::encrypt(const QByteArray& bytes) const
{
    if (isEncrypted(bytes))
        return bytes;
    const QByteArray nonce = crypto::randomBytes(crypto::kAesGcmNonceLength);
    return kMagic.toByteArray() + nonce + crypto::aesGcmEncrypt(key_, nonce, bytes);
}

QByteArray FileCrypto::decrypt(const QByteArray& bytes) const
{
    if (!isEncrypted(bytes))
        return bytes;
    const QByteArrayView view(bytes);
    try {
        // The length check in isEncrypted() keeps both slices within the bytes.
        return crypto::aesGcmDecrypt(key_, view.sliced(4, crypto::kAesGcmNonceLength), view.sliced(kHeaderLength));
    } catch (const LumrikError& error) {
        throw FormatError(QStringLiteral("encrypted file: ") + error.message());
    }
}
