/*
 * Checks the co-payment arithmetic, the age test, the JSON storage of payment attempts, the
 * receipt numbering and the stored texts of the enums. Most tests run a local table of inputs and
 * wanted results through one function, with a trace naming the failing row. Attempts are checked
 * as exact text, as a round trip through encoder and parser, and as malformed input that must
 * yield fewer entries or none.
 */
#include <optional>
#include <vector>

#include <QString>
#include <gtest/gtest.h>

#include "app/data/billing/gkv/gkv_co_payment.h"
#include "app/data/billing/gkv/gkv_enums.h"
#include "tests/support/qt_printers.h"

using namespace Qt::StringLiterals;

namespace {

// Midnight local time matches what the parser returns, so parsed attempts can be compared with
// these by equality.
GkvCoPaymentAttempt attempt(int year, int month, int day, const QString& note)
{
    return GkvCoPaymentAttempt{DateTime::local(year, month, day), note};
}

} // namespace

TEST(GkvCoPayment, TenthPlusTenEurosNeverAboveTheTotal)
{
    struct Case {
        qint64 total;
        qint64 want;
    };
    // Amounts are in cents: a tenth, rounded half up, plus 1000, then capped at the total. For
    // 12345 that is 1235 + 1000 = 2235; for 1000 the sum of 1100 is cut to 1000. A negative total
    // gives 0.
    const Case cases[] = {
        {10000, 2000}, {5000, 1500}, {100000, 11000}, {1000, 1000}, {800, 800},
        {25, 25},      {5, 5},       {0, 0},          {-500, 0},    {12345, 2235}, // 1234.5 rounds up
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.total);
        EXPECT_EQ(GkvCoPayment::forPrescription(false, false, c.total), c.want);
        // Either flag alone brings the co-payment to 0, whatever the total.
        EXPECT_EQ(GkvCoPayment::forPrescription(true, false, c.total), 0);
        EXPECT_EQ(GkvCoPayment::forPrescription(false, true, c.total), 0);
    }
}

