/*
 * Checks where the app's encryption key comes from, and that text fields, stored files and the
 * database follow it. KeyConfigGuard puts a configuration entry, or none, in place for the length
 * of a scope. Inside that scope the tests ask DatabaseKeyService for the key and compare the app's
 * results with ciphers built directly from a known key. A usable entry wins over the built-in key;
 * an unusable one falls back to it with a warning that must not show key digits.
 */
#include <optional>

#include <gtest/gtest.h>

#include "app/data/crypto/database_key_service.h"
#include "app/data/crypto/field_crypto.h"
#include "app/data/crypto/file_crypto.h"
#include "app/data/crypto/storage_crypto.h"
#include "platform/log/dev_log.h"
#include "tests/app/crypto/key_config_guard.h"

namespace {

using lumrik::test::KeyConfigGuard;

// Written in upper case, so the lower-case results expected below prove that the entry is
// normalised.
const QString kConfiguredKey = QStringLiteral("FEDCBA9876543210FEDCBA9876543210FEDCBA9876543210FEDCBA9876543210");

TEST(MasterKeyConfig, BuiltInKeyIsAValidLowerCaseKey)
{
    const QString key = DatabaseKeyService::builtInKey();
    EXPECT_TRUE(DatabaseKeyService::isValidKey(key));
    EXPECT_EQ(key, key.toLower());
}

TEST(MasterKeyConfig, ConfigurationEntryOverridesTheBuiltInKeyWhenValid)
{
    struct Case {
        const char* name;
        std::optional<QString> entry;
        QString want;
        bool wantWarning;
    };
    const QString builtIn = DatabaseKeyService::builtInKey();
    const QString almostKey = kConfiguredKey.left(63);
    const Case cases[] = {
        {"no entry", std::nullopt, builtIn, false},
        {"valid entry, upper case", kConfiguredKey, kConfiguredKey.toLower(), false},
        {"valid entry with surrounding blanks", QStringLiteral("  ") + kConfiguredKey + u' ', kConfiguredKey.toLower(),
         false},
        {"63 digits", almostKey, builtIn, true},
        {"not hex", u'x' + kConfiguredKey.mid(1), builtIn, true},
        {"empty", QString(), builtIn, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Capturing starts before the entry is set, so a warning raised at any point from then on
        // is seen.
        DevLogCapture log;
        KeyConfigGuard config(c.entry);

        EXPECT_EQ(DatabaseKeyService::key(), c.want);
        EXPECT_EQ(log.contains(QStringLiteral("encryption/master_key")), c.wantWarning);
        for (const QString& line : log.lines()) {
            // The slice starts at the second digit because the "not hex" case replaces the first
            // one; the slice therefore still occurs in that rejected entry and would reveal it in
            // a log line.
            EXPECT_FALSE(line.contains(kConfiguredKey.mid(1, 16), Qt::CaseInsensitive)) << "key material logged";
            EXPECT_FALSE(line.contains(builtIn.left(16))) << "key material logged";
        }
    }
}

TEST(MasterKeyConfig, FieldsFilesAndDatabaseUseTheConfiguredKey)
{
    const QString builtIn = DatabaseKeyService::builtInKey();
    const QByteArray photo = QByteArrayLiteral("\xff\xd8\xff\xe0 photo bytes");
    {
        KeyConfigGuard config(kConfiguredKey);
        EXPECT_EQ(DatabaseKeyService::pragmaKeyStatement(DatabaseKeyService::key()),
                  QStringLiteral("PRAGMA key = \"x'") + kConfiguredKey.toLower() + QStringLiteral("'\";"));

        const QString value = FieldCrypto::instance()->encrypt(QStringLiteral("Erika"));
        // Comparing ciphertexts works only because encrypting the same text under the same key
        // gives the same result.
        EXPECT_EQ(value, FieldCrypto::fromHex(kConfiguredKey).encrypt(QStringLiteral("Erika")));
        EXPECT_NE(value, FieldCrypto::fromHex(builtIn).encrypt(QStringLiteral("Erika")));

        const QByteArray stored = bytesForUpload(QStringLiteral("signatures"), QStringLiteral("1/sig.png"), photo);
        EXPECT_EQ(FileCrypto::fromHex(kConfiguredKey).decrypt(stored), photo);
        EXPECT_THROW(FileCrypto::fromHex(builtIn).decrypt(stored), FormatError);
    }
    KeyConfigGuard noEntry;
    EXPECT_EQ(FieldCrypto::instance()->encrypt(QStringLiteral("Erika")),
              FieldCrypto::fromHex(builtIn).encrypt(QStringLiteral("Erika")));
    const QByteArray stored = bytesForUpload(QStringLiteral("signatures"), QStringLiteral("1/sig.png"), photo);
    EXPECT_EQ(FileCrypto::fromHex(builtIn).decrypt(stored), photo);
}

} // namespace
