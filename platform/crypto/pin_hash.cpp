#include "platform/crypto/pin_hash.h"

#include <algorithm>
#include <array>
#include <optional>

#include <QByteArray>
#include <QByteArrayView>
#include <QCryptographicHash>
#include <QStringList>

#include <openssl/crypto.h>
#include <openssl/evp.h>

using namespace Qt::StringLiterals;

namespace pin_hash {

namespace {

constexpr int kKeyBytes = 32;

QString prefix(int logN, int r, int p)
{
    return u"scrypt$%1$%2$%3$"_s.arg(logN).arg(r).arg(p);
}

std::optional<QByteArray> scrypt(const QString& pin, const QString& salt, int logN, int r, int p)
{
    const QByteArray password = pin.toUtf8();
    const QByteArray saltBytes = salt.toUtf8();
    const quint64 n = quint64(1) << logN;
    // scrypt needs 128 * r * N * p bytes; OpenSSL refuses anything above its 32 MiB default unless told.
    const quint64 memory = 128 * quint64(r) * n * quint64(p) + 16 * 1024 * 1024;
    QByteArray key(kKeyBytes, '\0');
    if (EVP_PBE_scrypt(password.constData(), std::size_t(password.size()),
                       reinterpret_cast<const unsigned char*>(saltBytes.constData()), std::size_t(saltBytes.size()), n,
                       quint64(r), quint64(p), memory, reinterpret_cast<unsigned char*>(key.data()), kKeyBytes)
        != 1)
        return std::nullopt;
    return key;
}

} // namespace

QString hash(const QString& pin, const QString& salt)
{
    // One hash object and a digest buffer for all rounds: the check runs on the UI thread for every PIN
    // typed, so the rounds after the first cost one digest each and no allocation.
    QCryptographicHash sha256(QCryptographicHash::Sha256);
    sha256.addData((salt + u':' + pin).toUtf8());
    std::array<char, 32> digest{};
    std::ranges::copy(sha256.resultView(), digest.begin());
    for (int round = 1; round < kDigestCount; ++round) {
        sha256.reset();
        sha256.addData(QByteArrayView(digest.data(), qsizetype(digest.size())));
        std::ranges::copy(sha256.resultView(), digest.begin());
    }
    return QString::fromLatin1(QByteArray(digest.data(), qsizetype(digest.size())).toBase64(QByteArray::Base64UrlEncoding));
}

QString memoryHardHash(const QString& pin, const QString& salt)
{
    const std::optional<QByteArray> key = scrypt(pin, salt, kScryptLogN, kScryptR, kScryptP);
    // Only a failed allocation of the 128 MiB ends here; a hash nobody can match is the safe answer.
    if (!key)
        return prefix(kScryptLogN, kScryptR, kScryptP);
    return prefix(kScryptLogN, kScryptR, kScryptP) + QString::fromLatin1(key->toBase64(QByteArray::Base64UrlEncoding));
}

bool verify(const QString& stored, const QString& pin, const QString& salt)
{
    QByteArray expected;
    QByteArray given;
    if (stored.startsWith(u"scrypt$"_s)) {
        const QStringList parts = stored.split(u'$');
        bool numbers[3] = {};
        const int logN = parts.size() == 5 ? parts[1].toInt(&numbers[0]) : 0;
        const int r = parts.size() == 5 ? parts[2].toInt(&numbers[1]) : 0;
        const int p = parts.size() == 5 ? parts[3].toInt(&numbers[2]) : 0;
        // Bounds of what this program stores, so that a crafted row cannot make a check take gigabytes.
        if (!numbers[0] || !numbers[1] || !numbers[2] || logN < 10 || logN > kScryptLogN || r < 1 || r > kScryptR || p != 1)
            return false;
        const std::optional<QByteArray> key = scrypt(pin, salt, logN, r, p);
        if (!key)
            return false;
        given = *key;
        expected = QByteArray::fromBase64(parts[4].toLatin1(), QByteArray::Base64UrlEncoding);
    } else {
        given = hash(pin, salt).toLatin1();
        expected = stored.toLatin1();
    }
    return !expected.isEmpty() && expected.size() == given.size()
           && CRYPTO_memcmp(expected.constData(), given.constData(), std::size_t(given.size())) == 0;
}

bool isCurrent(const QString& stored)
{
    return stored.startsWith(prefix(kScryptLogN, kScryptR, kScryptP));
}

} // namespace pin_hash
