#include "platform/crypto/pin_hash.h"

#include <array>

#include <QByteArray>

#include <openssl/sha.h>

// OpenSSL's one-shot digest over a buffer on the stack: the check runs on the UI thread for every PIN
// typed, and the rounds after the first then cost one digest each and no allocation.

namespace pin_hash {

QString hash(const QString& pin, const QString& salt)
{
    const QByteArray text = (salt + u':' + pin).toUtf8();
    std::array<unsigned char, SHA256_DIGEST_LENGTH> digest{};
    SHA256(reinterpret_cast<const unsigned char*>(text.constData()), std::size_t(text.size()), digest.data());
    std::array<unsigned char, SHA256_DIGEST_LENGTH> next{};
    for (int round = 1; round < kDigestCount; ++round) {
        SHA256(digest.data(), digest.size(), next.data());
        digest = next;
    }
    const QByteArray bytes(reinterpret_cast<const char*>(digest.data()), qsizetype(digest.size()));
    return QString::fromLatin1(bytes.toBase64(QByteArray::Base64UrlEncoding));
}

} // namespace pin_hash
