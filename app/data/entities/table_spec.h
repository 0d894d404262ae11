#pragma once

// One description per table: each column once, with the entity field it holds, its backend key, its local
// column, the reading and writing rule of its backend row and its local SQL type. fromJson/toJson, the data-
// access object's row mapping and the local CREATE TABLE text are made from it, so a new column is one line.
//
// Decided: the description is plain data, and the work is done by non-template code in table_spec.cpp
// over the field's address and its kind. Only the member-pointer bookkeeping is a template, so including
// this header (only the files that describe a table do) costs little to compile. A member pointer is kept
// as `char T::*` and converted back to its own type by its kind before use, which the language allows.
// Entity headers only forward-declare TableSpec.

#include <cstddef>
#include <initializer_list>
#include <optional>
#include <utility>
#include <variant>
#include <vector>

#include <QString>
#include <QStringList>

#include "app/data/entities/clearable.h"
#include "platform/time/clock.h"
#include "platform/values/date_time.h"
#include "platform/values/row.h"
#include "platform/values/time_of_day.h"

// The C++ type of each kind of field, in one list so that the kinds and their conversions stay in step.
#define LUMRIK_FIELD_KINDS(X)                                                                                  \
    X(Int, qint64)                                                                                             \
    X(OptInt, std::optional<qint64>)                                                                           \
    X(Text, QString)                                                                                           \
    X(OptText, std::optional<QString>)                                                                         \
    X(Flag, bool)                                                                                              \
    X(OptFlag, std::optional<bool>)                                                                            \
    X(Real, double)                                                                                            \
    X(Instant, DateTime)                                                                                       \
    X(OptInstant, std::optional<DateTime>)                                                                     \
    X(Time, TimeOfDay)                                                                                         \
    X(Json, Row)                                                                                               \
    X(OptJson, std::optional<Row>)                                                                             \
    X(TextList, QStringList)

enum class FieldKind : quint8 {
#define LUMRIK_FIELD_KIND_ENUM(name, type) name,
    LUMRIK_FIELD_KINDS(LUMRIK_FIELD_KIND_ENUM)
#undef LUMRIK_FIELD_KIND_ENUM
};

namespace table_detail {
template<class M>
struct KindOf;
#define LUMRIK_FIELD_KIND_TRAIT(name, type)                                                                    \
    template<>                                                                                                 \
    struct KindOf<type> {                                                                                      \
        static constexpr FieldKind value = FieldKind::name;                                                    \
    };
LUMRIK_FIELD_KINDS(LUMRIK_FIELD_KIND_TRAIT)
#undef LUMRIK_FIELD_KIND_TRAIT
} // namespace table_detail

// The reading rules of the entities' backend rows (row_rules.h), with the default an entity names.
enum class JsonRead : quint8 {
    StrictInt,
    OptionalInt,
    NumericInt,
    StrictNumericInt,
    LenientInt,
    LenientNumber,
    StrictText,
    OptionalText,
    AnyText,
    TextForm,
    FlagWithDefault,
    OptionalFlag,
    StrictFlag,
    TrueTest,
    TrueOrOneTest,
    LenientTimestamp,
    LenientUtcTimestamp,
    LenientZonedTimestamp,
    StrictTimestamp,
    ZonedTimestamp,
    CalendarDate,
    TimeOfDay,
    JsonText,
    NotRead, // the field keeps its default; only the local table holds it
    Own,     // a rule of the entity's own (ReadAs::own)
};

struct ReadRule {
    enum class Fallback : quint8 { None, Required, Default, DefaultAlsoWhenUnparsable, DefaultOnlyWhenUnparsable };
    enum class Value : quint8 { Given, Now, Epoch };

    JsonRead kind;
    Fallback fallback = Fallback::None;
    Value value = Value::Given;
    qint64 number = 0;
    const char16_t* text = nullptr;

