#include "platform/channels/encodable_value.h"

#include <algorithm>

#include <QStringList>

EncodableMap::EncodableMap() = default;
EncodableMap::EncodableMap(std::initializer_list<Entry> entries)
{
    for (const auto& entry : entries)
        insert(entry.first, entry.second);
}
EncodableMap::EncodableMap(const EncodableMap&) = default;
EncodableMap::EncodableMap(EncodableMap&&) noexcept = default;
EncodableMap& EncodableMap::operator=(const EncodableMap&) = default;
EncodableMap& EncodableMap::operator=(EncodableMap&&) noexcept = default;
EncodableMap::~EncodableMap() = default;

void EncodableMap::insert(EncodableValue key, EncodableValue value)
{
    for (auto& entry : entries_) {
        if (entry.first == key) {
            entry.second = std::move(value);
            return;
        }
    }
    entries_.emplace_back(std::move(key), std::move(value));
}

const EncodableValue* EncodableMap::find(const EncodableValue& key) const
{
    const auto it = std::find_if(entries_.begin(), entries_.end(), [&](const Entry& e) { return e.first == key; });
    return it == entries_.end() ? nullptr : &it->second;
}

const EncodableValue* EncodableMap::find(const QString& key) const
{
    const auto it = std::find_if(entries_.begin(), entries_.end(), [&](const Entry& e) {
        const auto* text = e.first.getIf<QString>();
        return text && *text == key;
    });
    return it == entries_.end() ? nullptr : &it->second;
}

EncodableValue EncodableMap::value(const QString& key) const
{
    const auto* found = find(key);
    return found ? *found : EncodableValue();
}

bool operator==(const EncodableMap& a, const EncodableMap& b)
{
    return a.entries_ == b.entries_;
}

namespace {

template<class List>
QString describeNumbers(const List& values)
{
    QStringList parts;
    for (const auto v : values)
        parts << QString::number(v);
    return u'[' + parts.join(u", ") + u']';
}

struct Describe {
    QString operator()(std::monostate) const { return QStringLiteral("null"); }
    QString operator()(bool v) const { return v ? QStringLiteral("true") : QStringLiteral("false"); }
    QString operator()(qint64 v) const { return QString::number(v); }
    QString operator()(double v) const { return QString::number(v, 'g', 17); }
    QString operator()(const QString& v) const { return u'"' + v + u'"'; }
    QString operator()(const QByteArray& v) const { return QStringLiteral("bytes(%1)").arg(v.size()); }
    QString operator()(const QList<qint32>& v) const { return describeNumbers(v); }
    QString operator()(const QList<qint64>& v) const { return describeNumbers(v); }
    QString operator()(const QList<float>& v) const { return describeNumbers(v); }
    QString operator()(const QList<double>& v) const { return describeNumbers(v); }
    QString operator()(const EncodableList& v) const
    {
        QStringList parts;
        for (const auto& item : v)
            parts << item.describe();
        return u'[' + parts.join(u", ") + u']';
    }
    QString operator()(const EncodableMap& v) const
    {
        QStringList parts;
        for (const auto& [key, value] : v.entries())
            parts << key.describe() + QStringLiteral(": ") + value.describe();
        return u'{' + parts.join(u", ") + u'}';
    }
};

} // namespace

QString EncodableValue::describe() const
{
    return std::visit(Describe{}, static_cast<const EncodableVariant&>(*this));
}
