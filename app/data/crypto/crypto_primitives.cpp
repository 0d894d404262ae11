/*
 * Wraps OpenSSL for AES-256-GCM, HMAC-SHA256 and random bytes, and decodes hex text. The free
 * functions set up a context per call, while AesGcmCipher and HmacSha256Key keep keyed contexts
 * and only restart them. Both ways share one fetched cipher and one HMAC template. Sealed data is
 * the ciphertext followed directly by its tag; the nonce is not included, so the caller has to
 * keep it. Failed OpenSSL calls and failed authentication end in a StateError, wrong key or nonce
 * lengths in an ArgumentError.
 */
#include "app/data/crypto/crypto_primitives.h"

#include <algorithm>
#include <climits>
#include <memory>

#include <openssl/core_names.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/params.h>
#include <openssl/rand.h>

#include "platform/errors/errors.h"

namespace crypto {
namespace {

// OpenSSL takes int lengths; larger buffers (big scans, videos in documents) go through in slices.
constexpr qsizetype kSliceLength = qsizetype(1) << 30;

// With these deleters a context is freed on every way out, also when a later step throws.
struct CipherCtxFree {
    void operator()(EVP_CIPHER_CTX* ctx) const { EVP_CIPHER_CTX_free(ctx); }
};
struct MacCtxFree {
    void operator()(EVP_MAC_CTX* ctx) const { EVP_MAC_CTX_free(ctx); }
};
using CipherCtx = std::unique_ptr<EVP_CIPHER_CTX, CipherCtxFree>;
using MacCtx = std::unique_ptr<EVP_MAC_CTX, MacCtxFree>;

[[noreturn]] void failWithOpenSslError(const char* step)
{
    // Takes the oldest queued error of this thread and then empties the queue, so that a later
    // failure does not report a leftover from this one.
    const unsigned long code = ERR_get_error();
    ERR_clear_error();
    QString message = QStringLiteral("OpenSSL %1 failed").arg(QLatin1String(step));
    if (code != 0) {
        char text[256];
        ERR_error_string_n(code, text, sizeof text);
        message += QStringLiteral(": ") + QString::fromLatin1(text);
    }
    throw StateError(message);
}

// Fetched once: an implicit fetch on every call costs more than encrypting a short field.
const EVP_CIPHER* aes256Gcm()
{
    // Initialised once, also with several threads. A failed fetch is remembered as null, so every
    // later call throws as well. The cipher is not freed while the program runs.
    static const EVP_CIPHER* cipher = EVP_CIPHER_fetch(nullptr, "AES-256-GCM", nullptr);
    if (!cipher)
        failWithOpenSslError("AES-256-GCM fetch");
    return cipher;
}

// An HMAC context with SHA-256 already set; every call duplicates it and only adds the key.
const EVP_MAC_CTX* hmacSha256Template()
{
    static EVP_MAC_CTX* const templateCtx = [] {
        // The lambda reports failure by returning null, and the check after it throws. As the
        // static is set either way, the set-up is not tried again.
        EVP_MAC* mac = EVP_MAC_fetch(nullptr, "HMAC", nullptr);
        if (!mac)
            return static_cast<EVP_MAC_CTX*>(nullptr);
        EVP_MAC_CTX* ctx = EVP_MAC_CTX_new(mac);
        EVP_MAC_free(mac); // the context keeps its own reference
        char digest[] = "SHA256";
        // A length of 0 makes OpenSSL measure the string itself. The parameter only points to
        // `digest`, which must live until the set_params call below has returned.
        const OSSL_PARAM params[] = {OSSL_PARAM_construct_utf8_string(OSSL_MAC_PARAM_DIGEST, digest, 0),
                                     OSSL_PARAM_construct_end()};
        if (ctx && !EVP_MAC_CTX_set_params(ctx, params)) {
            EVP_MAC_CTX_free(ctx);
            ctx = nullptr;
        }
        return ctx;
    }();
    if (!templateCtx)
        failWithOpenSslError("HMAC-SHA256 set-up");
    return templateCtx;
}

const unsigned char* bytes(QByteArrayView view)
{
    return reinterpret_cast<const unsigned char*>(view.data());
}

void requireLengths(QByteArrayView key, QByteArrayView nonce)
{
    // OpenSSL receives bare pointers and reads the full key and nonce length from them, so a
    // shorter view would be read past its end.
    if (key.size() != kAesKeyLength || nonce.size() != kAesGcmNonceLength)
        throw ArgumentError(QStringLiteral("AES-256-GCM needs a 32-byte key and a 12-byte nonce"));
}

// Runs update over input in slices, writing to out; returns the number of bytes written.
template <class Update>
qsizetype updateInSlices(EVP_CIPHER_CTX* ctx, QByteArrayView input, unsigned char* out, Update update,
                         const char* step)
{
    qsizetype written = 0;
    // 2.5 GiB pass as slices of 1, 1 and 0.5 GiB. Empty input skips the loop and returns 0.
    for (qsizetype offset = 0; offset < input.size(); offset += kSliceLength) {
        const int length = int(std::min(kSliceLength, input.size() - offset));
        int produced = 0;
        if (!update(ctx, out + written, &produced, bytes(input) + offset, length))
            failWithOpenSslError(step);
        written += produced;
    }
    return written;
}

} // namespace

QByteArray hmacSha256(QByteArrayView key, QByteArrayView data)
{
    // The duplicate takes the key; the shared template must stay without one.
    MacCtx ctx(EVP_MAC_CTX_dup(hmacSha256Template()));
    if (!ctx || !EVP_MAC_init(ctx.get(), bytes(key), size_t(key.size()), nullptr))
        failWithOpenSslError("HMAC init");
    for (qsizetype offset = 0; offset < data.size(); offset += kSliceLength) {
        const size_t length = size_t(std::min(kSliceLength, data.size() - offset));
        if (!EVP_MAC_update(ctx.get(), bytes(data) + offset, length))
            failWithOpenSslError("HMAC update");
    }
    QByteArray out(32, Qt::Uninitialized);
    size_t outLength = 0;
    if (!EVP_MAC_final(ctx.get(), reinterpret_cast<unsigned char*>(out.data()), &outLength, size_t(out.size()))
        || outLength != 32)
        failWithOpenSslError("HMAC final");
    return out;
}

// A nonce must not be used twice with the same key: in GCM that reveals relations between the
// plaintexts and endangers the tag.
QByteArray aesGcmEncrypt(QByteArrayView key, QByteArrayView nonce, QByteArrayView plaintext)
{
    requireLengths(key, nonce);
    CipherCtx ctx(EVP_CIPHER_CTX_new());
    if (!ctx || !EVP_EncryptInit_ex2(ctx.get(), aes256Gcm(), bytes(key), bytes(nonce), nullptr))
        failWithOpenSslError("AES-GCM encrypt init");
    QByteArray out(plaintext.size() + kAesGcmTagLength, Qt::Uninitialized);
    auto* outBytes = reinterpret_cast<unsigned char*>(out.data());
    qsizetype written = updateInSlices(ctx.get(), plaintext, outBytes, EVP_EncryptUpdate, "AES-GCM encrypt");
    int finalLength = 0;
    // GCM has no padding, so this adds no bytes, but it completes the tag and must run before the
    // tag is fetched.
    if (!EVP_EncryptFinal_ex(ctx.get(), outBytes + written, &finalLength))
        failWithOpenSslError("AES-GCM encrypt final");
    written += finalLength;
    // The tag goes to `outBytes + written`, so this check also makes sure that it lands exactly in
    // the space reserved behind the ciphertext.
    if (written != plaintext.size()
        || !EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, int(kAesGcmTagLength), outBytes + written))
        failWithOpenSslError("AES-GCM tag");
    return out;
}