    // "required": a null result fails the read.
    constexpr ReadRule required() const { return with(Fallback::Required, Value::Given); }
    // A named default for an absent key or null: a number or flag, a text, the current time or the start
    // of the epoch.
    constexpr ReadRule orNumber(qint64 n) const { ReadRule r = with(Fallback::Default, Value::Given); r.number = n; return r; }
    constexpr ReadRule orText(const char16_t* t) const { ReadRule r = with(Fallback::Default, Value::Given); r.text = t; return r; }
    // The field's empty value: 0, false or the null text.
    constexpr ReadRule orEmpty() const { return with(Fallback::Default, Value::Given); }
    constexpr ReadRule orNow() const { return with(Fallback::Default, Value::Now); }
    constexpr ReadRule orEpoch() const { return with(Fallback::Default, Value::Epoch); }
    // "also when unparsable": the default replaces an unusable value too.
    constexpr ReadRule alsoWhenUnparsable() const { ReadRule r = *this; r.fallback = Fallback::DefaultAlsoWhenUnparsable; return r; }
    // "now when unparsable": an absent key or null stays null, an unusable value is the current time.
    constexpr ReadRule nowWhenUnparsable() const { return with(Fallback::DefaultOnlyWhenUnparsable, Value::Now); }

private:
    constexpr ReadRule with(Fallback f, Value v) const { ReadRule r = *this; r.fallback = f; r.value = v; return r; }
};

namespace ReadAs {
inline constexpr ReadRule strictInt{JsonRead::StrictInt};
inline constexpr ReadRule optionalInt{JsonRead::OptionalInt};
inline constexpr ReadRule numericInt{JsonRead::NumericInt};
inline constexpr ReadRule strictNumericInt{JsonRead::StrictNumericInt};
inline constexpr ReadRule lenientInt{JsonRead::LenientInt};
inline constexpr ReadRule lenientNumber{JsonRead::LenientNumber};
inline constexpr ReadRule strictText{JsonRead::StrictText};
inline constexpr ReadRule optionalText{JsonRead::OptionalText};
inline constexpr ReadRule anyText{JsonRead::AnyText};
inline constexpr ReadRule textForm{JsonRead::TextForm};
constexpr ReadRule flagOr(bool fallback)
{
    ReadRule r{JsonRead::FlagWithDefault};
    r.number = fallback ? 1 : 0;
    return r;
}
inline constexpr ReadRule optionalFlag{JsonRead::OptionalFlag};
inline constexpr ReadRule strictFlag{JsonRead::StrictFlag};
inline constexpr ReadRule trueTest{JsonRead::TrueTest};
inline constexpr ReadRule trueOrOneTest{JsonRead::TrueOrOneTest};
inline constexpr ReadRule lenientTimestamp{JsonRead::LenientTimestamp};
inline constexpr ReadRule lenientUtcTimestamp{JsonRead::LenientUtcTimestamp};
inline constexpr ReadRule lenientZonedTimestamp{JsonRead::LenientZonedTimestamp};
inline constexpr ReadRule strictTimestamp{JsonRead::StrictTimestamp};
inline constexpr ReadRule zonedTimestamp{JsonRead::ZonedTimestamp};
inline constexpr ReadRule calendarDate{JsonRead::CalendarDate};
inline constexpr ReadRule timeOfDay{JsonRead::TimeOfDay};
inline constexpr ReadRule jsonText{JsonRead::JsonText};
inline constexpr ReadRule notRead{JsonRead::NotRead};
} // namespace ReadAs

// The writing rules of toJson; `notSent` leaves the key out of the backend row (read-only columns).
enum class WriteRule : quint8 {
    AsIs,
    UtcTimestamp,
    ZonedTimestamp,
    DateText,
    LocalMidnightText,
    TimeText,
    Own, // a rule of the entity's own (WriteAs::own)
    JsonValue,
    JsonValueOrEmptyList,
    NotSent,
};

