// One backend row per entity of the communication, invoice, statutory billing, complaint, media,
// signature and anamnesis records.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/data/entities/anamnesis_form.h"
#include "app/data/entities/bank_transaction.h"
#include "app/data/entities/complaint.h"
#include "app/data/entities/email_template.h"
#include "app/data/entities/gkv_billing_run.h"
#include "app/data/entities/gkv_tariff.h"
#include "app/data/entities/health_insurer.h"
#include "app/data/entities/heilpraktiker_service_block.h"
#include "app/data/entities/heilpraktiker_service_block_item.h"
#include "app/data/entities/invoice.h"
#include "app/data/entities/invoice_item.h"
#include "app/data/entities/letter_dispatch.h"
#include "app/data/entities/office_document.h"
#include "app/data/entities/patient_image.h"
#include "app/data/entities/patient_referral.h"
#include "app/data/entities/patient_signature.h"
#include "app/data/entities/sent_email.h"
#include "tests/app/crypto/key_config_guard.h"
#include "tests/app/entities/entity_fixture_cases.h"

using namespace Qt::StringLiterals;
using namespace lumrik::test;

TEST(EntityFixturesIIITz, ReadWriteReadKeepsEveryField)
{
    // Declared first, since the guard has to be in force for each write and each decryption that
    // checkFixtureRoundTrips performs.
    const KeyConfigGuard config(kTestMasterKey);
    // The outer lambda receives the table name by reference, the inner one copies it. That copy is
    // what keeps the stored function valid once the temporary string is gone.
    const auto plainOf = [](const QString& table) { return [table](const Row& r) { return decrypted(table, r); }; };
    // The name given to plainOf is the table's, which can differ from the fixture's:
    // complaint.json belongs to pain_areas and patient_image.json to patient_images. Entities
    // listed with unchanged must write every column as plain text, or the comparison with the
    // fixture fails. Of all these entities only the referral has a column, created_at, that is
    // read but not written back.
    const EntityCase cases[] = {
        {"email_template.json", writeEncrypted<EmailTemplate>, unchanged, {}},
        {"sent_email.json", writeEncrypted<SentEmail>, plainOf(u"sent_email"_s), {}},
        {"letter_dispatch.json", writeEncrypted<LetterDispatch>, plainOf(u"letter_dispatch"_s), {}},
        {"office_document.json", writeEncrypted<OfficeDocument>, unchanged, {}},
        {"invoice.json", writeEncrypted<Invoice>, plainOf(u"invoice"_s), {}},
        {"invoice_item.json", writeEncrypted<InvoiceItem>, plainOf(u"invoice_item"_s), {}},
        {"bank_transaction.json", writeEncrypted<BankTransaction>, unchanged, {}},
        {"gkv_billing_run.json", writeEncrypted<GkvBillingRun>, unchanged, {}},
        {"gkv_tariff.json", writeEncrypted<GkvTariff>, unchanged, {}},
        {"health_insurer.json", writeEncrypted<HealthInsurer>, unchanged, {}},
        {"heilpraktiker_service_block.json", writeEncrypted<HeilpraktikerServiceBlock>, unchanged, {}},
        {"heilpraktiker_service_block_item.json", writeEncrypted<HeilpraktikerServiceBlockItem>, unchanged, {}},
        {"complaint.json", writeEncrypted<Complaint>, plainOf(u"pain_areas"_s), {}},
        {"patient_referral.json", writeEncrypted<PatientReferral>, plainOf(u"patient_referral"_s), {"created_at"}},
        {"patient_image.json", writeEncrypted<PatientImage>, plainOf(u"patient_images"_s), {}},
        {"patient_signature.json", writeEncrypted<PatientSignature>, plainOf(u"patient_signature"_s), {}},
        {"anamnesis_form.json", writeEncrypted<AnamnesisForm>, unchanged, {}},
    };
    checkFixtureRoundTrips(cases);
}

// The round trip compares rows after decryption, so it can't show by itself that a column left the
// entity encrypted. This test looks at the written rows as they are, before any decryption.
TEST(EntityFixturesIIITz, EncryptedTablesLeaveTheirSensitiveColumnsEncrypted)
{
    const KeyConfigGuard config(kTestMasterKey);
    struct Case {
        const char* fixture;
        // Filled while the array is being built, so the key configuration must already be in force
        // at that point, not just in the loop.
        Row written;
        std::vector<const char*> encryptedKeys;
    };
    // Lists the columns to look at for each entity. The fixture has to hold a value in every one
    // of them, because a column written as null fails the string check below.
    const Case cases[] = {
        {"sent_email.json",
         writeEncrypted<SentEmail>(readEntityFixture("sent_email.json")),
         {"recipient_email", "subject", "body", "metadata"}},
        {"letter_dispatch.json", writeEncrypted<LetterDispatch>(readEntityFixture("letter_dispatch.json")),
         {"recipient_name"}},
        {"invoice.json", writeEncrypted<Invoice>(readEntityFixture("invoice.json")), {"notes"}},
        {"invoice_item.json", writeEncrypted<InvoiceItem>(readEntityFixture("invoice_item.json")), {"description"}},
        {"complaint.json",
         writeEncrypted<Complaint>(readEntityFixture("complaint.json")),
         {"description", "pain_character", "data"}},
        {"patient_referral.json",
         writeEncrypted<PatientReferral>(readEntityFixture("patient_referral.json")),
         {"name", "phone", "email"}},
        {"patient_image.json",
         writeEncrypted<PatientImage>(readEntityFixture("patient_image.json")),
         {"title", "note"}},
        {"patient_signature.json",
         writeEncrypted<PatientSignature>(readEntityFixture("patient_signature.json")),
         {"proposed_data"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fixture);
        for (const char* key : c.encryptedKeys) {
            // Adds the column to the trace, so a failure names both the fixture and the key.
            SCOPED_TRACE(key);
            // Checked first because get<std::string>() throws on any other JSON type. A failure
            // here ends the whole test, leaving the remaining columns and fixtures unchecked.
            ASSERT_TRUE(c.written.at(key).is_string());
            // Looks at the prefix alone. That the text behind it decrypts to the original value is
            // covered by the round trip above.
            EXPECT_TRUE(c.written.at(key).get<std::string>().starts_with("enc1:"));
        }
    }
}
