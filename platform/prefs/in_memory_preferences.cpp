#include "platform/prefs/in_memory_preferences.h"

std::optional<QVariant> InMemoryPreferences::read(const QString& key) const
{
    const auto it = values_.find(key);
    if (it == values_.end())
        return std::nullopt;
    return it->second;
}