namespace WriteAs {
inline constexpr WriteRule asIs = WriteRule::AsIs;
inline constexpr WriteRule utcTimestamp = WriteRule::UtcTimestamp;
inline constexpr WriteRule zonedTimestamp = WriteRule::ZonedTimestamp;
inline constexpr WriteRule dateText = WriteRule::DateText;
inline constexpr WriteRule localMidnightText = WriteRule::LocalMidnightText;
inline constexpr WriteRule timeText = WriteRule::TimeText;
inline constexpr WriteRule jsonValue = WriteRule::JsonValue;
inline constexpr WriteRule jsonValueOrEmptyList = WriteRule::JsonValueOrEmptyList;
inline constexpr WriteRule notSent = WriteRule::NotSent;
} // namespace WriteAs

// The local column's type and constraint, when it is not the one its field kind gives (INTEGER, TEXT or
// REAL; NOT NULL unless the field is optional; the primary key for "id").
struct SqlType {
    const char16_t* text;
};

namespace Sql {
inline constexpr SqlType integer{u"INTEGER"};
inline constexpr SqlType integerNotNull{u"INTEGER NOT NULL"};
inline constexpr SqlType text{u"TEXT"};
inline constexpr SqlType textNotNull{u"TEXT NOT NULL"};
} // namespace Sql

// The key is left out of the backend row while the optional field is null, instead of being sent as null.
struct SentOnlyWhenSet {};

namespace WriteAs {
inline constexpr SentOnlyWhenSet onlyWhenSet{};
} // namespace WriteAs

// A second backend key, read when the first is absent or null.
struct FallbackKey {
    const char* name;
};

// What an optional field sends while it is unset, instead of null: a text or a number.
struct NullSentAs {
    const char16_t* text = nullptr;
    qint64 number = 0;
};

namespace WriteAs {
constexpr NullSentAs nullAs(const char16_t* text)
{
    return {text, 0};
}
constexpr NullSentAs nullAs(qint64 number)
{
    return {nullptr, number};
}
} // namespace WriteAs

// The local column's place in its table (from 0), for a column whose local table, made before the backend
// row took its order, holds it elsewhere than the description lists it.
struct LocalAt {
    int place;
};

// An instant the local table gives back in UTC, for a field that holds the instant as the backend sent it
// in UTC (the local column keeps only the instant).
struct InUtc {};

// Where the table's rows pass through the field encryption (entity_json_crypto.h).
enum class RowCrypto : quint8 { None, Encrypted };

using OwnReadCall = void (*)(const Row& row, const char* key, void* field, void (*read)());
using OwnWriteCall = Row (*)(const void* field, void (*write)());
// Between a field of the entity's own type and the value of its kind that stands for it: into the field
// (`intoField`) or out of it.
using HeldCall = void (*)(void* field, void* value, bool intoField, void (*to)(), void (*from)());

struct ColumnInfo {
    FieldKind field;
    const char* key = nullptr;  // backend key; nullptr: only the local table holds it
    const char* fallbackKey = nullptr;
    QString local;              // local column; empty: not stored locally
    ReadRule read{JsonRead::NotRead};
    WriteRule write = WriteRule::AsIs;
    const char16_t* sql = nullptr; // nullptr: derived from the field kind
    bool localInUtc = false;
    bool sentOnlyWhenSet = false;
    bool nullSentAsValue = false;
    NullSentAs nullSentAs;
    int localAt = -1; // -1: in the order of the description
    // A rule of the entity's own: the function and the call that gives it the field in its own type.
    void (*ownRead)() = nullptr;
    OwnReadCall ownReadCall = nullptr;
    void (*ownWrite)() = nullptr;
    OwnWriteCall ownWriteCall = nullptr;
    // copyWith: takes the field from the entity's Changes (copiedFrom).
    void (*copy)(void* field, const void* changes) = nullptr;
    // A field of the entity's own type (heldAs): the conversions and the call that applies them.
    void (*heldTo)() = nullptr;
    void (*heldFrom)() = nullptr;
    HeldCall heldCall = nullptr;
};

