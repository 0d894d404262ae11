/*
 * Checks how a prescription and its treatments are read from a Row, written back and copied. Most
 * tests go through fromJson, toJson or both and compare fields or written values one at a time.
 * Tests that look at encrypted columns either read the raw output of toJson or decrypt it through
 * the fixture first. The fixture's key objects live for the whole test body, since toJson and
 * fromJson take no key argument themselves.
 */
#include <concepts>
#include <optional>

#include <gtest/gtest.h>

#include "app/data/crypto/entity_json_crypto.h"
#include "app/data/crypto/field_crypto.h"
#include "app/data/entities/prescription.h"
#include "app/data/entities/prescription_form_type.h"
#include "app/data/entities/prescription_treatment.h"
#include "app/data/entities/row_rules.h"
#include "platform/time/clock.h"
#include "tests/app/crypto/key_config_guard.h"
#include "tests/support/qt_printers.h"

using namespace Qt::StringLiterals;

// Giving either entity an operator== stops this file from compiling, so the tests compare field by
// field.
static_assert(!std::equality_comparable<Prescription>);
static_assert(!std::equality_comparable<PrescriptionTreatment>);

namespace {

using lumrik::test::KeyConfigGuard;
using lumrik::test::kTestMasterKey;

class PrescriptionEntity : public ::testing::Test {
protected:
    // Declared before crypto_, so it is constructed first and destroyed last.
    KeyConfigGuard config_{kTestMasterKey};
    // Built from the same key text as config_, which is what lets it decrypt the values toJson has
    // encrypted.
    FieldCrypto crypto_ = FieldCrypto::fromHex(kTestMasterKey);

    // Writes the prescription and decrypts the result, so encrypted columns such as birth_date can
    // be compared as readable text.
    Row plain(const Prescription& p) const { return decryptEntityJson(u"prescription"_s, p.toJson()); }
};

class PrescriptionEntityTz : public PrescriptionEntity {};

} // namespace

TEST_F(PrescriptionEntity, IdsReadNumericTextsAndOtherTextsAsNull)
{
    // The text "12" is parsed to 12, while "x" holds no number and gives null instead of an error.
    const Prescription p = Prescription::fromJson(Row{{"id", "12"}, {"patient_id", 7}, {"office_id", "x"}});
    EXPECT_EQ(p.id, 12);
    EXPECT_EQ(p.patientId, 7);
    EXPECT_EQ(p.officeId, std::nullopt);

    // Two integer rules live side by side in one entity. For 12.0 the id becomes null, whereas
    // accident_insurer_id accepts 4.0 but throws on the text "4".
    const Prescription q = Prescription::fromJson(Row{{"id", 12.0}, {"accident_insurer_id", 4.0}});
    EXPECT_EQ(q.id, std::nullopt) << "lenient integers do not take 12.0";
    EXPECT_EQ(q.accidentInsurerId, 4) << "numeric integers do";
    EXPECT_THROW(Prescription::fromJson(Row{{"accident_insurer_id", "4"}}), RowReadError);
}

TEST_F(PrescriptionEntity, CreatedAtFallsBackToTheCurrentTime)
{
    // A fixed clock makes "now" repeatable: the expected values in the table and the fallback
    // inside fromJson both read the same instant.
    const FakeClock clock(DateTime::utc(2025, 6, 1, 12).microsecondsSinceEpoch());
    struct Case {
        const char* name;
        Row row;
        DateTime want;
    };
    const Case cases[] = {
        {"missing", Row::object(), DateTime::now(clock)},
        {"null", Row{{"created_at", nullptr}}, DateTime::now(clock)},
        {"unparsable", Row{{"created_at", "gestern"}}, DateTime::now(clock)},
        {"given", Row{{"created_at", "2024-03-01T10:00:00Z"}}, DateTime::utc(2024, 3, 1, 10).toLocal()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Prescription::fromJson(c.row, clock).createdAt, c.want);
    }
}