TEST(GkvCoPayment, MinorUntilTheEighteenthBirthday)
{
    struct Case {
        const char* name;
        std::optional<DateTime> born;
        DateTime on;
        bool minor;
    };
    // Age follows the calendar date, and the birthday itself already counts as adult. Someone born
    // on 29 February turns 18 on 1 March when the year has no leap day. Without a birth date
    // nobody is taken for a minor.
    const Case cases[] = {
        {"no birth date", std::nullopt, DateTime::local(2026, 1, 1), false},
        {"day before", DateTime::local(2008, 6, 15), DateTime::local(2026, 6, 14), true},
        {"birthday", DateTime::local(2008, 6, 15), DateTime::local(2026, 6, 15), false},
        {"month before", DateTime::local(2008, 6, 15), DateTime::local(2026, 5, 20), true},
        {"leap day, 28 February", DateTime::local(2008, 2, 29), DateTime::local(2026, 2, 28), true},
        {"leap day, 1 March", DateTime::local(2008, 2, 29), DateTime::local(2026, 3, 1), false},
        {"fields as they stand", DateTime::utc(2008, 6, 15), DateTime::utc(2026, 6, 15), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(GkvCoPayment::isMinorAt(c.born, c.on), c.minor);
    }
}

TEST(GkvCoPayment, AttemptsKeepDateBeforeNote)
{
    EXPECT_EQ(encodeCoPaymentAttempts({}), u"[]"_s);
    // The exact text pins the key order, the milliseconds and the missing zone suffix, which a
    // round trip alone would not notice.
    EXPECT_EQ(encodeCoPaymentAttempts({attempt(2025, 3, 7, u"x"_s)}), uR"([{"date":"2025-03-07T00:00:00.000","note":"x"}])"_s);

    // 30 March and 26 October are days on which European clocks change, so a shifted midnight
    // would show up here, as would damage to quotes or non-ASCII letters.
    const std::vector<GkvCoPaymentAttempt> written{attempt(2025, 3, 7, u"nicht da"_s), attempt(2025, 3, 30, u""_s),
                                                   attempt(2025, 10, 26, u"„Später“, sagt sie"_s)};
    EXPECT_EQ(parseCoPaymentAttempts(encodeCoPaymentAttempts(written)), written);
}

TEST(GkvCoPayment, AttemptsReadLeniently)
{
    struct Case {
        const char* name;
        std::optional<QString> stored;
        std::vector<GkvCoPaymentAttempt> want;
    };
    // Anything but an array gives an empty list, while a bad element costs only itself: one
    // without a date, a bare 5 and the unreadable "bald" are dropped. A missing or null note
    // becomes empty text. The time is cut off without zone conversion, so 23:30Z on 2 January
    // stays 2 January.
    const Case cases[] = {
        {"absent", std::nullopt, {}},
        {"blank", u"  "_s, {}},
        {"an object", uR"({"date":"2025-01-02","note":"x"})"_s, {}},
        {"no JSON", u"gestern"_s, {}},
        {"malformed elements dropped", uR"([{"date":"2025-01-02","note":"x"},{"note":"y"},5,{"date":"bald"}])"_s,
         {attempt(2025, 1, 2, u"x"_s)}},
        {"numeric note", uR"([{"date":"2025-01-02","note":12}])"_s, {attempt(2025, 1, 2, u"12"_s)}},
        {"null note", uR"([{"date":"2025-01-02","note":null}])"_s, {attempt(2025, 1, 2, u""_s)}},
        {"UTC fields of a zoned time", uR"([{"date":"2025-01-02T23:30:00Z"}])"_s, {attempt(2025, 1, 2, u""_s)}},
        {"local time of day dropped", uR"([{"date":"2025-01-02T23:30:00"}])"_s, {attempt(2025, 1, 2, u""_s)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(parseCoPaymentAttempts(c.stored), c.want);
    }
}

TEST(GkvCoPayment, NextReceiptNumber)
{
    struct Case {
        qint64 prescription;
        std::optional<QString> current;
        QString want;
    };
    // The prefix comes from the prescription passed in and only the counter from the current
    // number, so Z3-4 for prescription 7 gives Z7-5. Text without a usable counter starts again at
    // 1.
    const Case cases[] = {
        {1234, std::nullopt, u"Z1234-1"_s},
        {1234, u"Z1234-1"_s, u"Z1234-2"_s},
        {7, u"Z7-9 "_s, u"Z7-10"_s},
        {7, u"ABC"_s, u"Z7-1"_s},
        {7, u"Z3-4"_s, u"Z7-5"_s},
        {7, u"Z7-99999999999999999999"_s, u"Z7-1"_s}, // a number beyond the integer range restarts
        {7, u"Z7-٣"_s, u"Z7-1"_s},                      // only the digits 0 to 9 count
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.current.value_or(u"(none)"_s).toStdString());
        EXPECT_EQ(nextCoPaymentReceiptNumber(c.prescription, c.current), c.want);
    }
}

TEST(GkvEnums, StoredTextsAndParsers)
{
    // Marks are trimmed and matched in either case.
    EXPECT_EQ(gkvInterruptionMarkFromDbValue(u" k "_s), GkvInterruptionMark::illness);
    EXPECT_EQ(gkvInterruptionMarkFromDbValue(u"t"_s), GkvInterruptionMark::therapeutic);
    EXPECT_EQ(gkvInterruptionMarkFromDbValue(u"F"_s), GkvInterruptionMark::vacation);
    EXPECT_EQ(gkvInterruptionMarkFromDbValue(u"X"_s), std::nullopt);
    EXPECT_EQ(gkvInterruptionMarkFromDbValue(u""_s), std::nullopt);
    EXPECT_EQ(gkvInterruptionMarkFromDbValue(std::nullopt), std::nullopt);

    // Statuses and categories, unlike marks, must match exactly: a capital letter or a leading
    // space makes them unreadable.
    EXPECT_EQ(gkvCoPaymentStatusFromDbValue(u"exempt"_s), GkvCoPaymentStatus::exempt);
    EXPECT_EQ(gkvCoPaymentStatusFromDbValue(u"Exempt"_s), std::nullopt);
    EXPECT_EQ(gkvCoPaymentStatusFromDbValue(u" liable"_s), std::nullopt);

    EXPECT_EQ(gkvPrescriptionCategoryFromDbValue(u"follow_up"_s), GkvPrescriptionCategory::followUp);
    EXPECT_EQ(gkvPrescriptionCategoryFromDbValue(u"followUp"_s), std::nullopt);
    EXPECT_EQ(gkvPrescriptionCategoryFromDbValue(u"outside_regular_case"_s), GkvPrescriptionCategory::outsideRegularCase);

    // These texts carry the type name and the enumerator, so they differ from the stored form:
    // outsideRegularCase is stored as outside_regular_case.
    EXPECT_EQ(toString(GkvInterruptionMark::therapeutic), u"GkvInterruptionMark.therapeutic"_s);
    EXPECT_EQ(toString(GkvCoPaymentStatus::liable), u"GkvCoPaymentStatus.liable"_s);
    EXPECT_EQ(toString(GkvPrescriptionCategory::outsideRegularCase), u"GkvPrescriptionCategory.outsideRegularCase"_s);

    // Every value reads back from its stored text.
    for (const GkvInterruptionMark mark : kGkvInterruptionMarks)
        EXPECT_EQ(gkvInterruptionMarkFromDbValue(dbValue(mark)), mark);
    for (const GkvCoPaymentStatus status : kGkvCoPaymentStatuses)
        EXPECT_EQ(gkvCoPaymentStatusFromDbValue(dbValue(status)), status);
    for (const GkvPrescriptionCategory category : kGkvPrescriptionCategories)
        EXPECT_EQ(gkvPrescriptionCategoryFromDbValue(dbValue(category)), category);
    EXPECT_EQ(dbValue(GkvPrescriptionCategory::blanko), u"blanko"_s);
}