// A reading or writing rule that only one entity uses, in a function of its own next to its table.
template<class M>
struct OwnRead {
    M (*read)(const Row& row, const char* key);
};
template<class M>
struct OwnWrite {
    Row (*write)(const M& value);
};

namespace ReadAs {
template<class M>
OwnRead<M> own(M (*read)(const Row& row, const char* key))
{
    return {read};
}
} // namespace ReadAs

// A rule for ReadAs::own that two tables share: a JSON list gives its elements' text forms (numbers too);
// anything else, absent included, the empty list.
QStringList textListOrEmpty(const Row& row, const char* key);

namespace WriteAs {
template<class M>
OwnWrite<M> own(Row (*write)(const M& value))
{
    return {write};
}
} // namespace WriteAs

// A field of the entity's own type M, read, written and stored as a value V of one of the kinds above: `to`
// gives the value, `from` makes the field again (from the kind's empty value where the row has none).
template<class M, class V>
struct HeldAs {
    V (*to)(const M& field);
    M (*from)(const V& value);
};

template<class M, class V>
HeldAs<M, V> heldAs(V (*to)(const M& field), M (*from)(const V& value))
{
    return {to, from};
}

// copyWith takes the field from this member of the entity's Changes: a std::optional keeps the field on
// null, a Clearable keeps it while unset and clears it on `clear`.
template<auto member>
struct CopiedFrom {};
template<auto member>
inline constexpr CopiedFrom<member> copiedFrom{};

namespace table_detail {
inline void apply(ColumnInfo& c, WriteRule write)
{
    c.write = write;
}
inline void apply(ColumnInfo& c, SqlType sql)
{
    c.sql = sql.text;
}
inline void apply(ColumnInfo& c, SentOnlyWhenSet)
{
    c.sentOnlyWhenSet = true;
}
inline void apply(ColumnInfo& c, InUtc)
{
    c.localInUtc = true;
}
inline void apply(ColumnInfo& c, FallbackKey key)
{
    c.fallbackKey = key.name;
}
inline void apply(ColumnInfo& c, NullSentAs value)
{
    c.nullSentAsValue = true;
    c.nullSentAs = value;
}
inline void apply(ColumnInfo& c, LocalAt at)
{
    c.localAt = at.place;
}
// Function pointers of one type converted to another and back are the same function again.
template<class M>
void apply(ColumnInfo& c, OwnWrite<M> own)
{
    c.write = WriteRule::Own;
    c.ownWrite = reinterpret_cast<void (*)()>(own.write);
    c.ownWriteCall = [](const void* field, void (*write)()) {
        return reinterpret_cast<Row (*)(const M&)>(write)(*static_cast<const M*>(field));
    };
}

template<class P>
struct MemberPointer;
template<class C, class V>
struct MemberPointer<V C::*> {
    using Class = C;
};

template<class M, class X>
M copied(const M& current, const std::optional<X>& change)
{
    return keepOnNull(current, change);
}
template<class M, class X>
M copied(const M& current, const Clearable<X>& change)
{
    return change.applyTo(current);
}

template<class M, auto member>
void copyInto(void* field, const void* changes)
{
    using Changes = typename MemberPointer<decltype(member)>::Class;
    M& value = *static_cast<M*>(field);
    value = copied(value, static_cast<const Changes*>(changes)->*member);
}

// The options of a column whose field is an M: the copy rule needs the field's type, the others not.
template<class M, class Option>
void applyFor(ColumnInfo& c, Option option)
{
    apply(c, option);
}
template<class M, auto member>
void applyFor(ColumnInfo& c, CopiedFrom<member>)
{
    c.copy = &copyInto<M, member>;
}
} // namespace table_detail

