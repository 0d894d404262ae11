#pragma once

// The reading and writing rules every entity applies to its backend row, one function per rule, so that an
// entity's fromJson/toJson reads like its field table: `rd::lenientInt(row, "id").get()`,
// `wr::utcTimestamp(createdAt)`.
//
// Decided: a reading rule returns a tri-state Read (absent | value | unusable) rather than an optional,
// because a named default replaces only an absent value, while "also when unparsable" replaces the
// unusable one too; the two cases must stay apart until the entity picks its default. Rules that fail on
// an unusable value throw RowReadError right away and never produce the unusable state; their Read type
// says so (Read<T>), so that orDefault gives a plain T. Lenient rules give LenientRead<T>, whose orDefault
// still gives null for an unusable value.
//
// Error messages name the key and the kind of value, never the value itself: rows hold patient data.

#include <concepts>
#include <optional>
#include <string_view>
#include <utility>

#include <QString>
#include <QStringList>

#include "platform/errors/errors.h"
#include "platform/values/date_time.h"
#include "platform/values/row.h"
#include "platform/values/time_of_day.h"

// A row value that breaks a failing reading rule: fromJson produces no entity.
class RowReadError : public FormatError {
public:
    RowReadError(QString key, QString reason);
    const QString& key() const noexcept { return key_; }
    const QString& reason() const noexcept { return reason_; }

private:
    QString key_;
    QString reason_;
};

// The key a field is read from; with a fallback, the first of the two keys whose value is not null.
struct Key {
    Key(const char* name) : first(name) {} // NOLINT(google-explicit-constructor): rows are read by plain names
    Key(const char* name, const char* fallbackName) : first(name), fallback(fallbackName) {}

    std::string_view first;
    std::string_view fallback;
};

enum class ReadKind {
    Failing, // an unusable value throws; the result is absent or a value
    Lenient, // an unusable value gives the unusable state (null)
};

template <class T, ReadKind Kind = ReadKind::Failing>
class Read {
public:
    enum class State { Absent, Value, Unusable };

    // `key` names the key read, for required()'s error; it must outlive the Read (keys are literals).
    static Read absent(std::string_view key) { return Read(State::Absent, std::nullopt, key); }
    static Read of(T value, std::string_view key) { return Read(State::Value, std::move(value), key); }
    static Read unusable(std::string_view key)
        requires(Kind == ReadKind::Lenient)
    {
        return Read(State::Unusable, std::nullopt, key);
    }

    State state() const { return state_; }
    bool isAbsent() const { return state_ == State::Absent; }
    bool isUnusable() const { return state_ == State::Unusable; }

    // The rule's result: null for an absent and for an unusable value. By value, so that a reference to
    // the result of `rd::...(row, key).get()` cannot dangle.
    std::optional<T> get() const { return value_; }

    // A named default: replaces an absent key or null, never an unusable value (lenient rules then stay
    // null, hence the optional result).
    auto orDefault(T fallback) const
    {
        if constexpr (Kind == ReadKind::Lenient)
            return isAbsent() ? std::optional<T>(std::move(fallback)) : value_;
        else
            return value_ ? *value_ : fallback;
    }

    // "also when unparsable": the default replaces the unusable value as well.
    T orDefaultAlsoWhenUnparsable(T fallback) const { return value_ ? *value_ : fallback; }

    // "required": a null result (absent, or unusable under a lenient rule) fails.
    T required() const
    {
        if (!value_)
            throw RowReadError(QString::fromUtf8(key_.data(), qsizetype(key_.size())),
                               isAbsent() ? QStringLiteral("missing") : QStringLiteral("unusable value"));
        return *value_;
    }

private:
    Read(State state, std::optional<T> value, std::string_view key) : state_(state), value_(std::move(value)), key_(key) {}

    State state_;
    std::optional<T> value_;
    std::string_view key_;
};

template <class T>
using LenientRead = Read<T, ReadKind::Lenient>;

