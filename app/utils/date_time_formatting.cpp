/*
 * Builds German display texts from the fields of a date or time. Small helpers produce the padded
 * numbers, the day-and-month part and the weekday abbreviation, and the public functions join
 * these pieces, so a change to a helper shows in several formats at once. Words come from a fixed
 * German locale, except in weekdayShortName, where the caller chooses it. Durations are reduced to
 * whole minutes first and then worded in one place.
 */
#include "app/utils/date_time_formatting.h"

#include <chrono>

namespace {

QString twoDigits(int value)
{
    // Times and dates of every list and tile come through here: no formatting pass for the usual case.
    if (value >= 0 && value < 100) {
        // Tens and units are computed directly, so 7 becomes "07".
        const QChar digits[] = {QChar(u'0' + value / 10), QChar(u'0' + value % 10)};
        return QString(digits, 2);
    }
    // The width is a minimum, so a value of three digits is kept whole.
    return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0'));
}

// "yyyy": at least four digits.
QString fourDigitYear(int year)
{
    // Padding applies to early years only: 987 becomes "0987".
    return QStringLiteral("%1").arg(year, 4, 10, QLatin1Char('0'));
}

QString dayMonth(const DateTime& value)
{
    // The closing dot belongs to the short form, and formattedDate relies on it when it appends
    // the year directly.
    return twoDigits(value.day()) + QLatin1Char('.') + twoDigits(value.month()) + QLatin1Char('.');
}

QString hourMinute(const DateTime& value)
{
    const TimeOfDay time = value.timeOfDay();
    // Each field gets exactly two characters, which holds only for hours and minutes from 0 to 99;
    // there is no fallback as in twoDigits.
    const QChar text[] = {QChar(u'0' + time.hour / 10), QChar(u'0' + time.hour % 10), QChar(u':'),
                          QChar(u'0' + time.minute / 10), QChar(u'0' + time.minute % 10)};
    return QString(text, 5);
}

QString shortWeekday(const QLocale& locale, int weekday)
{
    // QLocale numbers the days 1 = Monday to 7 = Sunday and returns an empty text for other
    // numbers, so indices from 0 must go through isoWeekdayOfIndex first.
    return locale.dayName(weekday, QLocale::ShortFormat);
}

// Weekday index with 0 = Monday, counted from 1 January 2024 (a Monday) as a date would be.
int isoWeekdayOfIndex(int weekdayIndex)
{
    // The second modulo brings negative remainders back into range: -1 gives -1 + 7 = 6 and so 7,
    // Sunday; 8 gives 1 and so 2, Tuesday.
    return ((weekdayIndex % 7) + 7) % 7 + 1;
}

} // namespace

QString DateTimeFormatting::formattedDate(const DateTime& value)
{
    return dayMonth(value) + fourDigitYear(value.year());
}

QString DateTimeFormatting::formattedShortDate(const DateTime& value)
{
    return dayMonth(value);
}

QString DateTimeFormatting::formattedDateTime(const DateTime& value)
{
    return formattedDate(value) + QLatin1Char(' ') + hourMinute(value);
}

QString DateTimeFormatting::formattedTime(const DateTime& value)
{
    return hourMinute(value);
}

QString DateTimeFormatting::formattedTimeShort(const DateTime& value)
{
    return twoDigits(value.hour());
}

QString DateTimeFormatting::formattedTimeCompact(const DateTime& value)
{
    const TimeOfDay time = value.timeOfDay();
    // A full hour drops its minutes, and the hour is never padded; the minutes still are, so that
    // 9:05 does not read as 9:5.
    if (time.minute == 0)
        return QString::number(time.hour);
    return QString::number(time.hour) + QLatin1Char(':') + twoDigits(time.minute);
}

QString DateTimeFormatting::formattedDayOfMonth(const DateTime& value)
{
    return QString::number(value.day());
}

