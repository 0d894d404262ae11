#include "app/data/entities/appointment_status.h"

#include <array>

namespace {

using enum AppointmentStatus;

// Declaration order: the first status whose name matches wins.
constexpr std::array kStatuses{planned, completed, canceledByOffice, canceledByPatient, canceledLate, didNotShowUp,
                               requested};

} // namespace

QString dbValue(AppointmentStatus status)
{
    switch (status) {
    case AppointmentStatus::planned:
        return QStringLiteral("planned");
    case AppointmentStatus::completed:
        return QStringLiteral("completed");
    case AppointmentStatus::canceledByOffice:
        return QStringLiteral("canceledByOffice");
    case AppointmentStatus::canceledByPatient:
        return QStringLiteral("canceledByPatient");
    case AppointmentStatus::canceledLate:
        return QStringLiteral("canceledLate");
    case AppointmentStatus::didNotShowUp:
        return QStringLiteral("didNotShowUp");
    case AppointmentStatus::requested:
        break;
    }
    return QStringLiteral("requested");
}

QString label(AppointmentStatus status)
{
    switch (status) {
    case AppointmentStatus::planned:
        return QStringLiteral("Geplant");
    case AppointmentStatus::completed:
        return QStringLiteral("Stattgefunden");
    case AppointmentStatus::canceledByOffice:
        return QStringLiteral("Abgesagt durch Praxis");
    case AppointmentStatus::canceledByPatient:
        return QStringLiteral("Abgesagt durch Patient");
    case AppointmentStatus::canceledLate:
        return QStringLiteral("Zu spät abgesagt");
    case AppointmentStatus::didNotShowUp:
        return QStringLiteral("Nicht erschienen");
    case AppointmentStatus::requested:
        break;
    }
    return QStringLiteral("Anfrage");
}

AppointmentStatus appointmentStatusFromValue(const std::optional<QString>& text)
{
    if (text) {
        for (const AppointmentStatus status : kStatuses) {
            if (dbValue(status) == *text)
                return status;
        }
    }
    return AppointmentStatus::planned;
}

bool didNotTakePlace(AppointmentStatus status)
{
    switch (status) {
    case AppointmentStatus::canceledByOffice:
    case AppointmentStatus::canceledByPatient:
    case AppointmentStatus::canceledLate:
    case AppointmentStatus::didNotShowUp:
        return true;
    case AppointmentStatus::planned:
    case AppointmentStatus::completed:
    case AppointmentStatus::requested:
        break;
    }
    return false;
}
