/*
 * Checks how invoice items are read from rows: numbers are converted leniently, while the links to
 * invoice and office are mandatory. Each test first sets up a key configuration that stays in
 * place until the test ends, then reads rows that are complete or broken in one place.
 */
#include <optional>

#include <gtest/gtest.h>

#include "app/data/crypto/entity_json_crypto.h"
#include "app/data/entities/invoice_item.h"
#include "app/data/entities/row_rules.h"
#include "tests/app/crypto/key_config_guard.h"
#include "tests/support/qt_printers.h"

using namespace Qt::StringLiterals;

namespace {

using lumrik::test::KeyConfigGuard;
using lumrik::test::kTestMasterKey;

// Starts from the two mandatory ids and lets the given keys override them, so a case can replace
// invoice_id with text and keep the rest valid.
Row itemRow(Row extra)
{
    Row row{{"invoice_id", 9001}, {"office_id", 12}};
    row.update(extra);
    return row;
}

} // namespace

TEST(InvoiceItemEntity, NumbersAreTruncatedAndUnusableValuesTakeTheirDefaults)
{
    const KeyConfigGuard config(kTestMasterKey);
    struct Case {
        const char* name;
        Row quantity;
        qint64 want;
    };
    // Numbers and numeric texts lose their fraction, so 2.7 and "2.7" both give 2. Letters and
    // null give the quantity default of 1, not 0.
    const Case cases[] = {
        {"fraction", 2.7, 2}, {"fraction text", "2.7", 2}, {"letters", "abc", 1},
        {"missing", nullptr, 1}, {"integer", 3, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(InvoiceItem::fromJson(itemRow({{"quantity", c.quantity}})).quantity, c.want);
    }
    // The same truncation applies to ids, where "30001.0" gives 30001, and to the total, where
    // 6400.9 gives 6400. An unusable unit price becomes 0.
    const InvoiceItem item = InvoiceItem::fromJson(
        itemRow({{"id", "30001.0"}, {"unit_price_cents", "x"}, {"total_cents", 6400.9}, {"invoice_id", "9001"}}));
    EXPECT_EQ(item.id, 30001);
    EXPECT_EQ(item.invoiceId, 9001);
    EXPECT_EQ(item.unitPriceCents, 0);
    EXPECT_EQ(item.totalCents, 6400) << "stored, not recomputed";
    EXPECT_EQ(item.description, u""_s);
}

TEST(InvoiceItemEntity, InvoiceAndPracticeAreRequired)
{
    const KeyConfigGuard config(kTestMasterKey);
    const Row failing[] = {
        Row{{"office_id", 12}},
        Row{{"invoice_id", 9001}},
        Row{{"invoice_id", "x"}, {"office_id", 12}},
        Row{{"invoice_id", 9001}, {"office_id", 12}, {"deleted", 1}},
    };
    for (const Row& row : failing) {
        SCOPED_TRACE(row.dump());
        EXPECT_THROW(InvoiceItem::fromJson(row), RowReadError);
    }
}