QString DateTimeFormatting::formattedShortWeekday(const DateTime& value)
{
    // Capitals are applied here and not in shortWeekday, because formattedWeekdayWithDateTime
    // needs the locale's own spelling.
    return shortWeekday(germanLocale(), value.weekday()).toUpper();
}

QString DateTimeFormatting::formattedFullWeekday(const DateTime& value)
{
    return germanLocale().dayName(value.weekday(), QLocale::LongFormat);
}

QString DateTimeFormatting::formattedDateLong(const DateTime& value)
{
    return QString::number(value.day()) + QStringLiteral(". ") + formattedMonthAndYear(value);
}

QString DateTimeFormatting::formattedMonthAndYear(const DateTime& value)
{
    return germanLocale().monthName(value.month(), QLocale::LongFormat) + QLatin1Char(' ')
           + fourDigitYear(value.year());
}

QString DateTimeFormatting::formattedMonthShort(const DateTime& value)
{
    return germanLocale().monthName(value.month(), QLocale::ShortFormat);
}

QString DateTimeFormatting::formattedWeekdayWithDateTime(const DateTime& value)
{
    return shortWeekday(germanLocale(), value.weekday()) + QStringLiteral(", ") + dayMonth(value) + QLatin1Char(' ')
           + hourMinute(value);
}

QString DateTimeFormatting::formattedShortWeekdayWithDateTime(const DateTime& value)
{
    // "E" and "EE" are the same abbreviation.
    return formattedWeekdayWithDateTime(value);
}

QString TimeOfDayFormatting::formattedTime(const TimeOfDay& time)
{
    // twoDigits is used for both parts, so values beyond two digits are written out in full.
    return twoDigits(time.hour) + QLatin1Char(':') + twoDigits(time.minute);
}

QString formattedWeekDayLong(int weekdayIndex)
{
    return DateTimeFormatting::germanLocale().dayName(isoWeekdayOfIndex(weekdayIndex), QLocale::LongFormat);
}

QString weekdayShortName(const QLocale& locale, int weekdayIndex)
{
    return shortWeekday(locale, isoWeekdayOfIndex(weekdayIndex)).toUpper();
}

QString possessiveName(const QString& name)
{
    const QString trimmed = name.trimmed();
    // This return must come before back(), which needs a non-empty string.
    if (trimmed.isEmpty())
        return trimmed;
    // Lower-casing the last letter lets names in capitals follow the same rule: "MAX" becomes
    // "MAX'".
    const QChar last = trimmed.back().toLower();
    const bool endsInSibilant = last == u's' || last == u'ß' || last == u'x' || last == u'z';
    return trimmed + (endsInSibilant ? QStringLiteral("'") : QStringLiteral("s"));
}

QString formatDuration(qint64 minutes)
{
    // The sign is taken off once for the whole text, so -65 reads "-1 Std. 5 Min." and not a minus
    // on each part.
    if (minutes < 0)
        return QLatin1Char('-') + formatDuration(-minutes);
    // 125 minutes split into 2 hours and a rest of 5.
    const qint64 hours = minutes / 60;
    const qint64 rest = minutes % 60;
    if (hours > 0 && rest > 0)
        return QStringLiteral("%1 Std. %2 Min.").arg(hours).arg(rest);
    if (hours > 0)
        return QStringLiteral("%1 Std.").arg(hours);
    // Reached only with no full hour, so the rest is the whole count, and 0 still yields a text.
    return QStringLiteral("%1 Min.").arg(rest);
}

QString formatDuration(const DateTime& start, const DateTime& end)
{
    // The cast truncates toward zero: 119 seconds count as 1 minute, and -90 seconds as -1. An end
    // before the start therefore gives a negative count, which the other overload words with a
    // minus.
    const auto minutes = std::chrono::duration_cast<std::chrono::minutes>(end.difference(start));
    return formatDuration(static_cast<qint64>(minutes.count()));
}
