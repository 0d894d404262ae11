/*
 * Checks that office documents demand an office id but tolerate unreadable timestamps, and that
 * edited copies leave their source unchanged. Fallback times come from a fixed clock, so they can
 * be compared exactly.
 */
#include <gtest/gtest.h>

#include "app/data/entities/office_document.h"
#include "app/data/entities/row_rules.h"
#include "platform/time/clock.h"
#include "tests/support/qt_printers.h"

using namespace Qt::StringLiterals;

TEST(OfficeDocumentEntity, PracticeIsAnIntegerOrIntegerText)
{
    EXPECT_EQ(OfficeDocument::fromJson(Row{{"office_id", "5"}}).officeId, 5);
    EXPECT_EQ(OfficeDocument::fromJson(Row{{"office_id", 5}}).officeId, 5);
    // The digits must make up the whole text, so "5a" fails. The float 5.0 and the flag true fail
    // as well; neither is converted to an integer.
    const Row failing[] = {Row::object(), Row{{"office_id", nullptr}}, Row{{"office_id", "5a"}},
                           Row{{"office_id", 5.0}}, Row{{"office_id", true}}};
    for (const Row& row : failing) {
        SCOPED_TRACE(row.dump());
        EXPECT_THROW(OfficeDocument::fromJson(row), RowReadError);
    }
}

TEST(OfficeDocumentEntity, DefaultsAndCopy)
{
    const FakeClock clock(DateTime::utc(2025, 6, 1, 12).microsecondsSinceEpoch());
    const OfficeDocument d = OfficeDocument::fromJson(Row{{"office_id", 5}, {"updated_at", "kaputt"}}, clock);
    EXPECT_EQ(d.version, u"1.0"_s);
    EXPECT_EQ(d.type, u""_s);
    EXPECT_EQ(d.content, std::nullopt);
    // An absent time and an unreadable one end the same way: both take the clock's instant.
    EXPECT_EQ(d.createdAt, DateTime::now(clock));
    EXPECT_EQ(d.updatedAt, DateTime::now(clock));

    const DateTime later = DateTime::utc(2025, 7, 1);
    // Designated initializers must follow the declaration order of the parameter struct, so fields
    // added to this call have to keep that order.
    const OfficeDocument edited =
        d.copyWith({.content = u"Text"_s, .title = u"Einwilligung"_s, .updatedAt = later, .version = u"1.1"_s});
    EXPECT_EQ(edited.content, u"Text"_s);
    EXPECT_EQ(edited.title, u"Einwilligung"_s);
    EXPECT_EQ(edited.updatedAt, later);
    EXPECT_EQ(edited.version, u"1.1"_s);
    EXPECT_EQ(d.version, u"1.0"_s);
    // An empty set of changes copies the edited content, so a field left out means "keep" and not
    // "clear".
    EXPECT_EQ(edited.copyWith({}).content, u"Text"_s) << "keep-on-null";
}
