#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QStringView>

// The OpenSSL primitives that encryption at rest is built from. Failures of the library itself throw
// StateError; none of these functions logs anything, since keys pass through all of them.
namespace crypto {

inline constexpr qsizetype kAesKeyLength = 32;
inline constexpr qsizetype kAesGcmNonceLength = 12;
inline constexpr qsizetype kAesGcmTagLength = 16;

// HMAC-SHA256 of data under key: 32 bytes.
QByteArray hmacSha256(QByteArrayView key, QByteArrayView data);

// AES-256-GCM with a 128-bit tag and no associated data. key: 32 bytes, nonce: 12 bytes.
// Gives the ciphertext followed by the tag.
QByteArray aesGcmEncrypt(QByteArrayView key, QByteArrayView nonce, QByteArrayView plaintext);
// The inverse; throws StateError "message authentication failed" when the tag does not verify (another
// key, damaged or altered data), so no unauthenticated plaintext ever leaves this function.
QByteArray aesGcmDecrypt(QByteArrayView key, QByteArrayView nonce, QByteArrayView sealed);

// Bytes from the system's secure random source.
QByteArray randomBytes(qsizetype count);

// Two hexadecimal digits (either case) per byte. FormatError "odd hex length" for an odd count, and one
// naming only the position (never the digits, which may be key material) for anything that is not hex.
QByteArray bytesFromHex(QStringView hex);

} // namespace crypto