// A value of one of the kinds standing for a field of the entity's own type (heldAs): empty, or taken from
// the field, and given back into it.
class KindValue {
public:
    explicit KindValue(FieldKind kind);
    KindValue(const ColumnInfo& column, const void* field);
    void* address() { return address_; }
    const void* address() const { return address_; }
    void giveTo(const ColumnInfo& column, void* field) const;

private:
#define LUMRIK_FIELD_KIND_TYPE(name, type) type,
    std::variant<LUMRIK_FIELD_KINDS(LUMRIK_FIELD_KIND_TYPE) std::monostate> value_;
#undef LUMRIK_FIELD_KIND_TYPE
    void* address_ = nullptr;
};

// The untyped half: everything but the member pointers.
class TableSpecBase {
public:
    const QString& name() const { return name_; }
    const std::vector<ColumnInfo>& columns() const { return columns_; }
    // The local columns in table order, and the indices of their entries in columns().
    const QStringList& localColumns() const { return localColumns_; }
    const std::vector<std::size_t>& localIndices() const { return localIndices_; }
    // "CREATE TABLE IF NOT EXISTS `name` (`id` INTEGER PRIMARY KEY AUTOINCREMENT, ...)".
    QString createTableStatement() const;

protected:
    TableSpecBase(QString name, std::vector<ColumnInfo> columns, RowCrypto crypto, bool idByTableConstraint);

    // The row's encrypted columns decrypted, in a row of their own (null for a table without them): the
    // other columns are read where they stand, so that reading a row copies none of it.
    Row secretColumns(const Row& row) const;
    void readJson(std::size_t column, const Row& row, const Row& secret, const DateTime& now, void* field) const;
    // An empty backend row with room for every key (and the e-mail blind index): a row's keys cannot move,
    // so each growth would copy them all.
    Row emptyRow() const;
    void writeJson(std::size_t column, const void* field, Row& row) const;
    Row finishJson(Row row) const;
    bool needsNow() const { return needsNow_; }

private:
    void writeValue(const ColumnInfo& c, const void* field, Row& row) const;

    QString name_;
    std::vector<ColumnInfo> columns_;
    QStringList localColumns_;
    std::vector<std::size_t> localIndices_;
    RowCrypto crypto_;
    bool idByTableConstraint_;
    bool needsNow_ = false;
};

template<class T>
struct Column {
    ColumnInfo info;
    char T::*member;
    void* (*address)(T& entity, char T::*member);
};

namespace table_detail {
template<class T, class M>
void* addressOf(T& entity, char T::*member)
{
    return &(entity.*reinterpret_cast<M T::*>(member));
}
} // namespace table_detail

// A column: the field, its backend key (nullptr: local only), its local column (nullptr: not stored
// locally), its reading rule, then in any order a writing rule, WriteAs::onlyWhenSet, WriteAs::nullAs, a
// local SQL type, its place in the local table, a fallback key and the Changes member copyWith takes.
template<class T, class M, class... Options>
Column<T> col(M T::*member, const char* key, const char16_t* local, ReadRule read, Options... options)
{
    Column<T> c{ColumnInfo{table_detail::KindOf<M>::value, key, nullptr,
                           local ? QString::fromUtf16(local) : QString(), read},
                reinterpret_cast<char T::*>(member), &table_detail::addressOf<T, M>};
    (table_detail::applyFor<M>(c.info, options), ...);
    return c;
}

// A column whose field is of the entity's own type, held as a value of a kind (heldAs right after the rule).
template<class T, class M, class V, class... Options>
Column<T> col(M T::*member, const char* key, const char16_t* local, ReadRule read, HeldAs<M, V> held,
              Options... options)
{
    Column<T> c{ColumnInfo{table_detail::KindOf<V>::value, key, nullptr,
                           local ? QString::fromUtf16(local) : QString(), read},
                reinterpret_cast<char T::*>(member), &table_detail::addressOf<T, M>};
    c.info.heldTo = reinterpret_cast<void (*)()>(held.to);
    c.info.heldFrom = reinterpret_cast<void (*)()>(held.from);
    c.info.heldCall = [](void* field, void* value, bool intoField, void (*to)(), void (*from)()) {
        if (intoField)
            *static_cast<M*>(field) = reinterpret_cast<M (*)(const V&)>(from)(*static_cast<const V*>(value));
        else
            *static_cast<V*>(value) = reinterpret_cast<V (*)(const M&)>(to)(*static_cast<const M*>(field));
    };
    (table_detail::applyFor<M>(c.info, options), ...);
    return c;
}

