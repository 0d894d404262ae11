#pragma once

// Unlock PINs: digit texts of a fixed length (4, or 6 for administrators' profiles), stored only as a
// salted, memory-hard hash beside its salt. Pure functions; no failure cases.

#include <optional>

#include <QString>

class PinUtils {
public:
    // 16 bytes from the system's secure random source, URL-safe Base64 with padding: 24 characters
    // ending in "==".
    static QString generateSalt();
    // The memory-hard hash of the PIN with the salt (platform/crypto/pin_hash.h), naming its parameters.
    static QString hashPin(const QString& pin, const QString& salt);
    // The typed PIN with the stored salt gives the stored hash, in whichever form it was stored.
    static bool verifyPin(const QString& storedHash, const QString& pin, const QString& salt);
    // Whether a stored hash is in an older form, to be replaced by hashPin's once its PIN was typed right.
    static bool needsRehash(const QString& storedHash);
    // Exactly `length` ASCII digits, nothing trimmed.
    static bool hasValidFormat(const QString& pin, int length);
    // Why the PIN (trimmed) is too easy to guess, the first rule that applies: three equal digits in a row,
    // a run up or down over the whole PIN (9 to 0 and 0 to 9 continue it), four characters reading as a year
    // from 1900 to 2099. None when no rule applies.
    static std::optional<QString> weakPinReason(const QString& pin);
    // Valid format and not weak.
    static bool isValidPin(const QString& pin, int length = 4);
};