// Returns the plaintext only after the tag has matched. Input of exactly the tag's length is a
// sealed empty message and gives an empty result.
QByteArray aesGcmDecrypt(QByteArrayView key, QByteArrayView nonce, QByteArrayView sealed)
{
    requireLengths(key, nonce);
    if (sealed.size() < kAesGcmTagLength)
        throw StateError(QStringLiteral("ciphertext shorter than its tag"));
    const QByteArrayView ciphertext = sealed.first(sealed.size() - kAesGcmTagLength);
    // A copy, because the control call below takes a pointer to writable memory.
    QByteArray tag = sealed.last(kAesGcmTagLength).toByteArray();

    CipherCtx ctx(EVP_CIPHER_CTX_new());
    if (!ctx || !EVP_DecryptInit_ex2(ctx.get(), aes256Gcm(), bytes(key), bytes(nonce), nullptr))
        failWithOpenSslError("AES-GCM decrypt init");
    QByteArray out(ciphertext.size(), Qt::Uninitialized);
    auto* outBytes = reinterpret_cast<unsigned char*>(out.data());
    qsizetype written = updateInSlices(ctx.get(), ciphertext, outBytes, EVP_DecryptUpdate, "AES-GCM decrypt");
    // The expected tag has to be set before the final call, which does the comparison.
    if (!EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, int(kAesGcmTagLength), tag.data()))
        failWithOpenSslError("AES-GCM set tag");
    int finalLength = 0;
    if (EVP_DecryptFinal_ex(ctx.get(), outBytes + written, &finalLength) != 1) {
        ERR_clear_error();
        // The output was written before the tag was checked; do not leave it around.
        out.fill('\0');
        throw StateError(QStringLiteral("message authentication failed"));
    }
    return out;
}

