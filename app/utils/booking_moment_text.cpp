/*
 * Joins date and time into one German phrase, choosing the short time format when the minute is
 * zero; seconds play no part in that choice.
 */
#include "app/utils/booking_moment_text.h"

#include "app/utils/date_time_formatting.h"

QString bookingMomentText(const DateTime& value)
{
    const QString time = value.minute() == 0 ? DateTimeFormatting::formattedTimeShort(value)
                                             : DateTimeFormatting::formattedTime(value);
    return DateTimeFormatting::formattedDate(value) + QStringLiteral(" um ") + time + QStringLiteral(" Uhr");
}
