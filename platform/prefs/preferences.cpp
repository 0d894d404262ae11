#include "platform/prefs/preferences.h"

namespace {

// The text a value comes back as from a settings file after a restart (QVariant and QSettings write
// scalars alike; a one-element list is written as its element), so that a value reads the same before and
// after a restart.
std::optional<QString> textOf(const std::optional<QVariant>& value)
{
    if (!value)
        return std::nullopt;
    switch (value->typeId()) {
    case QMetaType::QStringList: {
        const QStringList list = value->toStringList();
        return list.size() == 1 ? std::optional<QString>(list.front()) : std::nullopt;
    }
    case QMetaType::QString:
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::Double:
        return value->toString();
    default:
        return std::nullopt;
    }
}

} // namespace

std::optional<QString> Preferences::getString(const QString& key) const
{
    return textOf(read(key));
}

std::optional<qint64> Preferences::getInt(const QString& key) const
{
    const auto text = textOf(read(key));
    bool ok = false;
    const qint64 n = text ? text->toLongLong(&ok) : 0;
    return ok ? std::optional<qint64>(n) : std::nullopt;
}

std::optional<bool> Preferences::getBool(const QString& key) const
{
    const auto text = textOf(read(key));
    if (text == u"true")
        return true;
    if (text == u"false")
        return false;
    return std::nullopt;
}

std::optional<double> Preferences::getDouble(const QString& key) const
{
    const auto text = textOf(read(key));
    bool ok = false;
    const double d = text ? text->toDouble(&ok) : 0.0;
    return ok ? std::optional<double>(d) : std::nullopt;
}

std::optional<QStringList> Preferences::getStringList(const QString& key) const
{
    const auto value = read(key);
    if (!value)
        return std::nullopt;
    // A settings file writes an empty list as an invalid value and a one-element list as plain text.
    if (!value->isValid())
        return QStringList{};
    if (value->typeId() == QMetaType::QStringList)
        return value->toStringList();
    if (const auto text = textOf(value))
        return QStringList{*text};
    return std::nullopt;
}
