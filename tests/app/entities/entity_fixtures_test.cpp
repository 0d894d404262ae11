// One backend row per entity of the patient and prescription records.
#include <gtest/gtest.h>

#include "app/data/entities/patient.h"
#include "app/data/entities/prescription.h"
#include "app/data/entities/prescription_treatment.h"
#include "tests/app/crypto/key_config_guard.h"
#include "tests/app/entities/entity_fixture_cases.h"

using namespace Qt::StringLiterals;
using namespace lumrik::test;

TEST(EntityFixturesTz, ReadWriteReadKeepsEveryField)
{
    const KeyConfigGuard config(kTestMasterKey);
    // Patient and prescription rows are written encrypted and need their table name to be made
    // plain again; prescription_treatment rows are plain already.
    const EntityCase cases[] = {
        {"patient.json", writeEncrypted<Patient>, [](const Row& r) { return decrypted(u"patient"_s, r); }, {"created_at"}},
        {"prescription.json", writeEncrypted<Prescription>,
         [](const Row& r) { return decrypted(u"prescription"_s, r); }, {}},
        {"prescription_treatment.json", writeEncrypted<PrescriptionTreatment>, unchanged, {}},
    };
    checkFixtureRoundTrips(cases);
}

TEST(EntityFixturesTz, PatientPlainRowMatchesTheDecryptedOne)
{
    const KeyConfigGuard config(kTestMasterKey);
    const Patient patient = Patient::fromJson(readEntityFixture("patient.json"));
    const Row plain = patient.toJson(false);
    // toJson() encrypts and toJson(false) doesn't. Because decrypted() also removes email_hash,
    // the plain row must not contain that key.
    EXPECT_EQ(decrypted(u"patient"_s, patient.toJson()).dump(), plain.dump());
    // A plain row can be read as well as an encrypted one, and writing it plain again changes
    // nothing.
    EXPECT_EQ(Patient::fromJson(plain).toJson(false).dump(), plain.dump());
}
