#pragma once

// Field encryption of backend values: "enc1:" + Base64(nonce) + "." + Base64(ciphertext + tag), AES-256-GCM.
// The nonce is the HMAC of the plaintext under its own sub-key, so equal values encrypt to equal texts and
// stay comparable on the backend; the tag is always verified before anything is returned.

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

#include "platform/values/row.h"

class FieldCrypto {
public:
    // Derives the encryption, nonce and index sub-keys from the master key bytes.
    explicit FieldCrypto(QByteArrayView masterKey);
    // FormatError "odd hex length", or one for digits that are not hexadecimal.
    static FieldCrypto fromHex(QStringView hex);
    // The process-wide instance from DatabaseKeyService::key(), built on first use.
    static std::shared_ptr<const FieldCrypto> instance();

    // The "enc1:" value; empty texts and texts that already start with "enc1:" come back unchanged.
    QString encrypt(const QString& plaintext) const;
    // The plaintext; texts without the prefix come back unchanged. Fails only with FormatError:
    // "malformed encrypted field", "encrypted field: truncated", the Base64 or UTF-8 decoding error, or
    // "encrypted field: " followed by the cipher's error (another key, altered value).
    QString decrypt(const QString& value) const;
    // The same on UTF-8 bytes, for the texts of rows, which are held as UTF-8 already: no text conversion
    // on the way. encryptUtf8 takes valid UTF-8 only (as QString::toUtf8 gives it).
    std::string encryptUtf8(std::string_view plaintext) const;
    std::string decryptUtf8(std::string_view value) const;

    static bool isEncrypted(QStringView text);
    // True exactly for a JSON string starting with "enc1:".
    static bool isEncrypted(const Row& value);

    // Blind index of an e-mail address: HMAC-SHA256 of the trimmed, lower-cased address as 64 lowercase hex
    // digits; nothing for no address or one that is empty after trimming.
    std::optional<QString> emailHash(const std::optional<QString>& address) const;

private:
    struct Ciphers;
    // This thread's cipher and HMAC contexts for these keys, set up on first use.
    Ciphers& ciphers() const;

    quint64 keysId_; // tells the keys apart for the per-thread contexts; copies share it with their keys
    QByteArray encryptionKey_;
    QByteArray ivKey_;
    QByteArray indexKey_;
};
