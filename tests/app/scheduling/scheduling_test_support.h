#pragma once

// Readable texts of the scheduling values, so that tests compare whole days and lists at a glance.

#include <QList>
#include <QString>
#include <QStringList>

#include "app/data/entities/time_range.h"
#include "platform/values/date_time_range.h"
#include "platform/values/date_time.h"

namespace scheduling_test {

// Microseconds of a local wall time, for a FakeClock.
inline qint64 localMicros(int year, int month, int day, int hour = 0, int minute = 0, int second = 0, int millisecond = 0,
                          int microsecond = 0)
{
    return DateTime::local(year, month, day, hour, minute, second, millisecond, microsecond).microsecondsSinceEpoch();
}

// "09:00-12:00".
inline QString text(const TimeRange& range)
{
    return range.start.toHHmm() + u'-' + range.end.toHHmm();
}

// "09:00-12:00 15:00-23:59", "" for none.
inline QString text(const QList<TimeRange>& ranges)
{
    QStringList parts;
    for (const TimeRange& range : ranges)
        parts << text(range);
    return parts.join(u' ');
}

// Local wall time to the millisecond: "2025-03-20 11:00:00.000".
inline QString wall(const DateTime& value)
{
    return value.toLocal().toString();
}

// "2025-03-20 11:00:00.000 / 2025-03-20 12:00:00.000".
inline QString text(const DateTimeRange& range)
{
    return wall(range.start) + QStringLiteral(" / ") + wall(range.end);
}

inline QStringList texts(const QList<DateTimeRange>& ranges)
{
    QStringList parts;
    for (const DateTimeRange& range : ranges)
        parts << text(range);
    return parts;
}

// "2025-03-05 08:00-12:00"; an end on another day with its date, an end off the minute with its seconds:
// "2025-03-05 22:00-23:59:59.999", "2025-03-05 22:00-2025-03-06 02:00".
inline QString span(const DateTimeRange& range)
{
    const DateTime start = range.start.toLocal();
    const DateTime end = range.end.toLocal();
    const auto clock = [](const DateTime& value) {
        QString text = QString::asprintf("%02d:%02d", value.hour(), value.minute());
        if (value.second() != 0 || value.millisecond() != 0)
            text += QString::asprintf(":%02d.%03d", value.second(), value.millisecond());
        return text;
    };
    const QString startDate = start.toQDate().toString(Qt::ISODate);
    const QString endDate = end.toQDate().toString(Qt::ISODate);
    return startDate + u' ' + clock(start) + u'-' + (endDate == startDate ? QString() : endDate + u' ') + clock(end);
}

inline QStringList spans(const QList<DateTimeRange>& ranges)
{
    QStringList parts;
    for (const DateTimeRange& range : ranges)
        parts << span(range);
    return parts;
}

inline DateTimeRange localRange(int year, int month, int day, int hour, int minute, int endHour, int endMinute, int endDayOffset = 0)
{
    return DateTimeRange{DateTime::local(year, month, day, hour, minute), DateTime::local(year, month, day + endDayOffset, endHour, endMinute)};
}

} // namespace scheduling_test
