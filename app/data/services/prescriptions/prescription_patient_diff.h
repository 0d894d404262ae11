#pragma once

// Where the patient's data printed on a prescription differs from the patient's record: name, birth date
// and address, field by field. A field the prescription leaves blank never differs (there is nothing to
// take over), and a field already settled for this prescription (taken over or rejected) stays quiet
// whatever the values become. Dates compare as "dd.MM.yyyy", so the time of day never matters.

#include <vector>

#include <QString>

#include "app/data/entities/patient.h"
#include "app/data/entities/prescription.h"

struct PatientDiffEntry {
    // "first_name", "last_name", "birth_date", "street", "house_number", "zip", "city".
    QString key;
    QString label;
    // Trimmed; "–" when the record's field is empty.
    QString patientValue;
    QString prescriptionValue;
    bool operator==(const PatientDiffEntry&) const = default;
};

namespace patient_diff {

// The seven compared keys in card order.
const QStringList& comparedKeys();
// The differing fields in card order.
std::vector<PatientDiffEntry> entries(const Patient& patient, const Prescription& prescription);
bool hasDiffs(const Patient& patient, const Prescription& prescription);
int diffCount(const Patient& patient, const Prescription& prescription);

} // namespace patient_diff
