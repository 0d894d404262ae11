#pragma once

#include <map>

#include "platform/prefs/preferences.h"

// Preferences kept in memory only: for tests, and the reference the settings-file implementation matches.
class InMemoryPreferences final : public Preferences {
public:
    void remove(const QString& key) override { values_.erase(key); }
    bool contains(const QString& key) const override { return values_.contains(key); }
    void clear() override { values_.clear(); }
    QStringList keys() const override;

protected:
    std::optional<QVariant> read(const QString& key) const override;
    void write(const QString& key, const QVariant& value) override { values_[key] = value; }

private:
    std::map<QString, QVariant> values_;
};
