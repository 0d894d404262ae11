// One backend row per entity: reading it, writing it (encrypted where the table is) and reading that again
// gives the same fields, and the plain written row is the fixture itself (same keys, order and texts).
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include <QFile>
#include <gtest/gtest.h>

#include "app/data/database/crypto/entity_json_crypto.h"
#include "app/data/entities/patient.h"
#include "app/data/entities/prescription.h"
#include "app/data/entities/prescription_treatment.h"
#include "tests/app/crypto/key_config_guard.h"
#include "tests/support/fixtures.h"

using namespace Qt::StringLiterals;

namespace {

using lumrik::test::KeyConfigGuard;
using lumrik::test::kTestMasterKey;

Row readFixture(const char* name)
{
    return lumrik::test::readFixtureRow(QStringLiteral("entities/") + QLatin1String(name));
}

struct EntityCase {
    const char* fixture;
    // The row as the entity writes it for the backend (encrypted where the table is).
    std::function<Row(const Row&)> readAndWrite;
    // That row made plain again.
    std::function<Row(const Row&)> plain;
    // Keys of the fixture that the entity reads but never writes.
    std::vector<std::string> readOnlyKeys;
};

template <class Entity>
Row writeEncrypted(const Row& row)
{
    return Entity::fromJson(row).toJson();
}

Row decrypted(const QString& table, const Row& row)
{
    Row plain = decryptEntityJson(table, row);
    plain.erase("email_hash");
    return plain;
}

} // namespace

TEST(EntityFixturesTz, ReadWriteReadKeepsEveryField)
{
    const KeyConfigGuard config(kTestMasterKey);
    const EntityCase cases[] = {
        {"patient.json", writeEncrypted<Patient>, [](const Row& r) { return decrypted(u"patient"_s, r); }, {"created_at"}},
        {"prescription.json", writeEncrypted<Prescription>,
         [](const Row& r) { return decrypted(u"prescription"_s, r); }, {}},
        {"prescription_treatment.json", writeEncrypted<PrescriptionTreatment>, [](const Row& r) { return r; }, {}},
    };
    for (const EntityCase& c : cases) {
        SCOPED_TRACE(c.fixture);
        Row fixture = readFixture(c.fixture);

        const Row written = c.readAndWrite(fixture);
        const Row writtenAgain = c.readAndWrite(written);
        EXPECT_EQ(c.plain(writtenAgain).dump(2), c.plain(written).dump(2)) << "read -> write -> read";

        for (const std::string& key : c.readOnlyKeys)
            fixture.erase(key);
        EXPECT_EQ(c.plain(written).dump(2), fixture.dump(2)) << "every field is read and written back";
    }
}

TEST(EntityFixturesTz, PatientPlainRowMatchesTheDecryptedOne)
{
    const KeyConfigGuard config(kTestMasterKey);
    const Patient patient = Patient::fromJson(readFixture("patient.json"));
    const Row plain = patient.toJson(false);
    EXPECT_EQ(decrypted(u"patient"_s, patient.toJson()).dump(), plain.dump());
    EXPECT_EQ(Patient::fromJson(plain).toJson(false).dump(), plain.dump());
}
