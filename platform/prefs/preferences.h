#pragma once

#include <optional>

#include <QString>
#include <QStringList>
#include <QVariant>

// The device's key-value preferences (keys such as "office_device_key"). Writes take effect at once.
//
// Implementations only store and fetch values; how a stored value reads as a type is decided here, once,
// because a settings file keeps no types: after a restart every scalar comes back as text. So a scalar
// reads through its text form, the same before and after a restart: as int when the text is a whole
// number ("42", also a double 3.0 written as "3"), as bool when it is "true" or "false", as double when it
// is a number; otherwise the getter returns nothing. Lists follow the file too: a one-element list reads
// as its element, and a scalar as a one-element list of its text.
class Preferences {
public:
    virtual ~Preferences() = default;

    std::optional<QString> getString(const QString& key) const;
    std::optional<qint64> getInt(const QString& key) const;
    std::optional<bool> getBool(const QString& key) const;
    std::optional<double> getDouble(const QString& key) const;
    std::optional<QStringList> getStringList(const QString& key) const;

    void setString(const QString& key, const QString& value) { write(key, value); }
    void setInt(const QString& key, qint64 value) { write(key, value); }
    void setBool(const QString& key, bool value) { write(key, value); }
    void setDouble(const QString& key, double value) { write(key, value); }
    void setStringList(const QString& key, const QStringList& value) { write(key, value); }

    virtual void remove(const QString& key) = 0;
    virtual bool contains(const QString& key) const = 0;
    virtual void clear() = 0;
    // Every stored key, in no particular order.
    virtual QStringList keys() const = 0;

protected:
    // The stored value; nothing when the key is absent. A present value may be invalid (an empty list
    // read back from a settings file).
    virtual std::optional<QVariant> read(const QString& key) const = 0;
    virtual void write(const QString& key, const QVariant& value) = 0;
};
