#pragma once

// File encryption for storage uploads: "QVE1" + 12-byte random nonce + AES-256-GCM ciphertext + 16-byte tag.
// Unlike field values the nonce is random, so equal files encrypt differently.

#include <memory>

#include <QByteArray>
#include <QByteArrayView>
#include <QStringView>

class FileCrypto {
public:
    // The file key is derived from the master key bytes.
    explicit FileCrypto(QByteArrayView masterKey);
    // FormatError "odd hex length", or one for digits that are not hexadecimal.
    static FileCrypto fromHex(QStringView hex);
    // The process-wide instance from DatabaseKeyService::key(), built on first use.
    static std::shared_ptr<const FileCrypto> instance();

    // At least 32 bytes that start with the magic.
    static bool isEncrypted(QByteArrayView bytes);
    // The encrypted file; bytes that already pass isEncrypted come back unchanged.
    QByteArray encrypt(const QByteArray& bytes) const;
    // The plaintext; bytes that do not pass isEncrypted come back unchanged. A file whose tag does not
    // verify (another key, damaged, altered) fails with FormatError "encrypted file: ..." and gives nothing.
    QByteArray decrypt(const QByteArray& bytes) const;

private:
    QByteArray key_;
};
