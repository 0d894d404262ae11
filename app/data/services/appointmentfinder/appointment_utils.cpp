/*
 * Labels a patient's next appointment with a day word or weekday and its time, by comparing local
 * calendar days.
 */
#include "app/data/services/appointmentfinder/appointment_utils.h"

#include "app/utils/date_time_formatting.h"

using namespace Qt::StringLiterals;

QString formatAppointmentTime(const PatientWithDetails& patient, const Clock& clock)
{
    if (!patient.nextAppointment)
        return QString();
    const DateTime start = patient.nextAppointment->start.toLocal();
    const DateTime today = DateTime::now(clock).toLocal().dateOnly();
    const QDate day = start.toQDate();
    if (day == today.toQDate())
        return u"Heute "_s + DateTimeFormatting::formattedTime(start);
    // A calendar day, not 24 hours: seen at 23:50, an appointment at 00:10 is already "Morgen".
    if (day == today.addCalendarDays(1).toQDate())
        return u"Morgen "_s + DateTimeFormatting::formattedTime(start);
    return DateTimeFormatting::formattedWeekdayWithDateTime(start);
}
