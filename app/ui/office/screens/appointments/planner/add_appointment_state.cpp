#include "app/ui/office/screens/appointments/planner/add_appointment_state.h"

namespace {

template<class T, class Same>
bool sameOptional(const std::optional<T>& a, const std::optional<T>& b, Same same)
{
    return a.has_value() == b.has_value() && (!a || same(*a, *b));
}

} // namespace

std::optional<qint64> AddAppointmentState::activePrescriptionId() const
{
    return selectedPrescription ? selectedPrescription->prescription.id : std::nullopt;
}

bool AddAppointmentState::operator==(const AddAppointmentState& other) const
{
    const auto samePatient = [](const Patient& a, const Patient& b) { return a.toJson(false) == b.toJson(false); };
    const auto sameTherapist = [](const Therapist& a, const Therapist& b) { return a.toJson() == b.toJson(); };
    return loading == other.loading && sameOptional(selectedPatient, other.selectedPatient, samePatient)
           && sameTherapists(therapists, other.therapists)
           && sameOptional(selectedTherapist, other.selectedTherapist, sameTherapist)
           && sameTherapists(selectedTherapists, other.selectedTherapists) && selectedFrequency == other.selectedFrequency
           && selectedAmount == other.selectedAmount && selectedDuration == other.selectedDuration
           && availableSlots == other.availableSlots && confirmedSlots == other.confirmedSlots
           && suggestions == other.suggestions && pairedSuggestions == other.pairedSuggestions
           && slotLength == other.slotLength && showWeeks == other.showWeeks
           && availabilityCommited == other.availabilityCommited && openingHour == other.openingHour
           && closingHour == other.closingHour && sameTreatments(treatments, other.treatments)
           && sameTreatments(selectedTreatments, other.selectedTreatments)
           && sameOptional(selectedPrescription, other.selectedPrescription, samePrescription) && plans == other.plans
           && activePlanIndex == other.activePlanIndex && pairAppointments == other.pairAppointments
           && planOrder == other.planOrder;
}

QDebug operator<<(QDebug debug, const AddAppointmentState& state)
{
    QDebugStateSaver saver(debug);
    debug.nospace() << "AddAppointmentState{patient: "
                    << (state.selectedPatient ? state.selectedPatient->id.value_or(0) : 0)
                    << ", therapists: " << state.selectedTherapists.size() << ", plans: " << state.plans.size()
                    << ", active: " << state.activePlanIndex << ", suggestions: " << state.suggestions.size()
                    << ", confirmed: " << state.confirmedSlots.size() << ", weeks: " << state.showWeeks
                    << ", hours: " << state.openingHour << '-' << state.closingHour << ", loading: " << state.loading << '}';
    return debug;
}
