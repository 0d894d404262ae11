// The statutory billing records: billing runs, tariff positions and health insurers.
#include <gtest/gtest.h>

#include "app/data/entities/gkv_billing_run.h"
#include "app/data/entities/gkv_tariff.h"
#include "app/data/entities/health_insurer.h"
#include "app/data/entities/row_rules.h"
#include "platform/time/clock.h"
#include "tests/support/qt_printers.h"

using namespace Qt::StringLiterals;

// A JSON list is taken over element by element as text, so the numbers 4 and 7 become "4" and "7".
// Null and plain text both give an empty list; "4,7" is not split at its comma.
TEST(GkvBillingRunEntity, PrescriptionIdsAndDefaults)
{
    struct Case {
        const char* name;
        Row value;
        QStringList want;
    };
    const Case cases[] = {
        {"numbers", Row::array({4, 7}), {u"4"_s, u"7"_s}},
        {"texts", Row::array({"4", "x"}), {u"4"_s, u"x"_s}},
        {"missing", nullptr, {}},
        {"text", "4,7", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const GkvBillingRun run = GkvBillingRun::fromJson(Row{{"prescription_ids", c.value}});
        EXPECT_EQ(run.prescriptionIds, c.want);
        // Writing starts from the held texts, so ids that arrived as numbers go out as texts, and
        // a null or text value goes out as an empty list.
        EXPECT_EQ(run.toJson().at("prescription_ids"), wr::asIs(c.want));
    }
    const GkvBillingRun run = GkvBillingRun::fromJson(Row::object());
    EXPECT_EQ(run.status, u"created"_s);
    EXPECT_EQ(run.officeId, 0);
    EXPECT_EQ(run.totalCents, 0);
    EXPECT_EQ(run.insurerName, u""_s);
}

// A missing creation time takes the clock's instant, but a present value of the wrong kind raises
// RowReadError instead of falling back.
TEST(GkvBillingRunEntity, CreatedAtIsStrict)
{
    const FakeClock clock(DateTime::utc(2025, 6, 1, 12).microsecondsSinceEpoch());
    EXPECT_EQ(GkvBillingRun::fromJson(Row::object(), clock).createdAt, DateTime::now(clock));
    EXPECT_THROW(GkvBillingRun::fromJson(Row{{"created_at", "gestern"}}, clock), RowReadError);
    EXPECT_THROW(GkvBillingRun::fromJson(Row{{"created_at", 1717243200000}}, clock), RowReadError);
    // Money is just as strict: "1250" is refused because it is text, although its digits form a
    // whole number.
    EXPECT_THROW(GkvBillingRun::fromJson(Row{{"total_cents", "1250"}}, clock), RowReadError);
}

// The number follows the id at each call, so the same object gives GKV-? before the id is set and
// GKV-12 afterwards.
TEST(GkvBillingRunEntity, RunNumber)
{
    GkvBillingRun run;
    EXPECT_EQ(run.runNumber(), u"GKV-?"_s);
    run.id = 12;
    EXPECT_EQ(run.runNumber(), u"GKV-12"_s);
}

TEST(GkvTariffEntity, DefaultsAndStrictPrice)
{
    const GkvTariff tariff = GkvTariff::fromJson(Row::object());
    EXPECT_TRUE(tariff.coPaymentApplicable);
    EXPECT_EQ(tariff.priceCents, 0);
    EXPECT_EQ(tariff.positionNumber, u""_s);
    EXPECT_EQ(tariff.validFrom, std::nullopt);
    EXPECT_FALSE(GkvTariff::fromJson(Row{{"co_payment_applicable", false}}).coPaymentApplicable);
    // Neither an integer in text form nor a day-first date is converted or defaulted; each makes
    // the whole row fail.
    EXPECT_THROW(GkvTariff::fromJson(Row{{"price_cents", "1250"}}), RowReadError);
    EXPECT_THROW(GkvTariff::fromJson(Row{{"valid_from", "01.01.2024"}}), RowReadError);
}

TEST(HealthInsurerEntity, Defaults)
{
    const HealthInsurer insurer = HealthInsurer::fromJson(Row::object());
    EXPECT_EQ(insurer.name, u""_s);
    EXPECT_EQ(insurer.ik, u""_s);
    EXPECT_EQ(insurer.validTo, std::nullopt);
    // The ik is held as text, and a number is refused rather than turned into its digits.
    EXPECT_THROW(HealthInsurer::fromJson(Row{{"ik", 109519005}}), RowReadError);
}
