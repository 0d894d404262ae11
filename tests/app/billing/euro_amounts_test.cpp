/*
 * These tests pin how euro amounts move between text and cents, and how the price list's
 * fingerprint is built. Typed text goes through tryParseEuroToCents, on whose result
 * parseEuroToCents and the input validator are checked for agreement. In the other direction
 * cents, or the bank's amounts in euros, become German text with a decimal comma and no grouping
 * points. The last two tests fix hash values and escaping exactly, since any change there would
 * give a different fingerprint for the same prices.
 */
#include <limits>
#include <optional>

#include <QString>
#include <gtest/gtest.h>

#include "app/data/billing/bank_transaction_display.h"
#include "app/data/billing/euro_input_utils.h"
#include "app/data/billing/price_list.h"
#include "tests/support/qt_printers.h"

using namespace Qt::StringLiterals;

TEST(EuroAmounts, TypedTextBecomesCents)
{
    struct Case {
        QString typed;
        std::optional<qint64> want;
    };
    // The last separator marks the cents only when at most two digits follow it; otherwise it
    // groups thousands. So 12,5 is 1250 cents, but 12,345 is 12345 euros. The two long amounts sit
    // at the limit of qint64: one cent more gives no value instead of wrapping round.
    const Case cases[] = {
        {u"12,5"_s, 1250},
        {u"12.50"_s, 1250},
        {u"1.234,56"_s, 123456},
        {u"1,234.56"_s, 123456},
        {u"1.234"_s, 123400},
        {u"1.234.567"_s, 123456700},
        {u",5"_s, 50},
        {u"5,"_s, 500},
        {u"- 3 €"_s, -300},
        {u"12,345"_s, 1234500},
        {u"abc"_s, std::nullopt},
        {u"--5"_s, std::nullopt},
        {u"0"_s, 0},
        {u"0,00"_s, 0},
        {u""_s, std::nullopt},
        {u"€"_s, std::nullopt},
        {u","_s, std::nullopt},
        {u"12,3456"_s, 12345600},
        {u"92233720368547758,07"_s, 9223372036854775807},
        {u"92233720368547758,08"_s, std::nullopt},
        {u"99999999999999999999"_s, std::nullopt},
        {u"1,2,3"_s, 1230}, // only the last separator marks the cents
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        EXPECT_EQ(tryParseEuroToCents(c.typed), c.want);
        // This variant turns a failure into 0, so "abc" and "0" look alike. A caller that must
        // tell them apart needs tryParseEuroToCents.
        EXPECT_EQ(parseEuroToCents(c.typed), c.want.value_or(0));
    }
}

TEST(EuroAmounts, ValidatorAllowsAnEmptyFieldOnly)
{
    // No value means the input is accepted. Blank text passes here although the parser finds no
    // amount in it.
    EXPECT_EQ(euroInputValidator(std::nullopt), std::nullopt);
    EXPECT_EQ(euroInputValidator(u""_s), std::nullopt);
    EXPECT_EQ(euroInputValidator(u"   "_s), std::nullopt);
    EXPECT_EQ(euroInputValidator(u"12,50 €"_s), std::nullopt);
    EXPECT_EQ(euroInputValidator(u"abc"_s), u"Ungültiger Betrag"_s);
    // Not blank, yet no amount: the euro sign alone is refused like any other text without digits.
    EXPECT_EQ(euroInputValidator(u"€"_s), u"Ungültiger Betrag"_s);
}

TEST(EuroAmounts, CentsAsText)
{
    struct Case {
        qint64 cents;
        QString input;
        QString priceList;
    };
    // Zero leaves the input field empty but is written out in the price list. For -5 the
    // whole-euro part is 0 and carries no sign, so the minus has to be added separately. The
    // smallest qint64 has no positive counterpart, so a plain negation would overflow.
    const Case cases[] = {
        {0, u""_s, u"0,00 €"_s},
        {5, u"0,05"_s, u"0,05 €"_s},
        {1250, u"12,50"_s, u"12,50 €"_s},
        {4190, u"41,90"_s, u"41,90 €"_s},
        {123456, u"1234,56"_s, u"1234,56 €"_s},
        {-150, u"-1,50"_s, u"-1,50 €"_s},
        {-5, u"-0,05"_s, u"-0,05 €"_s},
        {std::numeric_limits<qint64>::min(), u"-92233720368547758,08"_s, u"-92233720368547758,08 €"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cents);
        EXPECT_EQ(formatCentsToEuroInput(c.cents), c.input);
        EXPECT_EQ(formatPriceListCents(c.cents), c.priceList);
    }
}

TEST(PriceListText, BankAmountsRoundToCentsBeforeTheSign)
{
    // -0.004 euros round to 0 cents and must lose their minus, while -0.006 round to one cent and
    // keep it. 0.125 is exact in binary, so it is a true half cent and goes up to 0,13.
    const struct {
        double euros;
        QString want;
    } cases[] = {
        {-0.004, u"0,00 €"_s},  {-0.0049, u"0,00 €"_s}, {-0.0, u"0,00 €"_s},    {0.004, u"0,00 €"_s},
        {-0.006, u"-0,01 €"_s}, {-12.5, u"-12,50 €"_s}, {1234.5, u"1234,50 €"_s}, {0.125, u"0,13 €"_s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.euros);
        EXPECT_EQ(formatPriceListEuros(c.euros), c.want);
        BankTransaction booking;
        booking.amount = c.euros;
        EXPECT_EQ(BankTransactionDisplay(booking).formattedAmount(), c.want);
    }
}

TEST(PriceListFingerprint, HashesUtf16CodeUnits)
{
    EXPECT_EQ(fnv1a32Hash(u"a"_s), 0xE40C292Cu);
    EXPECT_EQ(fnv1a32Hash(u"ä"_s), 0x610B5AF3u) << "one unit 0xE4, not the UTF-8 bytes (0x199DE0E2)";
    EXPECT_EQ(fnv1a32Hash(QString()), 0x811C9DC5u);
    EXPECT_EQ(fnv1a32Hash(u"foobar"_s), 0xBF9CF968u) << "the published FNV-1a value of the ASCII bytes";
    // U+1F600 is the surrogate pair D83D DE00 and hashes as those two units.
    const QString emoji = QString::fromUcs4(U"\U0001F600");
    ASSERT_EQ(emoji.size(), 2);
    // The loop repeats the hash by hand: exclusive-or with the whole 16-bit unit first, then the
    // multiplication, which wraps at 32 bits. Swapping the two steps gives another value.
    quint32 pair = 0x811C9DC5u;
    for (const char16_t unit : {char16_t(0xD83D), char16_t(0xDE00)})
        pair = (pair ^ unit) * 0x01000193u;
    EXPECT_EQ(fnv1a32Hash(emoji), pair);
}

TEST(PriceListFingerprint, EscapesTheSeparators)
{
    EXPECT_EQ(canonicalFingerprintEscape(u"a=b,c"_s), uR"(a\=b\,c)"_s);
    // The backslash is escaped as well; otherwise one in the text could not be told from one that
    // was added before a separator.
    EXPECT_EQ(canonicalFingerprintEscape(uR"(\=)"_s), uR"(\\\=)"_s);
    EXPECT_EQ(canonicalFingerprintEscape(u"x:y|z"_s), uR"(x\:y\|z)"_s);
    EXPECT_EQ(canonicalFingerprintEscape(u"plain"_s), u"plain"_s);
}
