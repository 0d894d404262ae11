/*
 * Checks how a SentEmail is read from a backend row and written back: which number formats its ids
 * accept, what fills absent or blank columns, and that metadata ends up as a map. The fixture
 * holds the test master key for the length of each test, and written rows go through
 * decryptEntityJson before their metadata is compared.
 */
#include <optional>

#include <gtest/gtest.h>

#include "app/data/crypto/entity_json_crypto.h"
#include "app/data/entities/row_rules.h"
#include "app/data/entities/sent_email.h"
#include "platform/time/clock.h"
#include "tests/app/crypto/key_config_guard.h"
#include "tests/support/qt_printers.h"

using namespace Qt::StringLiterals;

namespace {

using lumrik::test::KeyConfigGuard;
using lumrik::test::kTestMasterKey;

class SentEmailEntity : public ::testing::Test {
protected:
    KeyConfigGuard config_{kTestMasterKey};
};

} // namespace

TEST_F(SentEmailEntity, IdsReadLenientlyAndPracticeFallsBackToZero)
{
    struct Case {
        const char* name;
        Row row;
        std::optional<qint64> wantId;
        qint64 wantOffice;
    };
    // The id accepts 7 and the text "7" but not the double 7.0, which leaves it unset. An
    // office_id that is missing or cannot be parsed becomes 0 and does not fail the read.
    const Case cases[] = {
        {"office text", Row{{"id", 7}, {"office_id", "12"}}, 7, 12},
        {"office missing", Row{{"id", "7"}}, 7, 0},
        {"office unusable", Row{{"office_id", "zwölf"}}, std::nullopt, 0},
        {"fractional id", Row{{"id", 7.0}, {"office_id", 12}}, std::nullopt, 12},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const SentEmail e = SentEmail::fromJson(c.row);
        EXPECT_EQ(e.id, c.wantId);
        EXPECT_EQ(e.officeId, c.wantOffice);
    }
}

TEST_F(SentEmailEntity, DefaultsOfAnEmptyRow)
{
    const FakeClock clock(DateTime::utc(2025, 6, 1, 12).microsecondsSinceEpoch());
    // A blank created_at and an unparsable updated_at both become the clock's time, while a blank
    // sent_at stays unset.
    const SentEmail e = SentEmail::fromJson(Row{{"created_at", ""}, {"sent_at", ""}, {"updated_at", "gestern"}}, clock);
    EXPECT_EQ(e.status, u"sent"_s);
    EXPECT_EQ(e.provider, u"resend"_s);
    EXPECT_EQ(e.templateIdentifier, u""_s);
    EXPECT_EQ(e.recipientEmail, u""_s);
    EXPECT_EQ(e.createdAt, DateTime::now(clock));
    EXPECT_EQ(e.updatedAt, DateTime::now(clock));
    EXPECT_EQ(e.sentAt, std::nullopt);
    EXPECT_TRUE(e.metadata.is_object() && e.metadata.empty());
}

TEST_F(SentEmailEntity, MetadataIsAlwaysAMap)
{
    struct Case {
        const char* name;
        Row metadata;
        Row want;
    };
    // The text case holds valid JSON, yet it reads as an empty map: a string is not parsed.
    const Case cases[] = {
        {"map", Row{{"kind", "reminder"}, {"ids", {1, 2}}}, Row{{"kind", "reminder"}, {"ids", {1, 2}}}},
        {"null", nullptr, Row::object()},
        {"list", Row::array({1, 2}), Row::object()},
        {"text", "{\"a\":1}", Row::object()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const SentEmail e = SentEmail::fromJson(Row{{"office_id", 1}, {"metadata", c.metadata}});
        EXPECT_EQ(e.metadata, c.want);
        EXPECT_EQ(decryptEntityJson(u"sent_email"_s, e.toJson()).at("metadata"), c.want) << "written as a map";
    }
    // Here the metadata key is absent, not null, and an empty map is still written.
    const SentEmail missing = SentEmail::fromJson(Row{{"office_id", 1}});
    EXPECT_EQ(decryptEntityJson(u"sent_email"_s, missing.toJson()).at("metadata"), Row::object());
}
