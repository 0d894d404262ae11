/*
 * Checks how service blocks and their items are read from rows, and where a bad value fails the
 * row or falls back. A block needs both a name and an office. An item needs a block id and an
 * office, while an unusable price becomes 0 and the row is still read. The tests share no state,
 * so their order does not matter.
 */
#include <gtest/gtest.h>

#include "app/data/entities/heilpraktiker_service_block.h"
#include "app/data/entities/heilpraktiker_service_block_item.h"
#include "app/data/entities/row_rules.h"
#include "tests/support/qt_printers.h"

using namespace Qt::StringLiterals;

TEST(HeilpraktikerServiceBlockEntity, NameIsRequiredAndCopyRenames)
{
    EXPECT_THROW(HeilpraktikerServiceBlock::fromJson(Row{{"office_id", 12}}), RowReadError);
    EXPECT_THROW(HeilpraktikerServiceBlock::fromJson(Row{{"name", "Akupunktur"}}), RowReadError);
    const HeilpraktikerServiceBlock block =
        HeilpraktikerServiceBlock::fromJson(Row{{"id", 21}, {"name", "Akupunktur"}, {"office_id", 12}});
    // copyWith returns a new block with the given name and carries id 21 and office 12 over, while
    // the source block keeps its old name.
    const HeilpraktikerServiceBlock renamed = block.copyWith(u"Akupunktur Folgebehandlung"_s);
    EXPECT_EQ(renamed.name, u"Akupunktur Folgebehandlung"_s);
    EXPECT_EQ(renamed.id, 21);
    EXPECT_EQ(renamed.officeId, 12);
    EXPECT_EQ(block.name, u"Akupunktur"_s);
}

TEST(HeilpraktikerServiceBlockItemEntity, PricesAndOrderAreIntegerTexts)
{
    struct Case {
        const char* name;
        Row price;
        qint64 want;
    };
    // Price text must be a whole number of cents: "1250" gives 1250, but "12.50" gives 0 and is
    // not taken as euros. The number 12.5 also gives 0; it is not truncated to 12.
    const Case cases[] = {
        {"integer", 1250, 1250}, {"integer text", "1250", 1250}, {"decimal text", "12.50", 0},
        {"fraction", 12.5, 0},   {"missing", nullptr, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto item =
            HeilpraktikerServiceBlockItem::fromJson(Row{{"block_id", 21}, {"office_id", 12}, {"price_cents", c.price}});
        EXPECT_EQ(item.priceCents, c.want);
        EXPECT_EQ(item.sortOrder, 0);
        EXPECT_FALSE(item.isAnalog);
    }
    // The block id accepts integer text like the price does, but has no default to fall back to,
    // so "x" fails the row.
    EXPECT_EQ(HeilpraktikerServiceBlockItem::fromJson(Row{{"block_id", "21"}, {"office_id", 12}}).blockId, 21);
    EXPECT_THROW(HeilpraktikerServiceBlockItem::fromJson(Row{{"office_id", 12}}), RowReadError);
    EXPECT_THROW(HeilpraktikerServiceBlockItem::fromJson(Row{{"block_id", "x"}, {"office_id", 12}}), RowReadError);
    EXPECT_THROW(HeilpraktikerServiceBlockItem::fromJson(Row{{"block_id", 21}}), RowReadError);
}
