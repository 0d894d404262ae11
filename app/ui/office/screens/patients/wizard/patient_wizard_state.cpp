/*
 * Compares wizard states and prints them for debugging. Equality goes field by field, with
 * treatments and therapists compared by id alone; the state's comparison relies on that of its
 * prescriptions. A field added to either struct has to be added to its operator too, or values
 * that differ only there count as equal.
 */
#include "app/ui/office/screens/patients/wizard/patient_wizard_state.h"

using namespace Qt::StringLiterals;

namespace {

// Order counts: ids 1, 2 and 2, 1 are different. Other fields do not, so an entry renamed under
// the same id still compares equal. Two empty lists are equal.
template<class T>
bool sameIds(const QList<T>& a, const QList<T>& b)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        if (a[i].id != b[i].id)
            return false;
    }
    return true;
}

} // namespace

QString patientWizardStepName(PatientWizardStep step)
{
    switch (step) {
    case PatientWizardStep::name: return u"name"_s;
    case PatientWizardStep::contact: return u"contact"_s;
    case PatientWizardStep::noActivePrescription: return u"noActivePrescription"_s;
    case PatientWizardStep::prescriptionForm: return u"prescriptionForm"_s;
    case PatientWizardStep::prescriptions: return u"prescriptions"_s;
    case PatientWizardStep::treatments: return u"treatments"_s;
    case PatientWizardStep::therapists: return u"therapists"_s;
    case PatientWizardStep::availability: return u"availability"_s;
    }
    // Reached only by a value outside the enumerators, which gets an empty name.
    return {};
}

bool PatientWizardPrescription::operator==(const PatientWizardPrescription& other) const
{
    return key == other.key && existingId == other.existingId && therapyType == other.therapyType
           && appointmentCount == other.appointmentCount && formType == other.formType
           && sameIds(treatments, other.treatments) && sameIds(therapists, other.therapists);
}

bool PatientWizardState::operator==(const PatientWizardState& other) const
{
    return step == other.step && steps == other.steps && saving == other.saving
           && withoutPrescription == other.withoutPrescription && insuranceType == other.insuranceType
           && insuranceTypes == other.insuranceTypes && gkvEnabled == other.gkvEnabled
           && therapyTypes == other.therapyTypes && prescriptions == other.prescriptions
           && treatmentSearch == other.treatmentSearch && sameIds(allTreatments, other.allTreatments)
           && sameIds(allTherapists, other.allTherapists);
}

QDebug operator<<(QDebug debug, const PatientWizardState& state)
{
    // Gives the caller's stream its spacing back on return, as nospace() below changes it.
    QDebugStateSaver saver(debug);
    QStringList steps;
    for (PatientWizardStep step : state.steps)
        steps << patientWizardStepName(step);
    // Prescriptions, treatments and therapists appear as counts only, while steps are listed by
    // name, as in "name, contact".
    debug.nospace() << "PatientWizardState{step: " << patientWizardStepName(state.step) << ", steps: [" << steps.join(u", "_s)
                    << "], saving: " << state.saving << ", withoutPrescription: " << state.withoutPrescription
                    << ", prescriptions: " << state.prescriptions.size() << ", treatments: " << state.allTreatments.size()
                    << ", therapists: " << state.allTherapists.size() << ", treatmentSearch: " << state.treatmentSearch
                    << "}";
    return debug;
}
