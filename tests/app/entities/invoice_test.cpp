/*
 * Checks how invoices turn loosely typed rows into cents, dates and texts, and what they write
 * back. Money first goes through the parsing rule on its own, then through whole rows, where an
 * older euro key can stand in for the cents. Service dates travel as JSON text inside the entity,
 * become a list of days on request and are encoded back from such a list. Written rows are
 * decrypted before they are compared, so the fixture keeps a test key configured during each of
 * its tests.
 */
#include <optional>

#include <QList>
#include <gtest/gtest.h>

#include "app/data/crypto/entity_json_crypto.h"
#include "app/data/entities/invoice.h"
#include "app/data/entities/row_rules.h"
#include "platform/time/clock.h"
#include "tests/app/crypto/key_config_guard.h"
#include "tests/support/qt_printers.h"

using namespace Qt::StringLiterals;

namespace {

using lumrik::test::KeyConfigGuard;
using lumrik::test::kTestMasterKey;

// GoogleTest builds a new fixture for each test, so the key configuration is in place before the
// body runs and is released after it.
class InvoiceEntity : public ::testing::Test {
protected:
    KeyConfigGuard config_{kTestMasterKey};

    // Supplies the two mandatory ids, which the given keys may override, so a case needs to name
    // just the values it is about.
    static Row rowWith(Row extra)
    {
        Row row{{"office_id", 12}, {"patient_id", 4711}};
        row.update(extra);
        return row;
    }
    // Reverses the encryption of toJson under the entity name "invoice", so that expectations can
    // be written in plain values.
    static Row plain(const Invoice& invoice) { return decryptEntityJson(u"invoice"_s, invoice.toJson()); }
};

// Adds nothing to the fixture; it gives the tests that build local dates a suite name of their
// own.
class InvoiceEntityTz : public InvoiceEntity {};

} // namespace

// The kind of value decides the unit: integers are cents, while numbers with a decimal point are
// euros, even when whole. So 12 would be 12 cents, but 12.0 is 1200.
TEST(InvoiceMoneyRule, ParseMoneyToCents)
{
    struct Case {
        const char* name;
        Row value;
        qint64 want;
    };
    // Euros are multiplied by 100 and rounded half away from zero: 0.125 becomes 12.5 and then 13,
    // and -0.125 becomes -13. Text follows the same split, with "1250" as cents and "12,5" or "
    // 12.50 " as euros. What cannot be read or does not fit, including a thousands separator,
    // gives 0 instead of an error.
    const Case cases[] = {
        {"null", nullptr, 0},
        {"integer is cents", 1250, 1250},
        {"negative integer", -1250, -1250},
        {"fraction is euros", 12.5, 1250},
        {"whole number with point is euros", 12.0, 1200},
        {"half cent away from zero", 0.125, 13},
        {"negative half cent away from zero", -0.125, -13},
        {"decimal comma", "12,5", 1250},
        {"whole text is cents", "1250", 1250},
        {"padded text", " 12.50 ", 1250},
        {"signed text", "-3,20", -320},
        {"thousands and comma", "1.234,56", 0},
        {"words", "zwölf", 0},
        {"empty text", "", 0},
        {"flag", true, 0},
        {"not a number text", "NaN", 0},
        {"infinity text", "Infinity", 0},
        {"euros beyond the cent range", 1e300, 0},
        {"unsigned beyond the range", Row(std::uint64_t(18446744073709551615ULL)), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Invoice::parseMoneyToCents(c.value), c.want);
    }
}

