#pragma once

// A route as the router handles it: the route's name (its class name, "PatientDetailRoute") and, for routes
// with arguments, the arguments record it was built with. A route opened by name alone (a restored stack, a
// path) has no record; RequiredArgsGuard catches that for the routes that need one.
//
// Arguments records compare by value over all their fields, hash over all fields and print as
// "ComplaintsRouteArgs{key: null, patientId: 7}". Fields that hold application objects (a patient, a
// therapist with details, a callback) hold them as shared pointers and compare them by identity: the
// record passes the caller's object on to the screen, it does not own a copy of it.

#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <tuple>
#include <type_traits>
#include <typeinfo>

#include <QHash>
#include <QList>
#include <QVariantMap>
#include <QString>
#include <QStringList>

#include "platform/values/date_time.h"
#include "platform/values/row.h"

class RouteArgs {
public:
    virtual ~RouteArgs() = default;
    virtual bool equals(const RouteArgs& other) const = 0;
    virtual std::size_t hash() const = 0;
    virtual QString toString() const = 0;
};

struct PageRouteInfo {
    QString name;
    std::shared_ptr<const RouteArgs> args;

    PageRouteInfo() = default;
    explicit PageRouteInfo(QString routeName, std::shared_ptr<const RouteArgs> routeArgs = {})
        : name(std::move(routeName)), args(std::move(routeArgs))
    {
    }

    // The arguments record as its type; null when there is none or it is of another type.
    template<class A>
    const A* argsAs() const;

    bool operator==(const PageRouteInfo& other) const
    {
        if (name != other.name || bool(args) != bool(other.args))
            return false;
        return !args || args->equals(*other.args);
    }
    QString toString() const { return args ? name + u'(' + args->toString() + u')' : name; }
};

// The readable name printed for an object a record holds ("Instance of 'Patient'"). Specialised for every
// object type a route carries; usable with types that are only declared.
template<class T>
inline constexpr const char* kRouteObjectName = "Object";

namespace route_args_detail {

inline std::size_t combine(std::size_t seed, std::size_t value)
{
    return seed ^ (value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2));
}

// Declared first: the templates call each other for nested types (an optional list of pointers).
template<class T>
QString describe(const std::shared_ptr<T>& v);
template<class T>
QString describe(const std::optional<T>& v);
template<class T>
QString describe(const QList<T>& v);
template<class K, class V>
QString describe(const std::map<K, V>& v);
template<class T>
std::size_t hashOf(const std::shared_ptr<T>& v);
template<class T>
std::size_t hashOf(const std::optional<T>& v);
template<class T>
std::size_t hashOf(const QList<T>& v);
template<class K, class V>
std::size_t hashOf(const std::map<K, V>& v);
template<class E>
    requires std::is_enum_v<E>
QString describe(E v);
template<class E>
    requires std::is_enum_v<E>
std::size_t hashOf(E v);
template<class T>
    requires requires(const T& t) { t.describe(); }
QString describe(const T& v);
template<class T>
    requires requires(const T& t) { t.hashValue(); }
std::size_t hashOf(const T& v);

inline QString describe(const QString& v) { return v; }
inline QString describe(bool v) { return v ? QStringLiteral("true") : QStringLiteral("false"); }
inline QString describe(int v) { return QString::number(v); }
inline QString describe(qint64 v) { return QString::number(v); }
inline QString describe(const DateTime& v) { return v.toIso8601String(); }
inline QString describe(const Row& v) { return textForm(v); }
// Only the keys: scan data holds a patient's personal data.
inline QString describe(const QVariantMap& v) { return QStringLiteral("{") + v.keys().join(QStringLiteral(", ")) + QStringLiteral("}"); }
template<class E>
    requires std::is_enum_v<E>
QString describe(E v)
{
    return dbValue(v);
}
template<class T>
QString describe(const std::shared_ptr<T>& v)
{
    return v ? QStringLiteral("Instance of '%1'").arg(QLatin1String(kRouteObjectName<std::remove_const_t<T>>))
             : QStringLiteral("null");
}
template<class T>
QString describe(const std::optional<T>& v)
{
    return v ? describe(*v) : QStringLiteral("null");
}
template<class T>
QString describe(const QList<T>& v)
{
    QStringList parts;
    for (const T& item : v)
        parts << describe(item);
    return u'[' + parts.join(QStringLiteral(", ")) + u']';
}
template<class K, class V>
QString describe(const std::map<K, V>& v)
{
    QStringList parts;
    for (const auto& [key, value] : v)
        parts << describe(key) + QStringLiteral(": ") + describe(value);
    return u'{' + parts.join(QStringLiteral(", ")) + u'}';
}
template<class T>
    requires requires(const T& t) { t.describe(); }
