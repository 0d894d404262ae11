/*
 * Scans the appointment list once and builds a display hint for each room taken during a wanted
 * slot. The filters run before any text is formatted, and therapist names come from a map the
 * caller supplies.
 */
#include "app/data/services/appointmentfinder/room_occupancy_utils.h"

#include "app/data/services/appointmentfinder/appointment_conflict.h"
#include "app/utils/date_time_formatting.h"

using namespace Qt::StringLiterals;

std::map<qint64, QString> occupiedRoomHintsFor(const std::vector<Appointment>& appointments,
                                               std::optional<qint64> editingAppointmentId, const DateTime& start,
                                               const DateTime& end, const std::map<qint64, QString>& therapistNames)
{
    std::map<qint64, QString> hints;
    for (const Appointment& appointment : appointments) {
        if (!appointment.roomId)
            continue;
        if (editingAppointmentId && appointment.id && *appointment.id == *editingAppointmentId)
            continue;
        // Touching times do not clash: for a slot from 10:00 to 11:00, an appointment ending at
        // 10:00 gives no hint, one from 09:30 to 10:15 does.
        if (!isSlotOccupying(appointment) || !appointment.start.isBefore(end) || !appointment.end.isAfter(start))
            continue;
        QString hint = u"Belegt "_s + DateTimeFormatting::formattedTime(appointment.start.toLocal()) + u'–'
            + DateTimeFormatting::formattedTime(appointment.end.toLocal());
        if (const auto name = therapistNames.find(appointment.therapistId); name != therapistNames.end())
            hint += u" · "_s + name->second;
        hints[*appointment.roomId] = hint;
    }
    return hints;
}
