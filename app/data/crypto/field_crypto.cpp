#include "app/data/crypto/field_crypto.h"

#include <mutex>

#include <QStringDecoder>

#include "app/data/crypto/crypto_primitives.h"
#include "app/data/crypto/database_key_service.h"
#include "platform/errors/errors.h"

namespace {

const QString kPrefix = QStringLiteral("enc1:");

QByteArray decodeBase64(QStringView text)
{
    const QByteArray ascii = text.toLatin1();
    // Any character outside Latin-1 became "?", which the strict decoder rejects like every other stray byte.
    auto result = QByteArray::fromBase64Encoding(ascii, QByteArray::AbortOnBase64DecodingErrors);
    if (!result)
        throw FormatError(QStringLiteral("invalid Base64 in encrypted field"));
    return std::move(result.decoded);
}

} // namespace

FieldCrypto::FieldCrypto(QByteArrayView masterKey)
    : encryptionKey_(crypto::hmacSha256(masterKey, "lumrik-field-enc-v1"))
    , ivKey_(crypto::hmacSha256(masterKey, "lumrik-field-iv-v1"))
    , indexKey_(crypto::hmacSha256(masterKey, "lumrik-field-index-v1"))
{
}

FieldCrypto FieldCrypto::fromHex(QStringView hex)
{
    return FieldCrypto(crypto::bytesFromHex(hex));
}

std::shared_ptr<const FieldCrypto> FieldCrypto::instance()
{
    // Rebuilt only when the key source changes, which happens in tests alone.
    static std::mutex mutex;
    static QString builtFrom;
    static std::shared_ptr<const FieldCrypto> current;
    const QString key = DatabaseKeyService::key();
    std::lock_guard lock(mutex);
    if (!current || key != builtFrom) {
        current = std::make_shared<const FieldCrypto>(fromHex(key));
        builtFrom = key;
    }
    return current;
}

QString FieldCrypto::encrypt(const QString& plaintext) const
{
    if (plaintext.isEmpty() || isEncrypted(plaintext))
        return plaintext;
    const QByteArray bytes = plaintext.toUtf8();
    const QByteArray nonce = crypto::hmacSha256(ivKey_, bytes).first(crypto::kAesGcmNonceLength);
    const QByteArray sealed = crypto::aesGcmEncrypt(encryptionKey_, nonce, bytes);
    return kPrefix + QString::fromLatin1(nonce.toBase64()) + u'.' + QString::fromLatin1(sealed.toBase64());
}

QString FieldCrypto::decrypt(const QString& value) const
{
    if (!isEncrypted(value))
        return value;
    const QStringView body = QStringView(value).mid(kPrefix.size());
    const qsizetype dot = body.indexOf(u'.');
    if (dot <= 0)
        throw FormatError(QStringLiteral("malformed encrypted field"));
    const QByteArray nonce = decodeBase64(body.first(dot));
    const QByteArray sealed = decodeBase64(body.mid(dot + 1));
    if (nonce.size() != crypto::kAesGcmNonceLength || sealed.size() < crypto::kAesGcmTagLength)
        throw FormatError(QStringLiteral("encrypted field: truncated"));

    QByteArray plaintext;
    try {
        plaintext = crypto::aesGcmDecrypt(encryptionKey_, nonce, sealed);
    } catch (const LumrikError& error) {
        throw FormatError(QStringLiteral("encrypted field: ") + error.message());
    }
    // A leading byte-order mark is part of the text, as it was when encrypted.
    QStringDecoder decoder(QStringDecoder::Utf8,
                           QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    QString text = decoder.decode(plaintext);
    if (decoder.hasError())
        throw FormatError(QStringLiteral("invalid UTF-8 in encrypted field"));
    return text;
}

bool FieldCrypto::isEncrypted(QStringView text)
{
    return text.startsWith(kPrefix);
}

bool FieldCrypto::isEncrypted(const Row& value)
{
    return value.is_string() && value.get_ref<const std::string&>().starts_with("enc1:");
}

std::optional<QString> FieldCrypto::emailHash(const std::optional<QString>& address) const
{
    const QString normalised = address.value_or(QString()).trimmed().toLower();
    if (normalised.isEmpty())
        return std::nullopt;
    return QString::fromLatin1(crypto::hmacSha256(indexKey_, normalised.toUtf8()).toHex());
}
