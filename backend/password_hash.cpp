/*
 * Turns passwords into salted hash texts and checks them, and makes random tokens and the digests
 * stored for them. Hashing, checking and key derivation share one PBKDF2 helper, so the same
 * password, salt and iteration count give the same 32 bytes in each. The iteration count travels
 * inside the stored text, so older hashes still verify after the count for new ones changes.
 */
#include "backend/password_hash.h"

#include <QCryptographicHash>
#include <QStringList>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include "platform/errors/errors.h"

using namespace Qt::StringLiterals;

namespace {

constexpr int saltBytes = 16;
constexpr int hashBytes = 32;

QByteArray derive(const QString& password, const QByteArray& salt, int iterations)
{
    const QByteArray utf8 = password.toUtf8();
    QByteArray out(hashBytes, Qt::Uninitialized);
    if (PKCS5_PBKDF2_HMAC(utf8.constData(), int(utf8.size()), reinterpret_cast<const unsigned char*>(salt.constData()),
                          int(salt.size()), iterations, EVP_sha256(), hashBytes,
                          reinterpret_cast<unsigned char*>(out.data()))
        != 1)
        throw StateError(u"password hashing failed"_s);
    return out;
}

} // namespace

QByteArray secureRandomBytes(int bytes)
{
    QByteArray out(bytes, Qt::Uninitialized);
    if (RAND_bytes(reinterpret_cast<unsigned char*>(out.data()), bytes) != 1)
        throw StateError(u"no secure random bytes available"_s);
    return out;
}

QString newOpaqueToken(const QString& prefix)
{
    // 32 bytes are 256 bits; at 6 bits a character that makes 43 characters once the padding is
    // dropped.
    return prefix
           + QString::fromLatin1(
               secureRandomBytes(32).toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

QString tokenDigest(const QString& token)
{
    // Unsalted, so the same token gives the same digest and can be looked up by it.
    return QString::fromLatin1(QCryptographicHash::hash(token.toUtf8(), QCryptographicHash::Sha256).toHex());
}

namespace password_hash {

QString create(const QString& password, int iterations)
{
    const QByteArray salt = secureRandomBytes(saltBytes);
    return u"pbkdf2_sha256$%1$%2$%3"_s.arg(iterations)
        .arg(QString::fromLatin1(salt.toBase64()), QString::fromLatin1(derive(password, salt, iterations).toBase64()));
}

QByteArray derivedKey(const QString& password, const QByteArray& salt, int iterations)
{
    return derive(password, salt, iterations);
}

QByteArray newSalt()
{
    return secureRandomBytes(saltBytes);
}

bool verify(const QString& password, const QString& stored)
{
    const QStringList parts = stored.split(u'$');
    if (parts.size() != 4 || parts[0] != u"pbkdf2_sha256")
        return false;
    bool ok = false;
    const int iterations = parts[1].toInt(&ok);
    if (!ok || iterations < 1)
        return false;
    // By default Qt skips characters outside the Base64 alphabet; a damaged text would then decode
    // to other bytes instead of being refused.
    const auto salt = QByteArray::fromBase64Encoding(parts[2].toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    const auto expected = QByteArray::fromBase64Encoding(parts[3].toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    // The comparison below reads 32 bytes from both sides, so a shorter decoded hash has to be
    // refused here.
    if (!salt || !expected || expected.decoded.size() != hashBytes)
        return false;
    const QByteArray actual = derive(password, salt.decoded, iterations);
    return CRYPTO_memcmp(actual.constData(), expected.decoded.constData(), hashBytes) == 0;
}

} // namespace password_hash
