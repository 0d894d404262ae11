#pragma once

// An instant with microsecond precision plus a flag telling whether it is shown in UTC or local time; the
// calendar arithmetic, normalisation and text forms behave like the date-time values the backend rows and
// the stored texts were made with. QDateTime only carries milliseconds, hence a type of our own.
// Local time goes through the C library (tzset/localtime_r/mktime): each process runs under one TZ.

#include <chrono>
#include <compare>
#include <optional>
#include <string_view>

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringView>

#include "platform/time/clock.h"
#include "platform/values/time_of_day.h"

class DateTime {
public:
    // Midnight 1970-01-01 UTC.
    DateTime() = default;

    // Throw ArgumentError outside ±8.64e15 ms around the epoch.
    static DateTime fromMicrosecondsSinceEpoch(qint64 micros, bool isUtc = false);
    static DateTime fromMillisecondsSinceEpoch(qint64 millis, bool isUtc = false);

    // Every field may lie outside its range and carries over (month 13 is January of the next year,
    // 30 February is early March, hour -1 is the previous day). A local wall time that falls into a
    // daylight-saving gap is taken with the offset before the change.
    static DateTime local(int year, int month = 1, int day = 1, int hour = 0, int minute = 0, int second = 0,
                          int millisecond = 0, int microsecond = 0);
    static DateTime utc(int year, int month = 1, int day = 1, int hour = 0, int minute = 0, int second = 0,
                        int millisecond = 0, int microsecond = 0);

    static DateTime now(const Clock& clock = Clock::system());

    // ISO-8601: YYYY-MM-DD or YYYYMMDD, optionally "T"/"t"/" " and HH, HH:mm, HH:mm:ss (or HHmm, HHmmss),
    // a fraction of a second after "." or "," (truncated to microseconds), then optionally "Z"/"z" or
    // ±hh:mm, ±hhmm, ±hh. Without a zone the text is local wall time (local result); with one it is an
    // instant (UTC result). Out-of-range fields carry over as in local()/utc().
    static std::optional<DateTime> tryParse(QStringView text);
    // As tryParse, on UTF-8 text.
    static std::optional<DateTime> tryParseUtf8(std::string_view text);
    // As tryParse; throws FormatError for a text that does not parse.
    static DateTime parse(QStringView text);

    qint64 microsecondsSinceEpoch() const { return micros_; }
    qint64 millisecondsSinceEpoch() const;
    bool isUtc() const { return utc_; }

    // Civil fields in the value's own zone.
    int year() const;
    int month() const;
    int day() const;
    int hour() const;
    int minute() const;
    int second() const;
    int millisecond() const;
    int microsecond() const;
    // Hour and minute in the value's zone, from one conversion.
    TimeOfDay timeOfDay() const;
    // 1 = Monday … 7 = Sunday.
    int weekday() const;
    // Offset of local time from UTC at this instant; 0 for a UTC value.
    int timeZoneOffsetSeconds() const;

    DateTime toUtc() const { return DateTime(micros_, true); }
    DateTime toLocal() const { return DateTime(micros_, false); }
    // Midnight of the same calendar date, in the same zone.
    DateTime dateOnly() const;

    DateTime add(std::chrono::microseconds duration) const;
    DateTime subtract(std::chrono::microseconds duration) const;
    // this - other.
    std::chrono::microseconds difference(const DateTime& other) const;
    // The same wall-clock time on the calendar day `days` later (so 23 or 25 hours across a DST change).
    DateTime addCalendarDays(int days) const;
    // The same day of month and time `months` later, carrying over like the constructor (31 May - 3 months
    // is 3 March).
    DateTime addMonths(int months) const;

    bool isBefore(const DateTime& other) const { return micros_ < other.micros_; }
    bool isAfter(const DateTime& other) const { return micros_ > other.micros_; }
    bool isAtSameMomentAs(const DateTime& other) const { return micros_ == other.micros_; }
    // Equal means the same instant AND the same flag; ordering only looks at the instant.
    bool operator==(const DateTime& other) const { return micros_ == other.micros_ && utc_ == other.utc_; }
    std::strong_ordering operator<=>(const DateTime& other) const { return micros_ <=> other.micros_; }

    // "YYYY-MM-DDTHH:mm:ss.mmm" or ".mmmuuu" when there are microseconds, plus "Z" for a UTC value.
    // Years outside -9999..9999 as sign and six digits.
    QString toIso8601String() const;
    // As toIso8601String with a blank instead of "T" and the year always as at least four digits.
    QString toString() const;

    // Qt edge: QDateTime drops the microseconds; a QDateTime in local time gives a local value, any other
    // valid one a UTC value. An invalid QDateTime is an ArgumentError.
    QDateTime toQDateTime() const;
    static DateTime fromQDateTime(const QDateTime& dateTime);
    // The calendar date in the value's own zone.
    QDate toQDate() const;

private:
    struct Civil {
        int year, month, day, hour, minute, second, millisecond, microsecond;
        qint64 daysSinceEpoch;
    };

    DateTime(qint64 micros, bool isUtc) : micros_(micros), utc_(isUtc) {}
    Civil civil() const;
    QString format(QChar separator, bool isoYear) const;

    qint64 micros_ = 0;
    bool utc_ = true;
};
