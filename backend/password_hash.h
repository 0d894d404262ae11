#pragma once

#include <QByteArray>
#include <QString>

// Salted PBKDF2-HMAC-SHA256 password hashes in one self-describing text:
// "pbkdf2_sha256$<iterations>$<salt, Base64>$<hash, Base64>". The clear password is never kept.
namespace password_hash {

QString create(const QString& password, int iterations);
// Constant-time check; false for a malformed stored text.
bool verify(const QString& password, const QString& stored);
// The 32-byte PBKDF2-HMAC-SHA256 key of the password: the part of a hash that `create` stores. The
// practice server keeps only its digest and lets the client derive it, so the password never leaves it.
QByteArray derivedKey(const QString& password, const QByteArray& salt, int iterations);
// A fresh random salt of the size `create` uses.
QByteArray newSalt();

} // namespace password_hash

// `bytes` cryptographically secure random bytes (OpenSSL); throws StateError when none can be had.
QByteArray secureRandomBytes(int bytes);
// An opaque token: `prefix` and 32 random bytes in URL-safe Base64.
QString newOpaqueToken(const QString& prefix);
// SHA-256 of the token in hex: what is stored instead of the token.
QString tokenDigest(const QString& token);
