#pragma once

// Every date, time and duration text of the user interface. Texts with words (weekday and month names)
// are always German (de_DE), whatever the machine's locale; a date-time is shown in the zone it carries.

#include <QLocale>
#include <QString>

#include "platform/values/date_time.h"
#include "platform/values/time_of_day.h"

class DateTimeFormatting {
public:
    static QString formattedDate(const DateTime& value);                      // 05.03.2024
    static QString formattedShortDate(const DateTime& value);                 // 05.03.
    static QString formattedDateTime(const DateTime& value);                  // 05.03.2024 09:05
    static QString formattedTime(const DateTime& value);                      // 09:05
    static QString formattedTimeShort(const DateTime& value);                 // 09
    static QString formattedTimeCompact(const DateTime& value);               // 9:05, 9 at 09:00
    static QString formattedDayOfMonth(const DateTime& value);                // 5
    static QString formattedShortWeekday(const DateTime& value);              // DI.
    static QString formattedFullWeekday(const DateTime& value);               // Dienstag
    static QString formattedDateLong(const DateTime& value);                  // 5. März 2024
    static QString formattedMonthAndYear(const DateTime& value);              // März 2024
    static QString formattedMonthShort(const DateTime& value);                // März, Sept.
    static QString formattedWeekdayWithDateTime(const DateTime& value);       // Di., 05.03. 09:05
    static QString formattedShortWeekdayWithDateTime(const DateTime& value);  // Di., 05.03. 09:05

    static QLocale germanLocale() { return QLocale(QLocale::German, QLocale::Germany); }
};

class TimeOfDayFormatting {
public:
    static QString formattedTime(const TimeOfDay& time); // 07:30
};

// The full German weekday name for 0 = Monday … 6 = Sunday (other indices count on in whole weeks).
QString formattedWeekDayLong(int weekdayIndex);
// The abbreviated weekday name in `locale`, in capitals ("MO." in German), for 0 = Monday … 6 = Sunday.
QString weekdayShortName(const QLocale& locale, int weekdayIndex);
// The German possessive of a trimmed name: "Beckers", but "Schulz'" after s, ß, x or z; blank gives "".
QString possessiveName(const QString& name);
// "1 Std. 5 Min.", "1 Std.", "59 Min.", "0 Min.". A negative count is shown as its amount with a "-".
QString formatDuration(qint64 minutes);
// The same text for the whole minutes from `start` to `end` (seconds dropped).
QString formatDuration(const DateTime& start, const DateTime& end);
