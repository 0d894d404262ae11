/*
 * Checks which texts count as a database key, how a key is written into the statements that set or
 * change it, and how a key left in the device's secure store is read and removed. The tests work
 * on an in-memory store that can be told to fail, and on a captured log. Reading and removing do
 * not throw on a store failure; they write one log line, and a failed read answers none.
 */
#include <memory>
#include <optional>

#include <gtest/gtest.h>

#include <QCoro/QCoroTask>

#include "app/data/crypto/database_key_service.h"
#include "platform/log/dev_log.h"
#include "platform/secure/secure_store.h"

namespace {

// Sixteen hex digits four times over, in upper case so that toLower gives a different text.
const QString kHex64 = QStringLiteral("ABCDEF0123456789ABCDEF0123456789ABCDEF0123456789ABCDEF0123456789");

TEST(DatabaseKeyService, IsValidKeyAcceptsExactly64HexDigits)
{
    struct Case {
        const char* name;
        QString text;
        bool want;
    };
    // Apart from the 63, 65 and empty cases, the rejected texts keep the length of 64, so only the
    // odd character can be the reason. The sign and the full-width digit are there because number
    // parsing may accept a leading plus, and Unicode counts U+FF10 as a digit.
    const Case cases[] = {
        {"64 upper-case digits", kHex64, true},
        {"64 lower-case digits", kHex64.toLower(), true},
        {"63 digits", kHex64.left(63), false},
        {"65 digits", kHex64 + u'0', false},
        {"one g", QStringLiteral("g") + kHex64.mid(1), false},
        {"blank inside", kHex64.left(32) + u' ' + kHex64.mid(33), false},
        {"sign", u'+' + kHex64.mid(1), false},
        {"full-width digit", QString(QChar(0xFF10)) + kHex64.mid(1), false},
        {"empty", QString(), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(DatabaseKeyService::isValidKey(c.text), c.want);
    }
}

TEST(DatabaseKeyService, StatementsGiveTheKeyAsHexBlob)
{
    // The digits stand inside x'...' within double quotes, the form in which SQLCipher takes 64
    // hex digits directly as the 32 key bytes instead of deriving a key from a passphrase.
    EXPECT_EQ(DatabaseKeyService::pragmaKeyStatement(kHex64),
              QStringLiteral("PRAGMA key = \"x'") + kHex64 + QStringLiteral("'\";"));
    EXPECT_EQ(DatabaseKeyService::pragmaRekeyStatement(kHex64),
              QStringLiteral("PRAGMA rekey = \"x'") + kHex64 + QStringLiteral("'\";"));
}

TEST(DatabaseKeyService, LegacyDeviceKeyCountsOnlyWhenValid)
{
    struct Case {
        const char* name;
        std::optional<QString> stored;
        std::optional<QString> failRead;
        std::optional<QString> want;
        QString wantLog;
    };
    // An entry that is not a key is treated like no entry and is not logged. In the last case a
    // valid key is stored, so the empty answer comes from the failed read alone.
    const Case cases[] = {
        {"valid key", kHex64, std::nullopt, kHex64, {}},
        {"no entry", std::nullopt, std::nullopt, std::nullopt, {}},
        {"entry is not a key", QStringLiteral("geheim"), std::nullopt, std::nullopt, {}},
        {"63 digits", kHex64.left(63), std::nullopt, std::nullopt, {}},
        {"read fails", kHex64, QStringLiteral("Schluesselbund gesperrt"), std::nullopt,
         QStringLiteral("⚠️ Alter Schluessel nicht lesbar: Schluesselbund gesperrt")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto store = std::make_shared<InMemorySecureStore>();
        if (c.stored)
            store->entries[QStringLiteral("local_database_key")] = *c.stored;
        store->failReadsWith = c.failRead;
        DatabaseKeyService service(store);
        DevLogCapture log;

        EXPECT_EQ(QCoro::waitFor(service.legacyDeviceKey()), c.want);
        EXPECT_EQ(log.lines(), c.wantLog.isEmpty() ? QStringList() : QStringList{c.wantLog});
    }
}

TEST(DatabaseKeyService, ForgetLegacyDeviceKeyRemovesTheEntryAndOnlyLogsFailures)
{
    auto store = std::make_shared<InMemorySecureStore>();
    store->entries[QStringLiteral("local_database_key")] = kHex64;
    store->entries[QStringLiteral("other")] = QStringLiteral("bleibt");
    DatabaseKeyService service(store);

    store->failRemovesWith = QStringLiteral("Zugriff verweigert");
    {
        // The block ends this capture before the second one starts, so the failure line cannot
        // appear in the check for an empty log at the end.
        DevLogCapture log;
        EXPECT_NO_THROW(QCoro::waitFor(service.forgetLegacyDeviceKey()));
        EXPECT_EQ(log.lines(),
                  QStringList{QStringLiteral("⚠️ Alter Schluessel konnte nicht geloescht werden: Zugriff verweigert")});
        EXPECT_EQ(store->entries.count(QStringLiteral("local_database_key")), 1u) << "kept for the next start";
    }

    store->failRemovesWith.reset();
    DevLogCapture log;
    QCoro::waitFor(service.forgetLegacyDeviceKey());
    EXPECT_EQ(store->entries.count(QStringLiteral("local_database_key")), 0u);
    // Only the entry of the key service is removed; others in the same store stay.
    EXPECT_EQ(store->entries.count(QStringLiteral("other")), 1u);
    EXPECT_EQ(QCoro::waitFor(service.legacyDeviceKey()), std::nullopt);
    QCoro::waitFor(service.forgetLegacyDeviceKey()); // nothing left to remove: not an error
    EXPECT_TRUE(log.lines().isEmpty());
}

} // namespace
