#pragma once

// Unlock PINs: digit texts of a fixed length (4, or 6 for administrators' profiles), stored only as a
// salted, iterated hash beside its salt. Pure functions; no failure cases.

#include <optional>

#include <QString>

class PinUtils {
public:
    // 16 bytes from the system's secure random source, URL-safe Base64 with padding: 24 characters
    // ending in "==".
    static QString generateSalt();
    // The 12 000-digest SHA-256 hash of salt + ":" + pin (platform/crypto/pin_hash.h): 44 characters.
    static QString hashPin(const QString& pin, const QString& salt);
    // hashPin of the typed PIN with the stored salt equals the stored hash.
    static bool verifyPin(const QString& storedHash, const QString& pin, const QString& salt);
    // Exactly `length` ASCII digits, nothing trimmed.
    static bool hasValidFormat(const QString& pin, int length);
    // Why the PIN (trimmed) is too easy to guess, the first rule that applies: three equal digits in a row,
    // a run up or down over the whole PIN (9 to 0 and 0 to 9 continue it), four characters reading as a year
    // from 1900 to 2099. None when no rule applies.
    static std::optional<QString> weakPinReason(const QString& pin);
    // Valid format and not weak.
    static bool isValidPin(const QString& pin, int length = 4);
};
