/*
 * Implements the insertion-ordered map together with the hashing and the text form of channel
 * values. The map is a plain vector searched from the front, which keeps the order but makes
 * lookups linear. Hash and Describe are visitors with an overload per kind; for lists and maps
 * they call qHash() and describe() on the nested values, which visit again. Hashing has to follow
 * equality, so a change to how values compare needs a matching change in Hash.
 */
#include "platform/channels/encodable_value.h"

#include <algorithm>

#include <QHashFunctions>
#include <QStringList>

// The special members are defined here because Entry holds EncodableValue, which is still
// incomplete where the header declares the map.
EncodableMap::EncodableMap() = default;
EncodableMap::EncodableMap(std::initializer_list<Entry> entries)
{
    // Going through insert() settles duplicates: a: 1, b: 2, a: 3 becomes a: 3, b: 2.
    for (const auto& entry : entries)
        insert(entry.first, entry.second);
}
EncodableMap::EncodableMap(const EncodableMap&) = default;
EncodableMap::EncodableMap(EncodableMap&&) noexcept = default;
EncodableMap& EncodableMap::operator=(const EncodableMap&) = default;
EncodableMap& EncodableMap::operator=(EncodableMap&&) noexcept = default;
EncodableMap::~EncodableMap() = default;

// Compares against the existing keys one by one, so filling a map this way takes quadratic time. A
// NaN key equals nothing, itself included, and is therefore appended each time.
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

EncodableMap EncodableMap::fromDistinctEntries(std::vector<Entry> entries)
{
    EncodableMap map;
    // Nothing is checked here: with a duplicate key, find() would return the first entry while
    // entries() and size() would show both.
    map.entries_ = std::move(entries);
    return map;
}

const EncodableValue* EncodableMap::find(const EncodableValue& key) const
{
    // The returned pointer leads into entries_, so it must not be kept across an insert() or the
    // end of the map.
    const auto it = std::find_if(entries_.begin(), entries_.end(), [&](const Entry& e) { return e.first == key; });
    return it == entries_.end() ? nullptr : &it->second;
}

// Compares the text in place without building an EncodableValue. Keys of other kinds are skipped,
// so the integer key 1 is not found as "1".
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
    // A missing key and a key holding null give the same result; contains() tells them apart.
    return found ? *found : EncodableValue();
}

bool operator==(const EncodableMap& a, const EncodableMap& b)
{
    return a.entries_ == b.entries_;
}

namespace {

std::size_t combined(std::size_t hash, std::size_t next)
{
    // The running hash is shifted into the mix, so the order of the items counts: [1, 2] and [2,
    // 1] normally hash differently.
    return hash ^ (next + 0x9e3779b97f4a7c15ULL + (hash << 6) + (hash >> 2));
}

// -0.0 equals 0.0, so both hash as 0.0.
template<class Number>
Number withoutSignedZero(Number value)
{
    return value == Number(0) ? Number(0) : value;
}

struct Hash {
    std::size_t seed;

    // An empty list returns the bare seed, as null does; the kind mixed in by qHash() below keeps
    // the two apart.
    template<class List>
    std::size_t numbers(const List& values) const
    {
        std::size_t hash = seed;
        for (const auto value : values)
            hash = combined(hash, ::qHash(withoutSignedZero(value), seed));
        return hash;
    }

    std::size_t operator()(std::monostate) const { return seed; }
    std::size_t operator()(bool v) const { return ::qHash(v, seed); }
    std::size_t operator()(qint64 v) const { return ::qHash(v, seed); }
    std::size_t operator()(double v) const { return ::qHash(withoutSignedZero(v), seed); }
    std::size_t operator()(const QString& v) const { return ::qHash(v, seed); }
    std::size_t operator()(const QByteArray& v) const { return ::qHash(v, seed); }
    std::size_t operator()(const QList<qint32>& v) const { return numbers(v); }
    std::size_t operator()(const QList<qint64>& v) const { return numbers(v); }
    std::size_t operator()(const QList<float>& v) const { return numbers(v); }
    std::size_t operator()(const QList<double>& v) const { return numbers(v); }
    std::size_t operator()(const EncodableList& v) const
    {
        std::size_t hash = seed;
        for (const auto& item : v)
            hash = combined(hash, qHash(item, seed));
        return hash;
    }
    std::size_t operator()(const EncodableMap& v) const
    {
        // Equality compares entries in order, so the order goes into the hash.
        std::size_t hash = seed;
        for (const auto& [key, value] : v.entries())
            hash = combined(combined(hash, qHash(key, seed)), qHash(value, seed));
        return hash;
    }
};

template<class List>
QString describeNumbers(const List& values)
{
    QStringList parts;
    // Floating-point items get QString::number's default of six significant digits, so 1234567.0
    // in a list reads 1.23457e+06, while a single double is written with 17.
    for (const auto v : values)
        parts << QString::number(v);
    return u'[' + parts.join(u", ") + u']';
}

struct Describe {
    QString operator()(std::monostate) const { return QStringLiteral("null"); }
    QString operator()(bool v) const { return v ? QStringLiteral("true") : QStringLiteral("false"); }
    QString operator()(qint64 v) const { return QString::number(v); }
    // 17 significant digits tell any two different finite doubles apart, at the price of 0.1
    // reading 0.10000000000000001.
    QString operator()(double v) const { return QString::number(v, 'g', 17); }
    // Quotes inside the text are not escaped, so the result is for reading and cannot be parsed
    // back.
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

std::size_t qHash(const EncodableValue& value, std::size_t seed) noexcept
{
    // The kind goes in first: an empty list and an empty map must not collide by construction.
    const std::size_t kind = ::qHash(value.index(), seed);
    // Equality compares the kind before the content, so the integer 1 and the double 1.0 are
    // unequal and may hash differently.
    return combined(kind, std::visit(Hash{seed}, static_cast<const EncodableVariant&>(value)));
}

QString EncodableValue::describe() const
{
    return std::visit(Describe{}, static_cast<const EncodableVariant&>(*this));
}
