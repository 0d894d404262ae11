#pragma once

#include <optional>

#include <QString>

// The pure PIN rules.
class PinUtils {
public:
    // Why a PIN is too easy to guess, as the German text shown to the user, or none. On the PIN without
    // surrounding white space; the first rule that applies wins: three equal digits in a row, a run up or
    // down over the whole PIN (9 → 0 and 0 → 9 continue a run), a year from 1900 to 2099 anywhere in it.
    static std::optional<QString> weakPinReason(const QString& pin);
};
