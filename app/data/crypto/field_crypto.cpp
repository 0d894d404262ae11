#include "app/data/crypto/field_crypto.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <mutex>

#include <QStringDecoder>
#include <QVarLengthArray>

#include "app/data/crypto/crypto_primitives.h"
#include "app/data/crypto/database_key_service.h"
#include "platform/errors/errors.h"

namespace {

const QString kPrefix = QStringLiteral("enc1:");
constexpr std::string_view kPrefixBytes = "enc1:";
constexpr char kBase64Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

std::atomic<quint64> lastKeysId{0};

// Field values are short; longer ones go to the heap.
using Buffer = QVarLengthArray<char, 512>;

void appendBase64(std::string& out, const unsigned char* data, std::size_t size)
{
    std::size_t i = 0;
    for (; i + 3 <= size; i += 3) {
        const unsigned triple = unsigned(data[i]) << 16 | unsigned(data[i + 1]) << 8 | data[i + 2];
        out += kBase64Alphabet[triple >> 18];
        out += kBase64Alphabet[(triple >> 12) & 63];
        out += kBase64Alphabet[(triple >> 6) & 63];
        out += kBase64Alphabet[triple & 63];
    }
    if (i + 1 == size) {
        const unsigned single = unsigned(data[i]) << 16;
        out += kBase64Alphabet[single >> 18];
        out += kBase64Alphabet[(single >> 12) & 63];
        out += "==";
    } else if (i + 2 == size) {
        const unsigned pair = unsigned(data[i]) << 16 | unsigned(data[i + 1]) << 8;
        out += kBase64Alphabet[pair >> 18];
        out += kBase64Alphabet[(pair >> 12) & 63];
        out += kBase64Alphabet[(pair >> 6) & 63];
        out += '=';
    }
}

// The value of each Base64 digit, -1 for every other byte.
constexpr auto kBase64Digits = [] {
    std::array<signed char, 256> digits{};
    digits.fill(-1);
    for (int i = 0; i < 64; ++i)
        digits[std::size_t(static_cast<unsigned char>(kBase64Alphabet[i]))] = static_cast<signed char>(i);
    return digits;
}();

// Decodes the form this system writes (whole groups of four, at most two "=" at the end) without a copy of
// the text; false for anything else, which then goes through Qt's strict decoder below.
bool decodeCanonicalBase64(std::string_view text, Buffer& out)
{
    if (text.size() % 4 != 0)
        return false;
    std::size_t digits = text.size();
    if (digits > 0 && text[digits - 1] == '=')
        --digits;
    if (digits > 0 && text[digits - 1] == '=')
        --digits;
    out.resize(qsizetype(digits * 6 / 8));
    const auto digit = [&text](std::size_t i) { return int(kBase64Digits[static_cast<unsigned char>(text[i])]); };
    char* written = out.data();
    std::size_t i = 0;
    for (; i + 4 <= digits; i += 4) {
        const int a = digit(i), b = digit(i + 1), c = digit(i + 2), d = digit(i + 3);
        if ((a | b | c | d) < 0)
            return false;
        const unsigned group = unsigned(a) << 18 | unsigned(b) << 12 | unsigned(c) << 6 | unsigned(d);
        *written++ = char(group >> 16);
        *written++ = char(group >> 8);
        *written++ = char(group);
    }
    // The last group before the padding: two digits give one byte, three give two.
    unsigned group = 0;
    for (std::size_t j = i; j < digits; ++j) {
        const int value = digit(j);
        if (value < 0)
            return false;
        group |= unsigned(value) << (18 - 6 * (j - i));
    }
    if (digits - i >= 2)
        *written++ = char(group >> 16);
    if (digits - i == 3)
        *written++ = char(group >> 8);
    return digits - i != 1;
}

void decodeBase64(std::string_view text, Buffer& out)
{
    if (decodeCanonicalBase64(text, out))
        return;
    // A character outside ASCII is a byte above 0x7f here, which the strict decoder rejects like every
    // other stray byte.
    const auto result = QByteArray::fromBase64Encoding(QByteArray::fromRawData(text.data(), qsizetype(text.size())),
                                                       QByteArray::AbortOnBase64DecodingErrors);
    if (!result)
        throw FormatError(QStringLiteral("invalid Base64 in encrypted field"));
    out.resize(result.decoded.size());
    std::copy(result.decoded.cbegin(), result.decoded.cend(), out.begin());
}

QByteArrayView view(std::string_view text)
{
    return QByteArrayView(text.data(), qsizetype(text.size()));
}

} // namespace

// Set up once per thread and key: the AES key schedule and the HMAC pads are what a short field would
// otherwise pay for on every value.
struct FieldCrypto::Ciphers {
    Ciphers(quint64 id, const QByteArray& encryptionKey, const QByteArray& ivKey, const QByteArray& indexKey)
        : keysId(id), aes(encryptionKey), nonceMac(ivKey), indexMac(indexKey)
    {
    }

