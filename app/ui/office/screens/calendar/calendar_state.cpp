/*
 * Compares two calendar states field by field and prints a short form of one for debug output.
 */
#include "app/ui/office/screens/calendar/calendar_state.h"

#include <algorithm>

namespace {

// Order and length count: the same therapists in another sequence are unequal. The cheap id check
// comes first, so JSON is built only for matching ids.
bool sameTherapists(const QList<Therapist>& a, const QList<Therapist>& b)
{
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const Therapist& left, const Therapist& right) {
        return left.id == right.id && left.toJson() == right.toJson();
    });
}

} // namespace

bool CalendarState::operator==(const CalendarState& other) const
{
    // A field added to the state has to be added here too, or two states differing only in it
    // count as equal. The costly therapist lists come last.
    return selectedViewMode == other.selectedViewMode && selectedDate == other.selectedDate &&
           selectedDateInPicker == other.selectedDateInPicker && dayNotesByDate == other.dayNotesByDate &&
           openingHour == other.openingHour && closingHour == other.closingHour && slotLength == other.slotLength &&
           appointmentDurationMinutes == other.appointmentDurationMinutes && filterText == other.filterText &&
           topBarExpanded == other.topBarExpanded && sameTherapists(therapists, other.therapists) &&
           sameTherapists(selectedTherapists, other.selectedTherapists);
}

QDebug operator<<(QDebug debug, const CalendarState& state)
{
    // Restores the caller's stream settings on return, which nospace() below would otherwise leave
    // changed.
    QDebugStateSaver saver(debug);
    QList<qint64> selected;
    for (const Therapist& therapist : state.selectedTherapists)
        selected << therapist.id.value_or(0);
    debug.nospace() << "CalendarState(mode " << static_cast<int>(state.selectedViewMode) << ", date "
                    << state.selectedDate.toQDateTime() << ", selected " << selected << ", hours "
                    << state.openingHour << "-" << state.closingHour << ", filter " << state.filterText << ")";
    return debug;
}