QString describe(const T& v)
{
    return v.describe();
}

inline std::size_t hashOf(const QString& v) { return qHash(v); }
inline std::size_t hashOf(bool v) { return v ? 1 : 0; }
inline std::size_t hashOf(int v) { return std::hash<int>()(v); }
inline std::size_t hashOf(qint64 v) { return std::hash<qint64>()(v); }
inline std::size_t hashOf(const DateTime& v) { return std::hash<qint64>()(v.microsecondsSinceEpoch()); }
inline std::size_t hashOf(const Row& v) { return std::hash<Row>()(v); }
// By the keys only: equal maps still hash alike, and the values (bytes among them) stay unread.
inline std::size_t hashOf(const QVariantMap& v) { return qHash(v.keys()); }
template<class E>
    requires std::is_enum_v<E>
std::size_t hashOf(E v)
{
    return std::hash<std::underlying_type_t<E>>()(static_cast<std::underlying_type_t<E>>(v));
}
template<class T>
std::size_t hashOf(const std::shared_ptr<T>& v)
{
    return std::hash<const void*>()(v.get());
}
template<class T>
std::size_t hashOf(const std::optional<T>& v)
{
    return v ? combine(1, hashOf(*v)) : 0;
}
template<class T>
std::size_t hashOf(const QList<T>& v)
{
    std::size_t seed = std::size_t(v.size());
    for (const T& item : v)
        seed = combine(seed, hashOf(item));
    return seed;
}
template<class K, class V>
std::size_t hashOf(const std::map<K, V>& v)
{
    std::size_t seed = v.size();
    for (const auto& [key, value] : v)
        seed = combine(combine(seed, hashOf(key)), hashOf(value));
    return seed;
}
template<class T>
    requires requires(const T& t) { t.hashValue(); }
std::size_t hashOf(const T& v)
{
    return v.hashValue();
}

// "key, patientId" -> {"key", "patientId"}.
inline QStringList fieldNames(const char* stringised)
{
    QStringList names = QString::fromLatin1(stringised).split(u',');
    for (QString& name : names)
        name = name.trimmed();
    return names;
}

// A record type A as a RouteArgs: A has a defaulted operator==, a static recordName() and fields() (a tuple of
// references in declaration order) with fieldNames().
template<class A>
class TypedRouteArgs final : public RouteArgs {
public:
    explicit TypedRouteArgs(A value) : value(std::move(value)) {}

    bool equals(const RouteArgs& other) const override
    {
        const auto* typed = dynamic_cast<const TypedRouteArgs<A>*>(&other);
        return typed && typed->value == value;
    }
    std::size_t hash() const override
    {
        std::size_t seed = qHash(A::recordName());
        std::apply([&seed](const auto&... field) { ((seed = combine(seed, hashOf(field))), ...); }, value.fields());
        return seed;
    }
    QString toString() const override
    {
        const QStringList names = A::fieldNames();
        QStringList parts;
        int index = 0;
        std::apply([&](const auto&... field) { ((parts << names.value(index++) + QStringLiteral(": ") + describe(field)), ...); },
                   value.fields());
        return A::recordName() + u'{' + parts.join(QStringLiteral(", ")) + u'}';
    }

    A value;
};

} // namespace route_args_detail

template<class A>
const A* PageRouteInfo::argsAs() const
{
    const auto* typed = dynamic_cast<const route_args_detail::TypedRouteArgs<A>*>(args.get());
    return typed ? &typed->value : nullptr;
}

// Inside an arguments record: its name, the tuple of its fields and their names, in declaration order.
#define LUMRIK_ROUTE_ARGS(Record, ...)                                                                              \
    static QString recordName() { return QStringLiteral(#Record); }                                                       \
    auto fields() const { return std::tie(__VA_ARGS__); }                                                           \
    static QStringList fieldNames() { return route_args_detail::fieldNames(#__VA_ARGS__); }                         \
    bool operator==(const Record&) const = default;

template<class A>
std::shared_ptr<const RouteArgs> makeRouteArgs(A value)
{
    return std::make_shared<const route_args_detail::TypedRouteArgs<A>>(std::move(value));
}
