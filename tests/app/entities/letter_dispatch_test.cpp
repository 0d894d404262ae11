/*
 * Checks reading letter dispatches, where one mandatory office id is enough and other absent
 * fields take defaults, but present values must have the right type. Creation times are also
 * followed through to the written row, which states them in UTC. Each test holds a key
 * configuration until it ends, and reads its rows independently of the others.
 */
#include <gtest/gtest.h>

#include "app/data/crypto/entity_json_crypto.h"
#include "app/data/entities/letter_dispatch.h"
#include "app/data/entities/row_rules.h"
#include "tests/app/crypto/key_config_guard.h"
#include "tests/support/qt_printers.h"

using namespace Qt::StringLiterals;

namespace {

using lumrik::test::KeyConfigGuard;
using lumrik::test::kTestMasterKey;

} // namespace

// Without a creation time the entity takes a fixed instant, the start of the epoch, and not the
// current time, so no clock is needed here.
TEST(LetterDispatchEntityTz, MissingCreatedAtIsTheStartOfTheEpoch)
{
    const KeyConfigGuard config(kTestMasterKey);
    const LetterDispatch l = LetterDispatch::fromJson(Row{{"office_id", 12}});
    // The fallback is held as a local time, and toJson converts it, so the written text ends in Z
    // in whatever zone the test runs.
    EXPECT_EQ(l.createdAt, DateTime::fromMicrosecondsSinceEpoch(0, /*isUtc=*/false));
    EXPECT_FALSE(l.createdAt.isUtc());
    EXPECT_EQ(l.toJson().at("created_at"), "1970-01-01T00:00:00.000Z");
    // An offset is resolved on the way through: 11:00 at +02:00 is written as 09:00 in UTC.
    EXPECT_EQ(LetterDispatch::fromJson(Row{{"office_id", 12}, {"created_at", "2024-04-02T11:00:00+02:00"}})
                  .toJson()
                  .at("created_at"),
              "2024-04-02T09:00:00.000Z");
}

TEST(LetterDispatchEntity, DefaultsAndStatusTests)
{
    const KeyConfigGuard config(kTestMasterKey);
    const LetterDispatch l = LetterDispatch::fromJson(Row{{"office_id", 12}});
    EXPECT_EQ(l.status, u"queued"_s);
    EXPECT_EQ(l.letterType, u"other"_s);
    EXPECT_EQ(l.registered, u"none"_s);
    EXPECT_EQ(l.providerMode, u"live"_s);
    EXPECT_EQ(l.pages, 0);
    EXPECT_EQ(l.priceCents, 0);

    struct Case {
        const char* status;
        bool sent;
        bool failed;
    };
    // The status is compared with exact case, so "SENT" counts as neither sent nor failed.
    // "queued" shows that both tests can be false at once.
    const Case cases[] = {
        {"queued", false, false}, {"sent", true, false}, {"SENT", false, false}, {"failed", false, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status);
        const LetterDispatch s = LetterDispatch::fromJson(Row{{"office_id", 12}, {"status", c.status}});
        EXPECT_EQ(s.isSent(), c.sent);
        EXPECT_EQ(s.isFailed(), c.failed);
    }
}

TEST(LetterDispatchEntity, StrictRulesFail)
{
    const KeyConfigGuard config(kTestMasterKey);
    // Here the office id must be a JSON integer, so "12" fails. An unreadable creation time also
    // fails the row, although an absent one has a default.
    const Row failing[] = {
        Row::object(),
        Row{{"office_id", "12"}},
        Row{{"office_id", 12}, {"created_at", "gestern"}},
        Row{{"office_id", 12}, {"pages", "2"}},
        Row{{"office_id", 12}, {"subject", 5}},
    };
    for (const Row& row : failing) {
        SCOPED_TRACE(row.dump());
        EXPECT_THROW(LetterDispatch::fromJson(row), RowReadError);
    }
}
