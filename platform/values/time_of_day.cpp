/*
 * Reads a time of day from text and writes it back as text; seconds are not kept, so the long form
 * ends in ":00".
 */
#include "platform/values/time_of_day.h"

#include <QList>

std::optional<TimeOfDay> TimeOfDay::tryParse(QStringView text)
{
    const QList<QStringView> parts = text.split(u':');
    if (parts.size() != 2 && parts.size() != 3)
        return std::nullopt;
    bool hourOk = false;
    bool minuteOk = false;
    const int hour = parts[0].toInt(&hourOk);
    const int minute = parts[1].toInt(&minuteOk);
    if (!hourOk || !minuteOk)
        return std::nullopt;
    // No range check: "24:00" gives hour 24, minute 0, and "8:5" comes out of toHHmm as "08:05".
    return TimeOfDay{hour, minute};
}

QString TimeOfDay::toHHmm() const
{
    return QStringLiteral("%1:%2").arg(hour, 2, 10, QLatin1Char('0')).arg(minute, 2, 10, QLatin1Char('0'));
}

QString TimeOfDay::toHHmmss() const
{
    return toHHmm() + QStringLiteral(":00");
}