TEST_F(PrescriptionEntity, DismissedDiffKeysAreTheTextFormsOfAList)
{
    struct Case {
        const char* name;
        Row value;
        QStringList want;
    };
    // List elements of other kinds are turned into text, so 1 becomes "1" and true becomes "true".
    // A value that is no list gives an empty list without an error, and is then written back as an
    // empty list, not in its stored form.
    const Case cases[] = {
        {"mixed list", Row::array({1, "email", true}), {u"1"_s, u"email"_s, u"true"_s}},
        {"text", "email", {}},
        {"map", Row{{"email", true}}, {}},
        {"null", nullptr, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Prescription p = Prescription::fromJson(Row{{"dismissed_patient_diff_keys", c.value}});
        EXPECT_EQ(p.dismissedPatientDiffKeys, c.want);
        EXPECT_EQ(plain(p)["dismissed_patient_diff_keys"], wr::asIs(c.want));
    }
    EXPECT_TRUE(Prescription::fromJson(Row::object()).dismissedPatientDiffKeys.isEmpty());
}

TEST_F(PrescriptionEntity, ImportedIsOnlyJsonTrue)
{
    // The flag is a test for JSON true, so the text "true" and the integer 1 read as false without
    // throwing.
    EXPECT_TRUE(Prescription::fromJson(Row{{"imported", true}}).imported);
    EXPECT_FALSE(Prescription::fromJson(Row{{"imported", "true"}}).imported);
    EXPECT_FALSE(Prescription::fromJson(Row{{"imported", 1}}).imported);
    EXPECT_THROW(Prescription::fromJson(Row{{"urgent", "true"}}), RowReadError) << "other flags are strict";
}

TEST_F(PrescriptionEntityTz, DatesAndTimestampsAreWrittenByTheirRules)
{
    Prescription p;
    p.createdAt = DateTime::utc(2024, 3, 1, 8, 15).toLocal();
    p.date = DateTime::local(2024, 2, 28, 9);
    p.issueDate = DateTime::local(2024, 2, 28);
    p.birthDate = DateTime::local(1980, 5, 7);
    p.accidentDate = DateTime::local(2024, 1, 15);
    p.treatmentAbortedAt = DateTime::utc(2024, 4, 1, 7, 0, 0, 5);

    // The raw output is kept because it serves twice: to see which columns are encrypted, and as
    // input for reading back below.
    const Row encrypted = p.toJson();
    EXPECT_TRUE(FieldCrypto::isEncrypted(encrypted["birth_date"]));
    EXPECT_TRUE(FieldCrypto::isEncrypted(encrypted["accident_date"]));
    EXPECT_EQ(encrypted["issue_date"], "2024-02-28T00:00:00.000") << "not encrypted";

    const Row row = plain(p);
    EXPECT_EQ(row["created_at"], "2024-03-01T08:15:00.000Z");
    // The written UTC time of 09:00 local depends on the machine's zone, so the expected text is
    // computed. One hour ahead of UTC it would be 08:00.
    EXPECT_EQ(row["date"], rowValue(DateTime::local(2024, 2, 28, 9).toUtc().toIso8601String()));
    // Birth and accident dates carry neither time nor zone, so no conversion can move them to a
    // neighbouring day.
    EXPECT_EQ(row["birth_date"], "1980-05-07");
    EXPECT_EQ(row["accident_date"], "2024-01-15");
    EXPECT_EQ(row["treatment_aborted_at"], "2024-04-01T07:00:00.005Z");
    EXPECT_EQ(row["id"], nullptr);

    // The encrypted row goes in as it is, because fromJson does the decryption itself.
    const Prescription back = Prescription::fromJson(encrypted);
    EXPECT_EQ(back.birthDate, DateTime::local(1980, 5, 7));
    EXPECT_EQ(back.issueDate, DateTime::local(2024, 2, 28));
}

TEST_F(PrescriptionEntity, EncryptedColumnsOnly)
{
    Prescription p;
    p.firstName = u"Erika"_s;
    p.diagnosis = u"Gonarthrose"_s;
    p.officeName = u"Praxis am Markt"_s;
    p.formType = u"statutory"_s;
    const Row encrypted = p.toJson();
    EXPECT_EQ(crypto_.decrypt(rowString(encrypted["first_name"])), u"Erika"_s);
    EXPECT_EQ(crypto_.decrypt(rowString(encrypted["diagnosis"])), u"Gonarthrose"_s);
    EXPECT_EQ(encrypted["office_name"], "Praxis am Markt");
    EXPECT_EQ(encrypted["form_type"], "statutory");
    // The key has to be absent altogether; a null under it would fail this check.
    EXPECT_FALSE(encrypted.contains("email_hash"));
}

TEST_F(PrescriptionEntity, StoredFormTypeTextsSurviveReadAndWrite)
{
    struct Case {
        const char* stored;
        std::optional<PrescriptionFormType> type;
    };
    // The mapping to a type ignores case and outer blanks but needs the underscore, so "
    // Statutory_Blanko " maps and "statutoryBlanko" does not. The entity keeps the stored text,
    // blanks included, so values without a known type are not lost on writing.
    const Case cases[] = {
        {"statutory", PrescriptionFormType::statutory},
        {" Statutory_Blanko ", PrescriptionFormType::statutoryBlanko},
        {"private", PrescriptionFormType::private_},
        {"statutoryBlanko", std::nullopt},
        {"kasse_alt", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        const Prescription p = Prescription::fromJson(Row{{"form_type", c.stored}, {"therapy_type", "ergo_neu"}});
        EXPECT_EQ(p.formType, QString::fromUtf8(c.stored));
        EXPECT_EQ(prescriptionFormTypeFromDbValue(p.formType), c.type);
        const Row written = p.toJson();
        EXPECT_EQ(written["form_type"], c.stored);
        EXPECT_EQ(written["therapy_type"], "ergo_neu");
    }
}

TEST_F(PrescriptionEntity, CopyWithClearsWorkflowFieldsButKeepsFlags)
{
    Prescription p;
    p.treatmentAbortedAt = DateTime::utc(2024, 4, 1);
    p.abortReason = u"umgezogen"_s;
    p.isFollowUp = true;
    p.dismissedPatientDiffKeys = {u"email"_s};
    p.patientId = 4;

    // In copyWith, nullopt means "leave as it is" and clear means "set to null". That is why
    // isFollowUp stays true here while the two abort fields are emptied.
    const Prescription reverted = p.copyWith({.isFollowUp = std::nullopt, .treatmentAbortedAt = clear, .abortReason = clear});
    EXPECT_EQ(reverted.treatmentAbortedAt, std::nullopt);
    EXPECT_EQ(reverted.abortReason, std::nullopt);
    EXPECT_TRUE(reverted.isFollowUp);
    EXPECT_EQ(reverted.dismissedPatientDiffKeys, QStringList{u"email"_s});
    EXPECT_EQ(reverted.patientId, 4);
    EXPECT_TRUE(p.treatmentAbortedAt) << "the original is unchanged";

    // An empty list is a value and replaces the old keys, unlike a field left out, which keeps its
    // content.
    const Prescription collected = p.copyWith({.dismissedPatientDiffKeys = QStringList{},
                                               .coPaymentCollectedCents = 1000,
                                               .coPaymentCollectedAt = DateTime::utc(2024, 5, 1)});
    EXPECT_TRUE(collected.dismissedPatientDiffKeys.isEmpty());
    EXPECT_EQ(collected.coPaymentCollectedCents, 1000);
    EXPECT_EQ(collected.coPaymentCollectedAt, DateTime::utc(2024, 5, 1));
    EXPECT_EQ(collected.treatmentAbortedAt, p.treatmentAbortedAt);
}

TEST(PrescriptionDerived, IsOrphan)
{
    struct Case {
        std::optional<QString> type;
        bool want;
    };
    // Case and outer blanks are ignored, but the whole word must match, so "orphans" is no orphan.
    const Case cases[] = {
        {u" Orphan "_s, true}, {u"orphan"_s, true}, {u"orphans"_s, false}, {u""_s, false}, {std::nullopt, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type.value_or(u"<none>"_s).toStdString());
        Prescription p;
        p.type = c.type;
        EXPECT_EQ(p.isOrphan(), c.want);
    }
}

TEST(PrescriptionTreatmentEntity, CountAndRequiredKeys)
{
    // Holds exactly the required keys; count is left out, which reads as 1.
    const Row base = {{"created_at", "2024-03-01T08:15:00Z"}, {"office_id", 1}, {"prescription_id", 2}, {"treatment_id", 3}};
    EXPECT_EQ(PrescriptionTreatment::fromJson(base).count, 1);
    Row two = base;
    two["count"] = 2.0;
    EXPECT_EQ(PrescriptionTreatment::fromJson(two).count, 2);
    two["count"] = "2";
    EXPECT_THROW(PrescriptionTreatment::fromJson(two), RowReadError);

    for (const char* key : {"created_at", "office_id", "prescription_id", "treatment_id"}) {
        SCOPED_TRACE(key);
        // Each round erases from a fresh copy, so just one key is missing at a time and the throw
        // can be put down to it.
        Row row = base;
        row.erase(key);
        EXPECT_THROW(PrescriptionTreatment::fromJson(row), RowReadError);
    }
}

TEST(PrescriptionTreatmentEntityTz, CreatedAtKeepsItsZone)
{
    const Row base = {{"office_id", 1}, {"prescription_id", 2}, {"treatment_id", 3}};
    struct Case {
        const char* read;
        const char* written;
    };
    // A time with Z or an offset is written in UTC, so 08:15+01:00 becomes 07:15Z. A time without
    // a zone stays local and is written without a suffix.
    const Case cases[] = {
        {"2024-03-01T08:15:00Z", "2024-03-01T08:15:00.000Z"},
        {"2024-03-01T08:15:00+01:00", "2024-03-01T07:15:00.000Z"},
        {"2024-03-01T08:15:00", "2024-03-01T08:15:00.000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.read);
        Row row = base;
        row["created_at"] = c.read;
        const Row written = PrescriptionTreatment::fromJson(row).toJson();
        EXPECT_EQ(written["created_at"], c.written);
        EXPECT_EQ(written["id"], nullptr);
    }
}