    quint64 keysId;
    crypto::AesGcmCipher aes;
    crypto::HmacSha256Key nonceMac;
    crypto::HmacSha256Key indexMac;
};

FieldCrypto::FieldCrypto(QByteArrayView masterKey)
    : keysId_(++lastKeysId)
    , encryptionKey_(crypto::hmacSha256(masterKey, "lumrik-field-enc-v1"))
    , ivKey_(crypto::hmacSha256(masterKey, "lumrik-field-iv-v1"))
    , indexKey_(crypto::hmacSha256(masterKey, "lumrik-field-index-v1"))
{
}

FieldCrypto::Ciphers& FieldCrypto::ciphers() const
{
    // One set per thread: the contexts change with every call and must not be shared between threads.
    thread_local std::unique_ptr<Ciphers> cached;
    if (!cached || cached->keysId != keysId_) {
        cached.reset();
        cached = std::make_unique<Ciphers>(keysId_, encryptionKey_, ivKey_, indexKey_);
    }
    return *cached;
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
    return QString::fromLatin1(encryptUtf8(std::string_view(bytes.constData(), std::size_t(bytes.size()))));
}

std::string FieldCrypto::encryptUtf8(std::string_view plaintext) const
{
    if (plaintext.empty() || plaintext.starts_with(kPrefixBytes))
        return std::string(plaintext);
    Ciphers& c = ciphers();
    unsigned char digest[32];
    c.nonceMac.compute(view(plaintext), digest);
    const QByteArrayView nonce(digest, crypto::kAesGcmNonceLength);
    Buffer sealed(qsizetype(plaintext.size()) + crypto::kAesGcmTagLength);
    c.aes.encrypt(nonce, view(plaintext), sealed.data());

    std::string value;
    value.reserve(kPrefixBytes.size() + 16 + 1 + (std::size_t(sealed.size()) + 2) / 3 * 4);
    value += kPrefixBytes;
    appendBase64(value, digest, crypto::kAesGcmNonceLength);
    value += '.';
    appendBase64(value, reinterpret_cast<const unsigned char*>(sealed.constData()), std::size_t(sealed.size()));
    return value;
}

QString FieldCrypto::decrypt(const QString& value) const
{
    if (!isEncrypted(value))
        return value;
    const QByteArray bytes = value.toUtf8();
    const std::string plaintext = decryptUtf8(std::string_view(bytes.constData(), std::size_t(bytes.size())));
    // A leading byte-order mark is part of the text, as it was when encrypted.
    QStringDecoder decoder(QStringDecoder::Utf8,
                           QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    return decoder.decode(QByteArrayView(plaintext.data(), qsizetype(plaintext.size())));
}

std::string FieldCrypto::decryptUtf8(std::string_view value) const
{
    if (!value.starts_with(kPrefixBytes))
        return std::string(value);
    const std::string_view body = value.substr(kPrefixBytes.size());
    const std::size_t dot = body.find('.');
    if (dot == std::string_view::npos || dot == 0)
        throw FormatError(QStringLiteral("malformed encrypted field"));
    Buffer nonce;
    Buffer sealed;
    decodeBase64(body.substr(0, dot), nonce);
    decodeBase64(body.substr(dot + 1), sealed);
    if (nonce.size() != crypto::kAesGcmNonceLength || sealed.size() < crypto::kAesGcmTagLength)
        throw FormatError(QStringLiteral("encrypted field: truncated"));

    std::string plaintext(std::size_t(sealed.size() - crypto::kAesGcmTagLength), '\0');
    try {
        ciphers().aes.decrypt(QByteArrayView(nonce.constData(), nonce.size()),
                              QByteArrayView(sealed.constData(), sealed.size()), plaintext.data());
    } catch (const LumrikError& error) {
        throw FormatError(QStringLiteral("encrypted field: ") + error.message());
    }
    // The same strict rules as Qt's UTF-8 decoder (no cut-off sequences, surrogates or overlong forms).
    if (!view(plaintext).isValidUtf8())
        throw FormatError(QStringLiteral("invalid UTF-8 in encrypted field"));
    return plaintext;
}

bool FieldCrypto::isEncrypted(QStringView text)
{
    return text.startsWith(kPrefix);
}

bool FieldCrypto::isEncrypted(const Row& value)
{
    return value.is_string() && value.get_ref<const std::string&>().starts_with(kPrefixBytes);
}

std::optional<QString> FieldCrypto::emailHash(const std::optional<QString>& address) const
{
    const QString normalised = address.value_or(QString()).trimmed().toLower();
    if (normalised.isEmpty())
        return std::nullopt;
    const QByteArray bytes = normalised.toUtf8();
    unsigned char digest[32];
    ciphers().indexMac.compute(bytes, digest);
    return QString::fromLatin1(QByteArray::fromRawData(reinterpret_cast<const char*>(digest), 32).toHex());
}
