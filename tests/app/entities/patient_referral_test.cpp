/*
 * Checks that a referral row is read strictly and written with a fixed set of keys. Both tests go
 * through fromJson under a test master key; the write test also decrypts what toJson returns
 * before it looks at the keys.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/data/crypto/entity_json_crypto.h"
#include "app/data/entities/patient_referral.h"
#include "app/data/entities/row_rules.h"
#include "tests/app/crypto/key_config_guard.h"
#include "tests/support/qt_printers.h"

using namespace Qt::StringLiterals;

namespace {

using lumrik::test::KeyConfigGuard;
using lumrik::test::kTestMasterKey;

} // namespace

TEST(PatientReferralEntity, WritesNoCreationTime)
{
    const KeyConfigGuard config(kTestMasterKey);
    const PatientReferral r = PatientReferral::fromJson(
        Row{{"office_id", 12}, {"patient_id", 4711}, {"created_at", "2024-05-02T10:00:00Z"}});
    EXPECT_EQ(r.name, u""_s);
    EXPECT_FALSE(r.contacted);
    EXPECT_TRUE(r.createdAt.has_value());
    std::vector<std::string> keys;
    // The creation time was read from the row but must not be written back. Comparing the keys as
    // a vector also fixes their order.
    const Row written = decryptEntityJson(u"patient_referral"_s, r.toJson());
    for (const auto& item : written.items())
        keys.push_back(item.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"id", "office_id", "patient_id", "name", "phone", "email", "contacted",
                                              "deleted"}));
}

TEST(PatientReferralEntity, StrictRulesFail)
{
    const KeyConfigGuard config(kTestMasterKey);
    // One broken rule per row: no practice, no patient, a number given as text, a name that is a
    // number, a flag that is text.
    const Row failing[] = {
        Row{{"patient_id", 4711}},
        Row{{"office_id", 12}},
        Row{{"office_id", "12"}, {"patient_id", 4711}},
        Row{{"office_id", 12}, {"patient_id", 4711}, {"name", 5}},
        Row{{"office_id", 12}, {"patient_id", 4711}, {"contacted", "ja"}},
    };
    for (const Row& row : failing) {
        SCOPED_TRACE(row.dump());
        EXPECT_THROW(PatientReferral::fromJson(row), RowReadError);
    }
}
