/*
 * Compares the patient data copied onto a prescription with the patient's record. Both sides are
 * first reduced to trimmed display strings, one ComparedField per key, and entries then drops the
 * dismissed, blank and equal ones. hasDiffs and diffCount run the same comparison afresh, so they
 * agree with the list for the same arguments.
 */
#include "app/data/services/prescriptions/prescription_patient_diff.h"

#include <optional>

#include "app/data/entities/column_labels.h"
#include "app/utils/date_time_formatting.h"

using namespace Qt::StringLiterals;

namespace {

QString diffText(const std::optional<QString>& value)
{
    return value.value_or(QString()).trimmed();
}

QString diffDate(const std::optional<DateTime>& value)
{
    // An absent date becomes an empty string, which entries treats like a blank text.
    return value ? DateTimeFormatting::formattedDate(*value) : QString();
}

struct ComparedField {
    QString key;
    QString label;
    QString patientValue;
    QString prescriptionValue;
};

// Labelled as the patient's own fields: the comparison names what would change on the patient.
QString patientLabel(const QString& key)
{
    return column_labels::columnLabel(u"patient"_s, key).value_or(key);
}

std::vector<ComparedField> comparedFields(const Patient& patient, const Prescription& prescription)
{
    // Keys and order repeat those in comparedKeys, so a field added or moved here must be changed
    // there too. Labels start empty and are filled by the loop below.
    std::vector<ComparedField> fields{
        {u"first_name"_s, {}, patient.firstName.trimmed(), diffText(prescription.firstName)},
        {u"last_name"_s, {}, patient.lastName.trimmed(), diffText(prescription.lastName)},
        {u"birth_date"_s, {}, diffDate(patient.birthDate), diffDate(prescription.birthDate)},
        {u"street"_s, {}, diffText(patient.street), diffText(prescription.patientStreet)},
        {u"house_number"_s, {}, diffText(patient.houseNumber), diffText(prescription.patientHouseNumber)},
        {u"zip"_s, {}, diffText(patient.zip), diffText(prescription.patientZipCode)},
        {u"city"_s, {}, diffText(patient.city), diffText(prescription.patientCity)},
    };
    for (ComparedField& field : fields)
        field.label = patientLabel(field.key);
    return fields;
}

} // namespace

namespace patient_diff {

const QStringList& comparedKeys()
{
    static const QStringList keys{u"first_name"_s, u"last_name"_s, u"birth_date"_s, u"street"_s,
                                  u"house_number"_s, u"zip"_s, u"city"_s};
    return keys;
}

std::vector<PatientDiffEntry> entries(const Patient& patient, const Prescription& prescription)
{
    std::vector<PatientDiffEntry> diffs;
    for (const ComparedField& field : comparedFields(patient, prescription)) {
        if (prescription.dismissedPatientDiffKeys.contains(field.key))
            continue;
        // The comparison is exact after trimming: " Bonn" equals "Bonn", but "bonn" is reported as
        // a difference.
        if (field.prescriptionValue.isEmpty() || field.prescriptionValue == field.patientValue)
            continue;
        // The dash is put in only after the comparison, so it never takes part in it.
        diffs.push_back({field.key, field.label, field.patientValue.isEmpty() ? u"–"_s : field.patientValue,
                         field.prescriptionValue});
    }
    return diffs;
}

bool hasDiffs(const Patient& patient, const Prescription& prescription)
{
    return !entries(patient, prescription).empty();
}

int diffCount(const Patient& patient, const Prescription& prescription)
{
    return int(entries(patient, prescription).size());
}

} // namespace patient_diff
