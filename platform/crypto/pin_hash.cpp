#include "platform/crypto/pin_hash.h"

#include <algorithm>
#include <array>

#include <QByteArray>
#include <QByteArrayView>
#include <QCryptographicHash>

namespace pin_hash {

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

} // namespace pin_hash