// Sets up one context per direction with the key but no nonce; encrypt and decrypt supply that on
// each call.
AesGcmCipher::AesGcmCipher(QByteArrayView key)
{
    if (key.size() != kAesKeyLength)
        throw ArgumentError(QStringLiteral("AES-256-GCM needs a 32-byte key and a 12-byte nonce"));
    // Held by smart pointers until both are ready: the destructor does not run when a constructor
    // throws, so raw members would leak here.
    CipherCtx encryptCtx(EVP_CIPHER_CTX_new());
    CipherCtx decryptCtx(EVP_CIPHER_CTX_new());
    if (!encryptCtx || !EVP_EncryptInit_ex2(encryptCtx.get(), aes256Gcm(), bytes(key), nullptr, nullptr))
        failWithOpenSslError("AES-GCM encrypt init");
    if (!decryptCtx || !EVP_DecryptInit_ex2(decryptCtx.get(), aes256Gcm(), bytes(key), nullptr, nullptr))
        failWithOpenSslError("AES-GCM decrypt init");
    encryptCtx_ = encryptCtx.release();
    decryptCtx_ = decryptCtx.release();
}

AesGcmCipher::~AesGcmCipher()
{
    EVP_CIPHER_CTX_free(encryptCtx_);
    EVP_CIPHER_CTX_free(decryptCtx_);
}

// `out` must have room for the plaintext plus the tag; its size cannot be checked here. The call
// changes the shared context, so one object must not encrypt on two threads at once. As with
// aesGcmEncrypt, each nonce may serve only once per key.
void AesGcmCipher::encrypt(QByteArrayView nonce, QByteArrayView plaintext, char* out)
{
    if (nonce.size() != kAesGcmNonceLength)
        throw ArgumentError(QStringLiteral("AES-256-GCM needs a 32-byte key and a 12-byte nonce"));
    // Only the nonce changes: the key schedule set up in the constructor stays.
    if (!EVP_EncryptInit_ex2(encryptCtx_, nullptr, nullptr, bytes(nonce), nullptr))
        failWithOpenSslError("AES-GCM encrypt init");
    auto* outBytes = reinterpret_cast<unsigned char*>(out);
    qsizetype written = updateInSlices(encryptCtx_, plaintext, outBytes, EVP_EncryptUpdate, "AES-GCM encrypt");
    int finalLength = 0;
    if (!EVP_EncryptFinal_ex(encryptCtx_, outBytes + written, &finalLength))
        failWithOpenSslError("AES-GCM encrypt final");
    written += finalLength;
    if (written != plaintext.size()
        || !EVP_CIPHER_CTX_ctrl(encryptCtx_, EVP_CTRL_GCM_GET_TAG, int(kAesGcmTagLength), outBytes + written))
        failWithOpenSslError("AES-GCM tag");
}

