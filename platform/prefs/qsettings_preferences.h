#pragma once

#include <memory>

#include <QSettings>

#include "platform/prefs/preferences.h"

// Preferences in an INI file, by default "preferences.ini" in the application's config folder. Every write
// is flushed to disk at once; a file that cannot be written makes the write throw StateError.
class QSettingsPreferences final : public Preferences {
public:
    // An empty path means the default file; tests pass a file in a temporary directory.
    explicit QSettingsPreferences(const QString& filePath = {});
    ~QSettingsPreferences() override;

    void remove(const QString& key) override;
    bool contains(const QString& key) const override;
    void clear() override;
    QStringList keys() const override;

protected:
    std::optional<QVariant> read(const QString& key) const override;
    void write(const QString& key, const QVariant& value) override;

private:
    void flush();

    std::unique_ptr<QSettings> settings_;
};