// The euro key is used whenever the cents come out as 0, whether they were missing, null,
// unreadable or really zero. With 1250 in total_cents, a total of 99 is ignored.
TEST_F(InvoiceEntity, TotalFallsBackToTheLegacyEuroKey)
{
    struct Case {
        const char* name;
        Row extra;
        qint64 want;
    };
    const Case cases[] = {
        {"zero cents, euro total", Row{{"total_cents", 0}, {"total", 12.5}}, 1250},
        {"cents win", Row{{"total_cents", 1250}, {"total", 99}}, 1250},
        {"neither", Row::object(), 0},
        {"null cents, euro text", Row{{"total_cents", nullptr}, {"total", "12,5"}}, 1250},
        {"unusable cents", Row{{"total_cents", "abc"}, {"total", 3.2}}, 320},
        {"cents text with comma", Row{{"total_cents", "12,5"}}, 1250},
        {"cents text", Row{{"total_cents", "1250"}}, 1250},
        {"thousands text", Row{{"total_cents", "1.234,56"}}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Invoice invoice = Invoice::fromJson(rowWith(c.extra));
        EXPECT_EQ(invoice.totalCents, c.want);
        const Row written = plain(invoice);
        // The result is written back under total_cents alone, so a row read through the older key
        // carries the cent key after saving.
        EXPECT_EQ(written.at("total_cents"), c.want);
        EXPECT_FALSE(written.contains("total"));
    }
}

TEST_F(InvoiceEntity, TextDefaultsReplaceOnlyAMissingValue)
{
    const Invoice missing = Invoice::fromJson(rowWith(Row::object()));
    EXPECT_EQ(missing.status, u"open"_s);
    EXPECT_EQ(missing.payerType, u"self_pay"_s);
    EXPECT_EQ(missing.type, u"prescription"_s);
    EXPECT_EQ(missing.currency, u"EUR"_s);
    // An empty text counts as a given value and is kept; the default "open" is for an absent
    // status.
    EXPECT_EQ(Invoice::fromJson(rowWith({{"status", ""}})).status, u""_s);
}

TEST_F(InvoiceEntity, PracticeAndPatientAreRequired)
{
    // Integer text is accepted for the office id, whereas the float 12.0 in the cases below fails
    // although it is whole.
    EXPECT_EQ(Invoice::fromJson(Row{{"office_id", "12"}, {"patient_id", 4711}}).officeId, 12);
    const Row failing[] = {
        Row{{"patient_id", 4711}},
        Row{{"office_id", 12}},
        Row{{"office_id", 12.0}, {"patient_id", 4711}},
        Row{{"office_id", 12}, {"patient_id", "x"}},
        Row{{"office_id", 12}, {"patient_id", 4711}, {"deleted", "false"}},
    };
    for (const Row& row : failing) {
        SCOPED_TRACE(row.dump());
        EXPECT_THROW(Invoice::fromJson(row), RowReadError);
    }
}

// Lists are serialized to JSON text on reading and parsed again on writing, so a list survives the
// round trip as a list.
TEST_F(InvoiceEntity, ServiceDatesAreHeldAsJsonText)
{
    struct Case {
        const char* name;
        Row value;
        std::optional<QString> want;
        Row written;
    };
    // An empty list and blank text both collapse to no value and are written as null. Text that is
    // not JSON, such as "5.3.2024", is held and written unchanged. Entries are not checked here,
    // so "x" stays in the list.
    const Case cases[] = {
        {"array", Row::array({"2024-03-05", "x"}), u"[\"2024-03-05\",\"x\"]"_s, Row::array({"2024-03-05", "x"})},
        {"empty array", Row::array(), std::nullopt, nullptr},
        {"blank text", "  ", std::nullopt, nullptr},
        {"JSON text", "[\"2024-03-05\"]", u"[\"2024-03-05\"]"_s, Row::array({"2024-03-05"})},
        {"not JSON", "5.3.2024", u"5.3.2024"_s, "5.3.2024"},
        {"null", nullptr, std::nullopt, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Invoice invoice = Invoice::fromJson(rowWith({{"service_dates", c.value}}));
        EXPECT_EQ(invoice.serviceDates, c.want);
        EXPECT_EQ(plain(invoice).at("service_dates"), c.written);
    }
}

TEST_F(InvoiceEntityTz, ServiceDateListKeepsTheValidDays)
{
    struct Case {
        const char* name;
        std::optional<QString> stored;
        std::optional<QList<DateTime>> want;
    };
    // Unreadable entries are dropped one by one, and if no day is left the result is no value
    // rather than an empty list. Times are cut off: "2024-03-05T23:30:00Z" gives local midnight of
    // 5 March, the day as it stands in the text.
    const Case cases[] = {
        {"one valid, one not", u"[\"2024-03-05\",\"x\"]"_s, QList<DateTime>{DateTime::local(2024, 3, 5)}},
        {"order and duplicates kept",
         u"[\"2024-03-12\",\"2024-03-05T23:30:00Z\",\"2024-03-12T08:00:00\"]"_s,
         QList<DateTime>{DateTime::local(2024, 3, 12), DateTime::local(2024, 3, 5), DateTime::local(2024, 3, 12)}},
        {"no valid day", u"[\"x\", 5]"_s, std::nullopt},
        {"not a list", u"{\"a\":\"2024-03-05\"}"_s, std::nullopt},
        {"not JSON", u"5.3.2024"_s, std::nullopt},
        {"blank", u" "_s, std::nullopt},
        {"none", std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Invoice invoice;
        invoice.serviceDates = c.stored;
        EXPECT_EQ(invoice.serviceDateList(), c.want);
    }
}

TEST(InvoiceServiceDatesTz, EncodeServiceDates)
{
    EXPECT_EQ(Invoice::encodeServiceDates({DateTime::local(2024, 3, 5), DateTime::local(2024, 3, 12)}),
              u"[\"2024-03-05\",\"2024-03-12\"]"_s);
    EXPECT_EQ(Invoice::encodeServiceDates({DateTime::local(2024, 3, 12), DateTime::local(987, 1, 2),
                                           DateTime::local(2024, 3, 12)}),
              u"[\"2024-03-12\",\"0987-01-02\",\"2024-03-12\"]"_s)
        << "no sorting, no removal of duplicates, year padded";
    // An empty list encodes to no value, not to "[]", which matches how an empty list is read from
    // a row.
    EXPECT_EQ(Invoice::encodeServiceDates({}), std::nullopt);

    // Encoding and listing are inverses for local midnights, so a stored day comes back as the
    // same day.
    Invoice invoice;
    invoice.serviceDates = Invoice::encodeServiceDates({DateTime::local(2024, 3, 5)});
    EXPECT_EQ(invoice.serviceDateList(), QList<DateTime>{DateTime::local(2024, 3, 5)});
}

// Both an empty and an absent creation time take the injected clock's instant, which makes the
// fallback predictable in the test.
TEST_F(InvoiceEntity, CreatedAtFallsBackToTheCurrentTime)
{
    const FakeClock clock(DateTime::utc(2025, 6, 1, 12).microsecondsSinceEpoch());
    EXPECT_EQ(Invoice::fromJson(rowWith({{"created_at", ""}}), clock).createdAt, DateTime::now(clock));
    EXPECT_EQ(Invoice::fromJson(rowWith(Row::object()), clock).createdAt, DateTime::now(clock));
    // An unreadable issue time is dropped without failing the row and, unlike the creation time,
    // is not replaced by the clock.
    const Invoice invoice = Invoice::fromJson(rowWith({{"issued_at", "kaputt"}}), clock);
    EXPECT_EQ(invoice.issuedAt, std::nullopt);
    // An invoice read without an id still writes the id key, with null as its value.
    EXPECT_TRUE(plain(invoice).at("id").is_null());
}
