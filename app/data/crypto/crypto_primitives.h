#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QStringView>

struct evp_cipher_ctx_st;
struct evp_mac_ctx_st;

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

// AES-256-GCM under one key whose key schedule is set up once, for many short values under the same key
// (field encryption). Same format and errors as aesGcmEncrypt/aesGcmDecrypt. Holds OpenSSL contexts that
// every call changes: one object per thread.
class AesGcmCipher {
public:
    explicit AesGcmCipher(QByteArrayView key);
    ~AesGcmCipher();
    AesGcmCipher(const AesGcmCipher&) = delete;
    AesGcmCipher& operator=(const AesGcmCipher&) = delete;

    // Writes the ciphertext followed by the tag, plaintext.size() + kAesGcmTagLength bytes, to out.
    void encrypt(QByteArrayView nonce, QByteArrayView plaintext, char* out);
    // Writes the plaintext, sealed.size() - kAesGcmTagLength bytes, to out; on a tag that does not verify
    // it clears them and throws StateError "message authentication failed".
    void decrypt(QByteArrayView nonce, QByteArrayView sealed, char* out);

private:
    evp_cipher_ctx_st* encryptCtx_ = nullptr;
    evp_cipher_ctx_st* decryptCtx_ = nullptr;
};

// HMAC-SHA256 under one key whose pads are computed once; one object per thread, like AesGcmCipher.
class HmacSha256Key {
public:
    explicit HmacSha256Key(QByteArrayView key);
    ~HmacSha256Key();
    HmacSha256Key(const HmacSha256Key&) = delete;
    HmacSha256Key& operator=(const HmacSha256Key&) = delete;

    // The 32-byte HMAC of data, as hmacSha256(key, data).
    void compute(QByteArrayView data, unsigned char (&out)[32]);

private:
    evp_mac_ctx_st* ctx_ = nullptr;
};

// Bytes from the system's secure random source.
QByteArray randomBytes(qsizetype count);

// Two hexadecimal digits (either case) per byte. FormatError "odd hex length" for an odd count, and one
// naming only the position (never the digits, which may be key material) for anything that is not hex.
QByteArray bytesFromHex(QStringView hex);

} // namespace crypto