template<class T, class M, class... Options>
Column<T> col(M T::*member, const char* key, const char16_t* local, OwnRead<M> read, Options... options)
{
    Column<T> c = col(member, key, local, ReadRule{JsonRead::Own}, options...);
    c.info.ownRead = reinterpret_cast<void (*)()>(read.read);
    c.info.ownReadCall = [](const Row& row, const char* k, void* field, void (*fn)()) {
        *static_cast<M*>(field) = reinterpret_cast<M (*)(const Row&, const char*)>(fn)(row, k);
    };
    return c;
}

template<class T>
class TableSpec : public TableSpecBase {
public:
    struct Options {
        RowCrypto crypto = RowCrypto::None;
        bool idByTableConstraint = false; // "PRIMARY KEY (`id`)" after the columns instead of on `id`
    };

    TableSpec(QString name, std::initializer_list<Column<T>> columns, Options options = {})
        : TableSpecBase(std::move(name), infos(columns), options.crypto, options.idByTableConstraint)
    {
        for (const Column<T>& c : columns)
            members_.push_back({c.member, c.address});
    }

    T fromJson(const Row& row, const Clock& clock = Clock::system()) const
    {
        const Row secret = secretColumns(row);
        const DateTime now = needsNow() ? DateTime::now(clock) : DateTime();
        T entity{};
        for (std::size_t i = 0; i < members_.size(); ++i)
            readJson(i, row, secret, now, field(entity, i));
        return entity;
    }

    Row toJson(const T& entity) const { return finishJson(toPlainJson(entity)); }

    // The entity with the fields its Changes set (the columns described with copiedFrom).
    template<class Changes>
    T copyWith(const T& entity, const Changes& changes) const
    {
        T copy = entity;
        for (std::size_t i = 0; i < members_.size(); ++i) {
            if (columns()[i].copy)
                columns()[i].copy(field(copy, i), &changes);
        }
        return copy;
    }

    // The backend row before its encryption.
    Row toPlainJson(const T& entity) const
    {
        Row row = emptyRow();
        for (std::size_t i = 0; i < members_.size(); ++i)
            writeJson(i, field(entity, i), row);
        return row;
    }

    void* field(T& entity, std::size_t i) const { return members_[i].address(entity, members_[i].member); }
    const void* field(const T& entity, std::size_t i) const { return field(const_cast<T&>(entity), i); }

    // The backend key of a field's column, for the rules an entity keeps in its own code.
    template<class M>
    const char* keyOf(M T::*member) const
    {
        for (std::size_t i = 0; i < members_.size(); ++i) {
            if (members_[i].member == reinterpret_cast<char T::*>(member))
                return columns()[i].key;
        }
        return nullptr;
    }
    // Whether the row holds no value (no key, or null) for the field's column.
    template<class M>
    bool isNullIn(const Row& row, M T::*member) const
    {
        const auto it = row.find(keyOf(member));
        return it == row.end() || it->is_null();
    }

private:
    struct Member {
        char T::*member;
        void* (*address)(T& entity, char T::*member);
    };

    static std::vector<ColumnInfo> infos(std::initializer_list<Column<T>> columns)
    {
        std::vector<ColumnInfo> out;
        out.reserve(columns.size());
        for (const Column<T>& c : columns)
            out.push_back(c.info);
        return out;
    }

    std::vector<Member> members_;
};
