/*
 * Checks how a bank transaction is read from a row of keys and values and written back. Each test
 * hands small rows to BankTransaction::fromJson and looks at the resulting fields; the first two
 * also call toJson to pin the written keys and the number type. Together they separate input that
 * falls back to a default from input that makes reading throw RowReadError. Rows meant to succeed
 * carry an integer office_id, because reading fails without one.
 */
#include <optional>

#include <gtest/gtest.h>

#include "app/data/entities/bank_transaction.h"
#include "app/data/entities/row_rules.h"
#include "platform/time/clock.h"
#include "tests/support/qt_printers.h"

using namespace Qt::StringLiterals;

TEST(BankTransactionEntity, CounterpartyFromLegacyKeysIsWrittenUnderTheCurrentOnes)
{
    struct Case {
        const char* name;
        Row row;
        std::optional<QString> wantName;
        std::optional<QString> wantIban;
    };
    // A null under the current key counts as missing, so the legacy value is used. With both keys
    // filled, "Neu" wins over "Alt".
    const Case cases[] = {
        {"legacy only", Row{{"office_id", 1}, {"gegenkontoInhaber", "Erika Muster"}, {"gegenkontoIban", "DE02"}},
         u"Erika Muster"_s, u"DE02"_s},
        {"current wins", Row{{"office_id", 1}, {"counterparty_name", "Neu"}, {"gegenkontoInhaber", "Alt"}}, u"Neu"_s,
         std::nullopt},
        {"null current falls back",
         Row{{"office_id", 1}, {"counterparty_name", nullptr}, {"gegenkontoInhaber", "Alt"}}, u"Alt"_s, std::nullopt},
        {"neither", Row{{"office_id", 1}}, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const BankTransaction t = BankTransaction::fromJson(c.row);
        EXPECT_EQ(t.counterpartyName, c.wantName);
        EXPECT_EQ(t.counterpartyIban, c.wantIban);
        const Row written = t.toJson();
        // An absent name is still written, as an explicit null under the current key.
        EXPECT_EQ(written.at("counterparty_name"), c.wantName ? rowValue(*c.wantName) : Row(nullptr));
        EXPECT_FALSE(written.contains("gegenkontoInhaber"));
        EXPECT_FALSE(written.contains("gegenkontoIban"));
    }
}

TEST(BankTransactionEntity, AmountAndDeletedFlag)
{
    const BankTransaction integer = BankTransaction::fromJson(Row{{"office_id", 1}, {"amount", 12}});
    EXPECT_EQ(integer.amount, 12.0);
    // The integer 12 is written back as a floating-point number, so the amount keeps one number
    // type whatever was read.
    EXPECT_TRUE(integer.toJson().at("amount").is_number_float());
    EXPECT_EQ(BankTransaction::fromJson(Row{{"office_id", 1}}).amount, 0.0);
    EXPECT_EQ(BankTransaction::fromJson(Row{{"office_id", 1}, {"amount", -45.9}}).amount, -45.9);

    struct Case {
        const char* name;
        Row deleted;
        bool want;
    };
    // Only a real boolean true sets the flag; the text "true" and the number 1 read as false
    // without throwing.
    const Case cases[] = {
        {"true", true, true}, {"text true", "true", false}, {"one", 1, false}, {"missing", nullptr, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(BankTransaction::fromJson(Row{{"office_id", 1}, {"deleted", c.deleted}}).deleted, c.want);
    }
}

TEST(BankTransactionEntity, DefaultsAndFailures)
{
    const FakeClock clock(DateTime::utc(2025, 6, 1, 12).microsecondsSinceEpoch());
    // booking_date is unreadable and value_date is missing; both end up as the clock's current
    // time.
    const BankTransaction t = BankTransaction::fromJson(Row{{"office_id", 1}, {"booking_date", "gestern"}}, clock);
    EXPECT_EQ(t.matchingStatus, u"unmatched"_s);
    EXPECT_EQ(t.currency, u"EUR"_s);
    EXPECT_EQ(t.externalId, u""_s);
    EXPECT_EQ(t.bookingDate, DateTime::now(clock));
    EXPECT_EQ(t.valueDate, DateTime::now(clock));

    // Types are strict here: the text "1" is no office_id and 3.0 is no invoice_id. A missing
    // amount reads as 0.0, but the text "12,50" throws.
    const Row failing[] = {
        Row::object(),
        Row{{"office_id", "1"}},
        Row{{"office_id", 1}, {"id", "12"}},
        Row{{"office_id", 1}, {"invoice_id", 3.0}},
        Row{{"office_id", 1}, {"matched_invoice_id", "3"}},
        Row{{"office_id", 1}, {"amount", "12,50"}},
    };
    for (const Row& row : failing) {
        SCOPED_TRACE(row.dump());
        EXPECT_THROW(BankTransaction::fromJson(row), RowReadError);
    }
}
