/*
 * Settles on one hex key per process and hands it to callers as text. The first request takes a
 * lock, reads the configuration entry and falls back to the built-in key if that entry is absent
 * or malformed; later requests get the stored result. Lock, result and test override sit in one
 * process-wide state, so all service objects share them. The coroutines are separate from this
 * path: they read or remove an older key in the secure store and leave the resolved key alone.
 */
#include "app/data/crypto/database_key_service.h"

#include <array>
#include <cstdint>
#include <mutex>
#include <string_view>

#include <QSettings>

#include "platform/log/dev_log.h"

namespace {

const QString kLegacyKeyEntry = QStringLiteral("local_database_key");
const QString kConfigKeyEntry = QStringLiteral("encryption/master_key");

constexpr bool isHexDigit(char16_t c)
{
    return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}

constexpr bool isHexKeyLiteral(std::string_view text)
{
    if (text.size() != 64)
        return false;
    for (const char c : text) {
        if (!isHexDigit(char16_t(static_cast<unsigned char>(c))))
            return false;
    }
    return true;
}

#ifdef LUMRIK_MASTER_KEY_HEX
static_assert(isHexKeyLiteral(LUMRIK_MASTER_KEY_HEX), "LUMRIK_MASTER_KEY_HEX must be 64 hexadecimal digits");
#endif

// The program's default key, kept only in masked form so it does not stand in the binary as one text.
constexpr std::array<std::uint8_t, 32> kMaskedKey = {
    0xf6, 0x47, 0xeb, 0x12, 0x21, 0x5b, 0x1e, 0xc9, 0x21, 0xcb, 0xcf, 0x09, 0x91, 0x5d, 0x91, 0xe6,
    0x64, 0x11, 0xab, 0x69, 0xe8, 0xe8, 0xdc, 0x6c, 0x7e, 0x0c, 0x4d, 0x61, 0xc9, 0xce, 0x8b, 0x45};
constexpr std::array<std::uint8_t, 8> kKeyPad = {0x7e, 0x3e, 0xca, 0x9b, 0x4e, 0x62, 0x34, 0x9d};
// Being odd, the multiplier gives each of the 32 positions a different value modulo 256. Positions
// 0 and 8 share a pad byte, yet their position terms are 0 and 1336 % 256 = 56.
constexpr unsigned kPositionMultiplier = 167;

struct KeyState {
    std::mutex mutex;
    std::optional<QString> resolved;
    std::optional<QString> configFileForTesting;
};

// The state is built on the first call, and the language makes that construction thread-safe.
KeyState& keyState()
{
    static KeyState state;
    return state;
}

} // namespace

DatabaseKeyService::DatabaseKeyService(std::shared_ptr<SecureStore> secureStore)
    : secureStore_(std::move(secureStore))
{
}

// The lock is held during resolution, so concurrent first callers wait and get the same key. The
// mutex is not recursive: nothing reached from resolveKey_() may call key().
QString DatabaseKeyService::key()
{
    KeyState& state = keyState();
    std::lock_guard lock(state.mutex);
    if (!state.resolved)
        state.resolved = resolveKey_();
    return *state.resolved;
}

QString DatabaseKeyService::builtInKey()
{
#ifdef LUMRIK_MASTER_KEY_HEX
    return QString::fromLatin1(LUMRIK_MASTER_KEY_HEX).toLower();
#else
    return unmaskKey_();
#endif
}

bool DatabaseKeyService::isValidKey(QStringView text)
{
    if (text.size() != 64)
        return false;
    for (const QChar c : text) {
        if (!isHexDigit(c.unicode()))
            return false;
    }
    return true;
}

// The text goes in unchecked, so callers must pass one that isValidKey accepts; a quote inside it
// would end the literal early.
QString DatabaseKeyService::pragmaKeyStatement(const QString& hexKey)
{
    return QStringLiteral("PRAGMA key = \"x'") + hexKey + QStringLiteral("'\";");
}

QString DatabaseKeyService::pragmaRekeyStatement(const QString& hexKey)
{
    return QStringLiteral("PRAGMA rekey = \"x'") + hexKey + QStringLiteral("'\";");
}

QCoro::Task<std::optional<QString>> DatabaseKeyService::legacyDeviceKey()
{
    // The coroutine frame holds its own reference, so the store stays alive if this service is
    // destroyed while the read is suspended.
    const std::shared_ptr<SecureStore> store = secureStore_;
    std::optional<QString> value;
    try {
        value = co_await store->read(kLegacyKeyEntry);
    } catch (const SecureStoreError& error) {
        devLog(QStringLiteral("⚠️ Alter Schluessel nicht lesbar: ") + error.message());
        co_return std::nullopt;
    }
    if (value && isValidKey(*value))
        co_return value;
    co_return std::nullopt;
}

QCoro::Task<void> DatabaseKeyService::forgetLegacyDeviceKey()
{
    const std::shared_ptr<SecureStore> store = secureStore_;
    try {
        co_await store->remove(kLegacyKeyEntry);
    } catch (const SecureStoreError& error) {
        devLog(QStringLiteral("⚠️ Alter Schluessel konnte nicht geloescht werden: ") + error.message());
    }
}

void DatabaseKeyService::setConfigFileForTesting(std::optional<QString> iniFilePath)
{
    KeyState& state = keyState();
    std::lock_guard lock(state.mutex);
    state.configFileForTesting = std::move(iniFilePath);
    // Cleared under the same lock as the path change, so no key() call can pair the new path with
    // the old key.
    state.resolved.reset();
}

QString DatabaseKeyService::unmaskKey_()
{
    QString hex;
    hex.reserve(64);
    for (unsigned i = 0; i < kMaskedKey.size(); ++i) {
        // XOR undoes itself, so applying the same pad and position terms restores the byte.
        // Changing any of these constants changes the default key and makes data stored under it
        // unreadable.
        const unsigned byte = kMaskedKey[i] ^ kKeyPad[i % kKeyPad.size()] ^ ((i * kPositionMultiplier) % 256);
        // Values below 16 need the leading zero (10 becomes "0a"), otherwise the result would fall
        // short of 64 digits.
        hex += QString::number(byte, 16).rightJustified(2, u'0');
    }
    return hex;
}

// Called with the state locked.
QString DatabaseKeyService::resolveKey_()
{
    const KeyState& state = keyState();
    std::unique_ptr<QSettings> settings = state.configFileForTesting
        ? std::make_unique<QSettings>(*state.configFileForTesting, QSettings::IniFormat)
        : std::make_unique<QSettings>(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("Lumrik"),
                                      QStringLiteral("lumrik"));
    if (settings->contains(kConfigKeyEntry)) {
        const QString configured = settings->value(kConfigKeyEntry).toString().trimmed();
        // Either case is accepted but lowercase is returned, so the same key yields the same text
        // however it was typed.
        if (isValidKey(configured))
            return configured.toLower();
        // Never the value itself: a nearly right key is still most of a key.
        devLog(QStringLiteral("⚠️ Schluessel in der Konfiguration (%1) ist ungueltig (erwartet: 64 Hex-Ziffern) "
                              "und wird ignoriert")
                   .arg(kConfigKeyEntry));
    }
    return builtInKey();
}
