/*
 * Writes calendar entries and their types as text, toString building on calendarEntryTypeText.
 */
#include "app/data/services/appointmentfinder/calendar_entry.h"

using namespace Qt::StringLiterals;

QString calendarEntryTypeText(CalendarEntryType type)
{
    switch (type) {
    case CalendarEntryType::therapistBlocked:
        return u"CalendarEntryType.therapistBlocked"_s;
    case CalendarEntryType::patientOld:
        return u"CalendarEntryType.patientOld"_s;
    case CalendarEntryType::patientAvailable:
        return u"CalendarEntryType.patientAvailable"_s;
    case CalendarEntryType::patientNew:
        return u"CalendarEntryType.patientNew"_s;
    case CalendarEntryType::appointmentSuggestion:
        // Leaves the switch for the return below, which thus also serves a value outside the
        // enumerators. Without a default label, a compiler can warn when a new enumerator is not
        // handled here.
        break;
    }
    return u"CalendarEntryType.appointmentSuggestion"_s;
}

QString CalendarEntry::toString() const
{
    return u"CalendarEntry(type: "_s + calendarEntryTypeText(type) + u", range: "_s + range.start.toString() + u" - "_s
        + range.end.toString() + u", therapist: "_s + (therapist ? QString::number(*therapist) : u"null"_s) + u')';
}
