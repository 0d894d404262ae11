/*
 * Translates an appointment's state to its stored text and German label, and stored text back to a
 * state. One table drives all three lookups, so a new state needs a row here as well as a case in
 * didNotTakePlace.
 */
#include "app/data/entities/appointment_status.h"

#include "app/data/entities/enum_texts.h"

namespace {

using enum AppointmentStatus;

constexpr std::array<EnumText<AppointmentStatus>, 7> kStatuses{{
    {planned, u"planned", u"Geplant"},
    {completed, u"completed", u"Stattgefunden"},
    {canceledByOffice, u"canceledByOffice", u"Abgesagt durch Praxis"},
    {canceledByPatient, u"canceledByPatient", u"Abgesagt durch Patient"},
    {canceledLate, u"canceledLate", u"Zu spät abgesagt"},
    {didNotShowUp, u"didNotShowUp", u"Nicht erschienen"},
    {requested, u"requested", u"Anfrage"},
}};

} // namespace

QString dbValue(AppointmentStatus status)
{
    return storedText(kStatuses, status);
}

QString label(AppointmentStatus status)
{
    return labelText(kStatuses, status);
}

AppointmentStatus appointmentStatusFromValue(const std::optional<QString>& text)
{
    // Missing and unknown text both end as planned, so a caller cannot tell either from a stored
    // "planned".
    return text ? enumFromStored(kStatuses, *text).value_or(AppointmentStatus::planned) : AppointmentStatus::planned;
}

bool didNotTakePlace(AppointmentStatus status)
{
    // The switch has no default, so compilers can warn when a new state is not handled.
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