// Reading rules. "Absent" means the key is missing or null (after the key fallback).
namespace rd {

// A JSON integer; anything else, absent included, fails.
qint64 strictInt(const Row& row, Key key);
// A JSON integer, or absent; anything else fails.
Read<qint64> optionalInt(const Row& row, Key key);
// A JSON integer, or a JSON number truncated toward zero; anything else fails (also a number outside the
// 64-bit range).
Read<qint64> numericInt(const Row& row, Key key);
qint64 strictNumericInt(const Row& row, Key key);
// The value's text form as a decimal integer (sign and surrounding blanks allowed); 17.0 is unusable.
LenientRead<qint64> lenientInt(const Row& row, Key key);
// The value's text form as a decimal number, truncated toward zero. NaN, infinities and numbers outside
// the 64-bit range are unusable.
LenientRead<qint64> lenientNumber(const Row& row, Key key);

// A JSON string; anything else, absent included, fails.
QString strictText(const Row& row, Key key);
// A JSON string, or absent; anything else fails.
Read<QString> optionalText(const Row& row, Key key);
// The value's text form (12 gives "12", true gives "true").
Read<QString> anyText(const Row& row, Key key);
// As anyText, absent giving the text "null".
QString textForm(const Row& row, Key key);

// JSON true or false; absent gives the default; anything else fails.
bool flagWithDefault(const Row& row, Key key, bool fallback = false);
Read<bool> optionalFlag(const Row& row, Key key);
bool strictFlag(const Row& row, Key key);
// JSON true only; everything else is false.
bool trueTest(const Row& row, Key key);
// JSON true or the integer 1; everything else is false.
bool trueOrOneTest(const Row& row, Key key);

// The value's text form as ISO-8601, converted to local time / to UTC / left in the zone it was parsed in.
// Current-time defaults come from the clock: `lenientTimestamp(row, key).orDefault(DateTime::now(clock))`.
LenientRead<DateTime> lenientTimestamp(const Row& row, Key key);
LenientRead<DateTime> lenientUtcTimestamp(const Row& row, Key key);
LenientRead<DateTime> lenientZonedTimestamp(const Row& row, Key key);
// A JSON string as ISO-8601, converted to local time; another kind or an unparsable text fails.
Read<DateTime> strictTimestamp(const Row& row, Key key);
// As strictTimestamp, left in its zone: UTC with a zone designator, else local wall time.
Read<DateTime> zonedTimestamp(const Row& row, Key key);
// Local midnight of the calendar date written in the text (no zone conversion).
LenientRead<DateTime> calendarDate(const Row& row, Key key);
// A JSON string "HH:mm" or "HH:mm:ss"; anything else, absent included, fails.
TimeOfDay timeOfDay(const Row& row, Key key);
// Compact JSON encoding of the value (lists and maps; other values their JSON encoding).
Read<QString> jsonText(const Row& row, Key key);

} // namespace rd

// Writing rules.
namespace wr {

inline Row asIs(std::nullopt_t)
{
    return Row(nullptr);
}
// Flags and integers of any width (so an int field does not need a cast).
template <std::integral Integer>
Row asIs(Integer value)
{
    if constexpr (std::same_as<Integer, bool>)
        return Row(value);
    else
        return Row(qint64(value));
}
inline Row asIs(double value)
{
    return Row(value);
}
inline Row asIs(const QString& value)
{
    return rowValue(value);
}
// A JSON list of texts.
Row asIs(const QStringList& values);
// A list or map held as a JSON value.
inline Row asIs(const Row& value)
{
    return value;
}
template <class T>
Row asIs(const std::optional<T>& value)
{
    return value ? asIs(*value) : Row(nullptr);
}

// "2024-03-01T10:00:00.000Z" (six decimals when the value carries microseconds).
Row utcTimestamp(const std::optional<DateTime>& value);
// The value's own ISO-8601 text: "Z" for a UTC value, no designator for a local one.
Row zonedTimestamp(const std::optional<DateTime>& value);
// The calendar date as "1980-05-07".
Row dateText(const std::optional<DateTime>& value);
// The calendar date as local midnight without designator: "1980-05-07T00:00:00.000".
Row localMidnightText(const std::optional<DateTime>& value);
// "08:30:00".
Row timeText(const TimeOfDay& value);
Row timeText(const std::optional<TimeOfDay>& value);

enum class EmptyJson { AsNull, AsEmptyList };
// The JSON text decoded back to its structure. A null or empty text gives null, or [] with AsEmptyList.
// A text that is not JSON is written as that text, so nothing is lost.
Row jsonValue(const std::optional<QString>& text, EmptyJson empty = EmptyJson::AsNull);

} // namespace wr
