/*
 * Checks which differences between a patient record and a prescription are reported. The two
 * helpers build a pair that gives no entries; each row changes that pair and lists the entries it
 * expects. The pair then goes through entries, diffCount and hasDiffs, which must agree with one
 * another.
 */
#include <gtest/gtest.h>

#include "app/data/services/prescriptions/prescription_patient_diff.h"

using namespace Qt::StringLiterals;

namespace {

Patient patientMia()
{
    Patient patient;
    patient.firstName = u"Mia"_s;
    patient.lastName = u"Zorn"_s;
    patient.birthDate = DateTime::local(1980, 5, 4);
    patient.street = u"Hauptstr."_s;
    patient.houseNumber = u"3"_s;
    patient.zip = u"10115"_s;
    patient.city = u"Berlin"_s;
    return patient;
}

// Keep in step with patientMia: a value changed in just one of them would add an entry to nearly
// every row.
Prescription sameAsMia()
{
    Prescription prescription;
    prescription.firstName = u"Mia"_s;
    prescription.lastName = u"Zorn"_s;
    prescription.birthDate = DateTime::local(1980, 5, 4);
    prescription.patientStreet = u"Hauptstr."_s;
    prescription.patientHouseNumber = u"3"_s;
    prescription.patientZipCode = u"10115"_s;
    prescription.patientCity = u"Berlin"_s;
    return prescription;
}

} // namespace

TEST(PrescriptionPatientDiff, ComparesTrimmedTextsAndDatesAsTheDayAndSkipsBlankOrSettledFields)
{
    struct Case {
        const char* name;
        // Gets both records by reference, so a row can change either side.
        std::function<void(Patient&, Prescription&)> change;
        std::vector<PatientDiffEntry> want;
    };
    // Blanks count differently on each side. Blank on the prescription gives no entry, while blank
    // on the patient gives one with a dash as the old value. An entry holds key, label, patient's
    // value and prescription's value.
    const std::vector<Case> cases{
        {"identical", [](Patient&, Prescription&) {}, {}},
        {"blank on the prescription", [](Patient&, Prescription& p) { p.patientCity = QString(); }, {}},
        {"spaces only on the prescription", [](Patient&, Prescription& p) { p.firstName = u"   "_s; }, {}},
        {"surrounding spaces", [](Patient&, Prescription& p) { p.lastName = u"  Zorn "_s; }, {}},
        {"letter case differs", [](Patient&, Prescription& p) { p.lastName = u"ZORN"_s; },
         {{u"last_name"_s, u"Nachname"_s, u"Zorn"_s, u"ZORN"_s}}},
        {"empty on the patient", [](Patient& m, Prescription&) { m.houseNumber = QString(); },
         {{u"house_number"_s, u"Hausnummer"_s, u"–"_s, u"3"_s}}},
        {"same day at another time",
         [](Patient&, Prescription& p) { p.birthDate = DateTime::local(1980, 5, 4, 13, 30); }, {}},
        {"another day",
         [](Patient&, Prescription& p) { p.birthDate = DateTime::local(1980, 5, 5); },
         {{u"birth_date"_s, u"Geburtsdatum"_s, u"04.05.1980"_s, u"05.05.1980"_s}}},
        {"settled key", [](Patient&, Prescription& p) {
             p.patientZipCode = u"10117"_s;
             // Names the entry's key, "zip", not the member; 10115 against 10117 would be reported
             // without it.
             p.dismissedPatientDiffKeys = {u"zip"_s};
         }, {}},
        {"several in card order", [](Patient&, Prescription& p) {
             // The city is changed first but expected last, so the order can't come from the
             // changes.
             p.patientCity = u"Potsdam"_s;
             p.firstName = u"Maria"_s;
         },
         {{u"first_name"_s, u"Vorname"_s, u"Mia"_s, u"Maria"_s}, {u"city"_s, u"Ort"_s, u"Berlin"_s, u"Potsdam"_s}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Built anew for each row, so no change carries over.
        Patient patient = patientMia();
        Prescription prescription = sameAsMia();
        c.change(patient, prescription);
        EXPECT_EQ(patient_diff::entries(patient, prescription), c.want);
        EXPECT_EQ(patient_diff::diffCount(patient, prescription), int(c.want.size()));
        EXPECT_EQ(patient_diff::hasDiffs(patient, prescription), !c.want.empty());
    }
}
