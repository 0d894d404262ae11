#include "platform/values/date_time.h"

#include <array>
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <limits>
#include <optional>
#include <string_view>
#include <type_traits>
#include <unordered_map>

#include "platform/errors/errors.h"

namespace {

__extension__ using Wide = __int128;

constexpr qint64 microsPerSecond = 1'000'000;
constexpr qint64 microsPerMinute = 60 * microsPerSecond;
constexpr qint64 microsPerHour = 60 * microsPerMinute;
constexpr qint64 microsPerDay = 24 * microsPerHour;
// The range the stored values were made with: ±100,000,000 days around the epoch.
constexpr qint64 maxMicros = 100'000'000 * microsPerDay;

qint64 floorDiv(qint64 a, qint64 b)
{
    const qint64 q = a / b;
    return (a % b != 0 && ((a < 0) != (b < 0))) ? q - 1 : q;
}

qint64 floorMod(qint64 a, qint64 b)
{
    return a - floorDiv(a, b) * b;
}

// Proleptic Gregorian calendar, day 0 = 1970-01-01 (H. Hinnant's civil-day algorithms).
qint64 daysFromCivil(qint64 year, int month, int day)
{
    year -= month <= 2 ? 1 : 0;
    const qint64 era = floorDiv(year, 400);
    const qint64 yearOfEra = year - era * 400;
    const qint64 dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const qint64 dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + dayOfEra - 719468;
}

struct CivilDate {
    qint64 year;
    int month;
    int day;
};

CivilDate civilFromDays(qint64 days)
{
    days += 719468;
    const qint64 era = floorDiv(days, 146097);
    const qint64 dayOfEra = days - era * 146097;
    const qint64 yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const qint64 dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const qint64 shiftedMonth = (5 * dayOfYear + 2) / 153;
    const int day = int(dayOfYear - (153 * shiftedMonth + 2) / 5 + 1);
    const int month = int(shiftedMonth < 10 ? shiftedMonth + 3 : shiftedMonth - 9);
    return {yearOfEra + era * 400 + (month <= 2 ? 1 : 0), month, day};
}

void ensureTimeZoneLoaded()
{
    static const bool loaded = [] {
        tzset();
        return true;
    }();
    (void)loaded;
}

// The local offset at an instant in whole seconds; nullopt where the C library has no local time for it.
std::optional<int> localOffsetAtSecond(qint64 instantSeconds)
{
    ensureTimeZoneLoaded();
    const std::time_t seconds = std::time_t(instantSeconds);
    std::tm fields{};
    if (!localtime_r(&seconds, &fields))
        return std::nullopt;
    return int(fields.tm_gmtoff);
}

// The offset of every instant of the UTC day `days` when one offset holds for all of it; nullopt on the
// day of a clock change. Equal offsets at both ends leave no change between them, as no zone changes its
// clock twice within a day. Kept per thread in a small table by day: a screen of appointments converts the
// same few days over and over, and each localtime_r takes the C library's lock.
std::optional<int> steadyOffsetOfUtcDay(qint64 days)
{
    struct Entry {
        qint64 days = std::numeric_limits<qint64>::min();
        std::optional<int> offset;
    };
    thread_local std::array<Entry, 64> known;
    Entry& entry = known[std::size_t(floorMod(days, qint64(known.size())))];
    if (entry.days != days) {
        constexpr qint64 secondsPerDay = 86'400;
        std::optional<int> offset = localOffsetAtSecond(days * secondsPerDay);
        if (offset && localOffsetAtSecond(days * secondsPerDay + secondsPerDay - 1) != offset)
            offset.reset();
        entry = {days, offset};
    }
    return entry.offset;
}

int localOffsetSeconds(qint64 micros)
{
    if (const std::optional<int> steady = steadyOffsetOfUtcDay(floorDiv(micros, microsPerDay)))
        return *steady;
    return localOffsetAtSecond(floorDiv(micros, microsPerSecond)).value_or(0);
}

[[noreturn]] void throwOutOfRange()
{
    throw ArgumentError(QStringLiteral("DateTime is outside the supported range (±100,000,000 days around 1970)"));
}

qint64 checkedMicros(Wide micros)
{
    if (micros > maxMicros || micros < -maxMicros)
        throwOutOfRange();
    return qint64(micros);
}

// The local offset that holds from the day before the wall-clock day `days` to the day after it, when
// one does; nullopt near a clock change. Within such a day every wall time is unambiguous, and the instant
// is the wall time minus that offset, as mktime would give it. localtime_r reads the zone once, while
// mktime re-reads it on every call when TZ is unset, which costs a file check per value.
std::optional<int> steadyOffsetOfDay(qint64 days)
{
    constexpr int notSteady = std::numeric_limits<int>::min();
    thread_local std::unordered_map<qint64, int> known;
    if (const auto found = known.find(days); found != known.end())
        return found->second == notSteady ? std::nullopt : std::optional<int>(found->second);

    constexpr qint64 secondsPerDay = 86'400;
    const qint64 dayStart = days * secondsPerDay;
    std::optional<int> offset = localOffsetAtSecond(dayStart);
    if (offset)
        offset = localOffsetAtSecond(dayStart - *offset);
    if (offset) {
        // A clock change moves the wall clock by at most a day, so none touches this day's wall times when
        // the offset is the same from a day before to a day after it.
        for (const qint64 probe : {dayStart - secondsPerDay, dayStart, dayStart + secondsPerDay,
                                   dayStart + 2 * secondsPerDay}) {
            if (localOffsetAtSecond(probe - *offset) != offset) {
                offset.reset();
                break;
            }
        }
    }
    if (known.size() >= 16'384)
        known.clear();
    known.emplace(days, offset.value_or(notSteady));
    return offset;
}

// Wall-clock microseconds (the civil fields counted as if they were UTC) as an instant in local time.
// mktime with tm_isdst = -1 lets the C library pick the offset, also inside a DST gap or overlap.
qint64 localWallToInstant(qint64 wallMicros)
{
    ensureTimeZoneLoaded();
    const qint64 days = floorDiv(wallMicros, microsPerDay);
    if (const std::optional<int> offset = steadyOffsetOfDay(days))
        return checkedMicros(Wide(wallMicros) - Wide(*offset) * microsPerSecond);

    const qint64 microsOfDay = wallMicros - days * microsPerDay;
    const CivilDate date = civilFromDays(days);
    const qint64 secondsOfDay = microsOfDay / microsPerSecond;

    std::tm fields{};
    fields.tm_year = int(date.year - 1900);
    fields.tm_mon = date.month - 1;
    fields.tm_mday = date.day;
    fields.tm_hour = int(secondsOfDay / 3600);
    fields.tm_min = int(secondsOfDay / 60 % 60);
    fields.tm_sec = int(secondsOfDay % 60);
    fields.tm_isdst = -1;
    errno = 0;
    const std::time_t seconds = std::mktime(&fields);
    if (seconds == std::time_t(-1) && errno != 0)
        throwOutOfRange();
    return checkedMicros(Wide(seconds) * microsPerSecond + microsOfDay % microsPerSecond);
}

QString fourDigitYear(int year)
{
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%s%04d", year < 0 ? "-" : "", year < 0 ? -year : year);
    return QString::fromLatin1(buffer);
}

QString sixDigitYear(int year)
{
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%c%06d", year < 0 ? '-' : '+', year < 0 ? -year : year);
    return QString::fromLatin1(buffer);
}

// Builds the value from fields that may all be out of range: months carry into years first, then the
// rest adds up as a plain count of microseconds from the first day of the resulting month.
DateTime fromFields(bool isUtc, qint64 year, qint64 month, qint64 day, qint64 hour, qint64 minute, qint64 second,
                    qint64 millisecond, qint64 microsecond)
{
    const qint64 zeroBasedMonth = month - 1;
    year += floorDiv(zeroBasedMonth, 12);
    const int normalisedMonth = int(floorMod(zeroBasedMonth, 12)) + 1;
    if (year > 400'000 || year < -400'000) // far outside the range; keeps the day count below from overflowing
        throwOutOfRange();
    const Wide days = Wide(daysFromCivil(year, normalisedMonth, 1)) + day - 1;
    const Wide wall = days * microsPerDay + Wide(hour) * microsPerHour + Wide(minute) * microsPerMinute
        + Wide(second) * microsPerSecond + Wide(millisecond) * 1000 + microsecond;
    if (isUtc)
        return DateTime::fromMicrosecondsSinceEpoch(checkedMicros(wall), true);
    // One extra day of slack: the local offset moves the instant by less than that.
    if (wall > Wide(maxMicros) + microsPerDay || wall < -Wide(maxMicros) - microsPerDay)
        throwOutOfRange();
    return DateTime::fromMicrosecondsSinceEpoch(localWallToInstant(qint64(wall)), false);
}

// A small scanner for the ISO-8601 subset; every reader returns false without consuming on a mismatch.
// Reads UTF-16 or UTF-8 alike: the grammar is ASCII, and no unit of a non-ASCII character matches it.
template<class View>
class IsoScanner {
public:
    explicit IsoScanner(View text) : text_(text) {}

    bool atEnd() const { return pos_ == size(); }
    bool peekDigit() const { return !atEnd() && isDigit(unit(pos_)); }

    bool accept(char16_t c)
    {
        if (atEnd() || unit(pos_) != c)
            return false;
        ++pos_;
        return true;
    }

    bool acceptAny(std::u16string_view choices)
    {
        if (atEnd() || choices.find(unit(pos_)) == std::u16string_view::npos)
            return false;
        ++pos_;
        return true;
    }

    char16_t lastAccepted() const { return unit(pos_ - 1); }

    bool digits(int count, int& value)
    {
        if (size() - pos_ < count)
            return false;
        int result = 0;
        for (int i = 0; i < count; ++i) {
            const char16_t c = unit(pos_ + i);
            if (!isDigit(c))
                return false;
            result = result * 10 + (c - u'0');
        }
        pos_ += count;
        value = result;
        return true;
    }

    // Any number of digits; the first six make the microseconds, the rest are dropped.
    bool fraction(int& micros)
    {
        if (!peekDigit())
            return false;
        int result = 0;
        int taken = 0;
        while (peekDigit()) {
            if (taken < 6) {
                result = result * 10 + (unit(pos_) - u'0');
                ++taken;
            }
            ++pos_;
        }
        for (; taken < 6; ++taken)
            result *= 10;
        micros = result;
        return true;
    }

private:
    static bool isDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

    char16_t unit(qsizetype i) const
    {
        if constexpr (std::is_same_v<View, QStringView>)
            return text_[i].unicode();
        else
            return char16_t(static_cast<unsigned char>(text_[std::size_t(i)]));
    }
    qsizetype size() const { return qsizetype(text_.size()); }

    View text_;
    qsizetype pos_ = 0;
};

template<class View>
std::optional<DateTime> parseIso(View text)
{
    IsoScanner<View> in(text);
    int year = 0, month = 0, day = 0;
    if (!in.digits(4, year))
        return std::nullopt;
    if (in.accept(u'-')) {
        if (!in.digits(2, month) || !in.accept(u'-') || !in.digits(2, day))
            return std::nullopt;
    } else if (!in.digits(2, month) || !in.digits(2, day)) {
        return std::nullopt;
    }
    if (in.atEnd())
        return DateTime::local(year, month, day);

    if (!in.acceptAny(u"Tt "))
        return std::nullopt;
    int hour = 0, minute = 0, second = 0, fraction = 0;
    if (!in.digits(2, hour))
        return std::nullopt;
    bool hasSeconds = false;
    if (in.accept(u':')) {
        if (!in.digits(2, minute))
            return std::nullopt;
        if (in.accept(u':')) {
            if (!in.digits(2, second))
                return std::nullopt;
            hasSeconds = true;
        }
    } else if (in.digits(2, minute)) {
        hasSeconds = in.digits(2, second);
    }
    // A fraction belongs to the seconds.
    if (hasSeconds && in.acceptAny(u".,") && !in.fraction(fraction))
        return std::nullopt;

    std::optional<int> offsetMinutes;
    if (in.acceptAny(u"Zz")) {
        offsetMinutes = 0;
    } else if (in.acceptAny(u"+-")) {
        const int sign = in.lastAccepted() == u'-' ? -1 : 1;
        int offsetHours = 0, offsetMins = 0;
        if (!in.digits(2, offsetHours))
            return std::nullopt;
        if (in.accept(u':')) {
            if (!in.digits(2, offsetMins))
                return std::nullopt;
        } else if (in.peekDigit() && !in.digits(2, offsetMins)) {
            return std::nullopt;
        }
        offsetMinutes = sign * (offsetHours * 60 + offsetMins);
    }
    if (!in.atEnd())
        return std::nullopt;

    if (!offsetMinutes)
        return DateTime::local(year, month, day, hour, minute, second, fraction / 1000, fraction % 1000);
    return DateTime::utc(year, month, day, hour, minute - *offsetMinutes, second, fraction / 1000, fraction % 1000);
}

} // namespace

DateTime DateTime::fromMicrosecondsSinceEpoch(qint64 micros, bool isUtc)
{
    return DateTime(checkedMicros(micros), isUtc);
}

DateTime DateTime::fromMillisecondsSinceEpoch(qint64 millis, bool isUtc)
{
    return DateTime(checkedMicros(Wide(millis) * 1000), isUtc);
}

DateTime DateTime::local(int year, int month, int day, int hour, int minute, int second, int millisecond,
                         int microsecond)
{
    return fromFields(false, year, month, day, hour, minute, second, millisecond, microsecond);
}

DateTime DateTime::utc(int year, int month, int day, int hour, int minute, int second, int millisecond,
                       int microsecond)
{
    return fromFields(true, year, month, day, hour, minute, second, millisecond, microsecond);
}

DateTime DateTime::now(const Clock& clock)
{
    return fromMicrosecondsSinceEpoch(clock.nowMicros(), false);
}

std::optional<DateTime> DateTime::tryParse(QStringView text)
{
    return parseIso(text);
}

std::optional<DateTime> DateTime::tryParseUtf8(std::string_view text)
{
    return parseIso(text);
}

DateTime DateTime::parse(QStringView text)
{
    if (auto value = tryParse(text))
        return *value;
    throw FormatError(QStringLiteral("Invalid date format: \"%1\"").arg(text));
}

qint64 DateTime::millisecondsSinceEpoch() const
{
    return floorDiv(micros_, 1000);
}

DateTime::Civil DateTime::civil() const
{
    const qint64 wall = utc_ ? micros_ : micros_ + qint64(localOffsetSeconds(micros_)) * microsPerSecond;
    const qint64 days = floorDiv(wall, microsPerDay);
    const qint64 microsOfDay = wall - days * microsPerDay;
    const CivilDate date = civilFromDays(days);
    return {int(date.year),
            date.month,
            date.day,
            int(microsOfDay / microsPerHour),
            int(microsOfDay / microsPerMinute % 60),
            int(microsOfDay / microsPerSecond % 60),
            int(microsOfDay / 1000 % 1000),
            int(microsOfDay % 1000),
            days};
}

int DateTime::year() const { return civil().year; }
int DateTime::month() const { return civil().month; }
int DateTime::day() const { return civil().day; }
int DateTime::hour() const { return civil().hour; }
int DateTime::minute() const { return civil().minute; }
int DateTime::second() const { return civil().second; }
int DateTime::millisecond() const { return civil().millisecond; }
int DateTime::microsecond() const { return civil().microsecond; }

TimeOfDay DateTime::timeOfDay() const
{
    const Civil c = civil();
    return {c.hour, c.minute};
}

int DateTime::weekday() const
{
    // 1970-01-01 was a Thursday.
    return int(floorMod(civil().daysSinceEpoch + 3, 7)) + 1;
}

int DateTime::timeZoneOffsetSeconds() const
{
    return utc_ ? 0 : localOffsetSeconds(micros_);
}

DateTime DateTime::dateOnly() const
{
    const Civil c = civil();
    return fromFields(utc_, c.year, c.month, c.day, 0, 0, 0, 0, 0);
}

DateTime DateTime::add(std::chrono::microseconds duration) const
{
    return DateTime(checkedMicros(Wide(micros_) + duration.count()), utc_);
}

DateTime DateTime::subtract(std::chrono::microseconds duration) const
{
    return DateTime(checkedMicros(Wide(micros_) - duration.count()), utc_);
}

std::chrono::microseconds DateTime::difference(const DateTime& other) const
{
    return std::chrono::microseconds(micros_ - other.micros_);
}

DateTime DateTime::addCalendarDays(int days) const
{
    const Civil c = civil();
    return fromFields(utc_, c.year, c.month, qint64(c.day) + days, c.hour, c.minute, c.second, c.millisecond,
                      c.microsecond);
}

DateTime DateTime::addMonths(int months) const
{
    const Civil c = civil();
    return fromFields(utc_, c.year, qint64(c.month) + months, c.day, c.hour, c.minute, c.second, c.millisecond,
                      c.microsecond);
}

QString DateTime::format(QChar separator, bool isoYear) const
{
    const Civil c = civil();
    const QString year = (!isoYear || (c.year >= -9999 && c.year <= 9999)) ? fourDigitYear(c.year)
                                                                          : sixDigitYear(c.year);
    char rest[48];
    if (c.microsecond == 0)
        std::snprintf(rest, sizeof rest, "-%02d-%02d%c%02d:%02d:%02d.%03d%s", c.month, c.day,
                      char(separator.unicode()), c.hour, c.minute, c.second, c.millisecond, utc_ ? "Z" : "");
    else
        std::snprintf(rest, sizeof rest, "-%02d-%02d%c%02d:%02d:%02d.%03d%03d%s", c.month, c.day,
                      char(separator.unicode()), c.hour, c.minute, c.second, c.millisecond, c.microsecond,
                      utc_ ? "Z" : "");
    return year + QString::fromLatin1(rest);
}

QString DateTime::toIso8601String() const
{
    return format(u'T', true);
}

QString DateTime::toString() const
{
    return format(u' ', false);
}

QDateTime DateTime::toQDateTime() const
{
    return QDateTime::fromMSecsSinceEpoch(millisecondsSinceEpoch(), utc_ ? Qt::UTC : Qt::LocalTime);
}

DateTime DateTime::fromQDateTime(const QDateTime& dateTime)
{
    if (!dateTime.isValid())
        throw ArgumentError(QStringLiteral("Cannot make a DateTime from an invalid QDateTime"));
    return fromMillisecondsSinceEpoch(dateTime.toMSecsSinceEpoch(), dateTime.timeSpec() != Qt::LocalTime);
}

QDate DateTime::toQDate() const
{
    const Civil c = civil();
    return QDate(c.year, c.month, c.day);
}
