/*
 * Serves reads and key listings from the ordered map; a missing key reads as nothing, never as an
 * invalid value.
 */
#include "platform/prefs/in_memory_preferences.h"

std::optional<QVariant> InMemoryPreferences::read(const QString& key) const
{
    const auto it = values_.find(key);
    if (it == values_.end())
        return std::nullopt;
    return it->second;
}

QStringList InMemoryPreferences::keys() const
{
    QStringList result;
    for (const auto& entry : values_)
        result.append(entry.first);
    return result;
}
