/*
 * Keeps preferences through a single QSettings object in INI format. Reads go straight to that
 * object, while a write, a removal and a clear change it first and then call flush(), which syncs
 * with the file and turns an error status into an exception.
 */
#include "platform/prefs/qsettings_preferences.h"

#include <QStandardPaths>

#include "platform/errors/errors.h"

namespace {

QString defaultFilePath()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation) + QStringLiteral("/preferences.ini");
}

} // namespace

QSettingsPreferences::QSettingsPreferences(const QString& filePath)
    : settings_(std::make_unique<QSettings>(filePath.isEmpty() ? defaultFilePath() : filePath, QSettings::IniFormat))
{
}

QSettingsPreferences::~QSettingsPreferences() = default;

void QSettingsPreferences::remove(const QString& key)
{
    settings_->remove(key);
    flush();
}

bool QSettingsPreferences::contains(const QString& key) const
{
    return settings_->contains(key);
}

void QSettingsPreferences::clear()
{
    settings_->clear();
    flush();
}

QStringList QSettingsPreferences::keys() const
{
    return settings_->allKeys();
}

std::optional<QVariant> QSettingsPreferences::read(const QString& key) const
{
    // value() returns an invalid QVariant for an absent key too, so contains() has to tell absence
    // from a stored empty list.
    if (!settings_->contains(key))
        return std::nullopt;
    return settings_->value(key);
}

void QSettingsPreferences::write(const QString& key, const QVariant& value)
{
    settings_->setValue(key, value);
    flush();
}

void QSettingsPreferences::flush()
{
    settings_->sync();
    // The change is already in settings_ when this throws; it is not rolled back.
    if (settings_->status() != QSettings::NoError)
        throw StateError(QStringLiteral("could not write the preferences file %1").arg(settings_->fileName()));
}
