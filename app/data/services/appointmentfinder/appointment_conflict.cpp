/*
 * Detects appointment clashes in two ways: by comparing times in a list already at hand, and by
 * reading the text of an error the backend raised. Both ways answer with an empty optional when
 * there is no clash to report.
 */
#include "app/data/services/appointmentfinder/appointment_conflict.h"

#include "app/data/services/appointmentfinder/scheduling_utils.h"
#include "platform/errors/errors.h"

using namespace Qt::StringLiterals;

bool isSlotOccupying(const Appointment& appointment)
{
    return !appointment.deleted && slotBlockingAppointmentStatuses().contains(appointment.status);
}

std::optional<Appointment> patientDoubleBooking(const std::vector<Appointment>& appointments, const DateTime& start,
                                                const DateTime& end, qint64 patientId,
                                                std::optional<qint64> ignoreAppointmentId)
{
    if (patientId <= 0)
        return std::nullopt;
    for (const Appointment& appointment : appointments) {
        if (ignoreAppointmentId && appointment.id == ignoreAppointmentId)
            continue;
        // Both time comparisons are strict, so an appointment from 10:00 to 10:30 does not clash
        // with one that starts at 10:30.
        if (appointment.patientId == patientId && isSlotOccupying(appointment) && appointment.start.isBefore(end)
            && appointment.end.isAfter(start))
            return appointment;
    }
    return std::nullopt;
}

std::optional<QString> appointmentOverlapMessage(std::exception_ptr error)
{
    if (!error)
        return std::nullopt;
    try {
        // Rethrowing gives access to the type behind the exception_ptr; the catch-all below keeps
        // other errors from escaping.
        std::rethrow_exception(error);
    } catch (const BackendError& backendError) {
        const QString message = backendError.message().toLower();
        if (!message.contains(u"overlapping"_s))
            return std::nullopt;
        // The patient case has to be tested first, because the text after it answers every
        // remaining overlap.
        if (message.contains(u"for patient"_s))
            return u"Der Patient hat zu dieser Zeit bereits einen Termin — auch bei einem anderen Therapeuten."_s;
        return u"Der Zielzeitpunkt überschneidet sich mit einem anderen Termin dieses Therapeuten."_s;
    } catch (...) {
        return std::nullopt;
    }
}