// `out` needs the sealed length minus the tag. Its content may be used only if the call returns
// normally, since plaintext is written there before the tag is checked.
void AesGcmCipher::decrypt(QByteArrayView nonce, QByteArrayView sealed, char* out)
{
    if (nonce.size() != kAesGcmNonceLength)
        throw ArgumentError(QStringLiteral("AES-256-GCM needs a 32-byte key and a 12-byte nonce"));
    if (sealed.size() < kAesGcmTagLength)
        throw StateError(QStringLiteral("ciphertext shorter than its tag"));
    const QByteArrayView ciphertext = sealed.first(sealed.size() - kAesGcmTagLength);
    unsigned char tag[kAesGcmTagLength];
    std::copy_n(bytes(sealed) + ciphertext.size(), kAesGcmTagLength, tag);

    // Setting the nonce starts a new message, so nothing of an earlier call, even a failed one,
    // carries over.
    if (!EVP_DecryptInit_ex2(decryptCtx_, nullptr, nullptr, bytes(nonce), nullptr))
        failWithOpenSslError("AES-GCM decrypt init");
    auto* outBytes = reinterpret_cast<unsigned char*>(out);
    qsizetype written = updateInSlices(decryptCtx_, ciphertext, outBytes, EVP_DecryptUpdate, "AES-GCM decrypt");
    if (!EVP_CIPHER_CTX_ctrl(decryptCtx_, EVP_CTRL_GCM_SET_TAG, int(kAesGcmTagLength), tag))
        failWithOpenSslError("AES-GCM set tag");
    int finalLength = 0;
    if (EVP_DecryptFinal_ex(decryptCtx_, outBytes + written, &finalLength) != 1) {
        ERR_clear_error();
        // The output was written before the tag was checked; do not leave it around.
        std::fill_n(out, ciphertext.size(), '\0');
        throw StateError(QStringLiteral("message authentication failed"));
    }
}

// Does the keyed set-up once, which pays off when many short values are hashed with the same key.
HmacSha256Key::HmacSha256Key(QByteArrayView key)
{
    MacCtx ctx(EVP_MAC_CTX_dup(hmacSha256Template()));
    if (!ctx || !EVP_MAC_init(ctx.get(), bytes(key), size_t(key.size()), nullptr))
        failWithOpenSslError("HMAC init");
    ctx_ = ctx.release();
}

HmacSha256Key::~HmacSha256Key()
{
    EVP_MAC_CTX_free(ctx_);
}

// Gives the same value as hmacSha256 for this key, without allocating a result. The context is
// restarted in place, so calls on one object must not overlap.
void HmacSha256Key::compute(QByteArrayView data, unsigned char (&out)[32])
{
    // Without a key, init starts over with the key of the constructor and its precomputed pads.
    if (!EVP_MAC_init(ctx_, nullptr, 0, nullptr))
        failWithOpenSslError("HMAC init");
    for (qsizetype offset = 0; offset < data.size(); offset += kSliceLength) {
        const size_t length = size_t(std::min(kSliceLength, data.size() - offset));
        if (!EVP_MAC_update(ctx_, bytes(data) + offset, length))
            failWithOpenSslError("HMAC update");
    }
    size_t outLength = 0;
    // `out` is a reference to an array, so sizeof gives its 32 bytes and not the size of a
    // pointer.
    if (!EVP_MAC_final(ctx_, out, &outLength, sizeof out) || outLength != sizeof out)
        failWithOpenSslError("HMAC final");
}

QByteArray randomBytes(qsizetype count)
{
    QByteArray out(count, Qt::Uninitialized);
    // A failing random source throws, so the uninitialised buffer is never handed out as random
    // data. A count of 0 gives an empty array without asking the source.
    if (count > 0 && RAND_bytes(reinterpret_cast<unsigned char*>(out.data()), int(count)) != 1)
        failWithOpenSslError("secure random source");
    return out;
}

// Accepts upper and lower case, also mixed, but no blanks or "0x" prefix. Empty text gives an
// empty array.
QByteArray bytesFromHex(QStringView hex)
{
    if (hex.size() % 2 != 0)
        throw FormatError(QStringLiteral("odd hex length"));
    const auto digit = [](QChar c) -> int {
        const char16_t u = c.unicode();
        if (u >= u'0' && u <= u'9')
            return u - u'0';
        if (u >= u'a' && u <= u'f')
            return u - u'a' + 10;
        if (u >= u'A' && u <= u'F')
            return u - u'A' + 10;
        return -1;
    };
    QByteArray out(hex.size() / 2, Qt::Uninitialized);
    for (qsizetype i = 0; i < out.size(); ++i) {
        const int high = digit(hex[2 * i]);
        const int low = digit(hex[2 * i + 1]);
        // The position reported is that of the pair's first character: "00g1" fails at i = 1, so
        // at position 2.
        if (high < 0 || low < 0)
            throw FormatError(QStringLiteral("invalid hex digits at position %1").arg(2 * i));
        // "1f" gives 1 * 16 + 15 = 31.
        out[i] = char(high * 16 + low);
    }
    return out;
}

} // namespace crypto
