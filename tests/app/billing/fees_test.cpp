/*
 * The tests cover three small decisions about fees and reminders: whether an invoice already
 * carries a dunning fee, what a missed appointment costs, and whether a practice's bank account
 * counts as connected. The helpers build plain records in memory with just the fields these
 * functions look at, so no service or clock is involved. Table cases put the limits side by side,
 * such as rounding, zero amounts and settings that are not filled in.
 */
#include <optional>
#include <vector>

#include <QString>
#include <gtest/gtest.h>

#include "app/data/billing/auto_reminder_gate.h"
#include "app/data/billing/dunning_fee_utils.h"
#include "app/data/billing/no_show_fee_utils.h"
#include "tests/support/qt_printers.h"

using namespace Qt::StringLiterals;

namespace {

InvoiceItem line(const QString& description, qint64 total, bool deleted = false)
{
    InvoiceItem item;
    item.description = description;
    item.totalCents = total;
    item.deleted = deleted;
    return item;
}

// An empty optional stands for a setting the practice never filled in, which is tested apart from
// a setting of 0.
Office practice(std::optional<QString> mode, std::optional<qint64> cents, std::optional<qint64> percent)
{
    Office office;
    office.noShowFeeMode = std::move(mode);
    office.noShowFeeCents = cents;
    office.noShowFeePercent = percent;
    return office;
}

AppointmentWithDetails visit(std::vector<qint64> prices)
{
    AppointmentWithDetails details;
    for (const qint64 price : prices) {
        Treatment treatment;
        treatment.priceCents = price;
        // The second price is double the first, so the result reveals which of the two was used
        // for the given insurance.
        treatment.bgPriceCents = price * 2;
        details.treatments.push_back(treatment);
    }
    return details;
}

} // namespace

TEST(DunningFee, RecognisedByItsDescription)
{
    EXPECT_TRUE(isDunningFeeDescription(u" MAHNGEBÜHR "_s));
    EXPECT_TRUE(isDunningFeeDescription(u"Mahngebühr"_s));
    EXPECT_FALSE(isDunningFeeDescription(u"Mahngebühr extra"_s));
    EXPECT_FALSE(isDunningFeeDescription(u"Mahngebuehr"_s));

    const std::vector<InvoiceItem> deletedFee{line(u"KG"_s, 4000), line(u"Mahngebühr"_s, 500, true)};
    EXPECT_TRUE(hasBookedDunningFee(deletedFee)) << "a fee once booked is not booked again";
    // A deleted fee still counts as booked, which prevents a second one, but adds nothing to the
    // sum.
    EXPECT_EQ(bookedDunningFeeCents(deletedFee), 0);

    const std::vector<InvoiceItem> twoFees{line(u"mahngebühr "_s, 500), line(u"KG"_s, 4000), line(u"Mahngebühr"_s, 750)};
    EXPECT_TRUE(hasBookedDunningFee(twoFees));
    EXPECT_EQ(bookedDunningFeeCents(twoFees), 1250);
    EXPECT_FALSE(hasBookedDunningFee({line(u"KG"_s, 4000)}));
    EXPECT_EQ(bookedDunningFeeCents({}), 0);
}

TEST(NoShowFee, FixedOrPercentOfTheEstimatedRevenue)
{
    EXPECT_EQ(noShowInvoiceItemDescription(DateTime::local(2025, 3, 7, 9, 30)),
              u"Ausfallhonorar für den Termin am 07.03.2025"_s);

    struct Case {
        const char* name;
        std::optional<Office> office;
        std::vector<qint64> prices;
        std::optional<QString> insurance;
        std::optional<qint64> want;
    };
    // Percentages apply to the sum of all treatments: 50 percent of 4000 + 3000 is 3500. 25
    // percent of 4190 is 1047.5 and goes up to 1048, whereas 1 percent of 49 rounds to 0, and a
    // fee of 0 is reported as no fee. With the professional association the doubled price counts,
    // so 50 percent of 8000 gives 4000. The mode must match exactly, capital letters included.
    const Case cases[] = {
        {"fixed", practice(u"fixed"_s, 1500, 50), {4190}, std::nullopt, 1500},
        {"fixed at 0", practice(u"fixed"_s, 0, 50), {4190}, std::nullopt, std::nullopt},
        {"fixed without amount", practice(u"fixed"_s, std::nullopt, 50), {4190}, std::nullopt, std::nullopt},
        {"percent, 1047.5 rounds up", practice(u"percent"_s, 1500, 25), {4190}, std::nullopt, 1048},
        {"percent of all treatments", practice(u"percent"_s, 0, 50), {4000, 3000}, std::nullopt, 3500},
        {"percent for the given insurance", practice(u"percent"_s, 0, 50), {4000}, u"professionalAssociation"_s, 4000},
        {"percent 0", practice(u"percent"_s, 1500, 0), {4190}, std::nullopt, std::nullopt},
        {"no priced treatments", practice(u"percent"_s, 1500, 25), {}, std::nullopt, std::nullopt},
        {"treatments at 0", practice(u"percent"_s, 1500, 25), {0}, std::nullopt, std::nullopt},
        {"a fee below one cent", practice(u"percent"_s, 0, 1), {49}, std::nullopt, std::nullopt},
        {"capitalised mode", practice(u"Fixed"_s, 1500, 25), {4190}, std::nullopt, std::nullopt},
        {"no mode", practice(std::nullopt, 1500, 25), {4190}, std::nullopt, std::nullopt},
        {"no practice", std::nullopt, {4190}, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A null pointer stands for a practice that is not loaded, and leads to no fee.
        EXPECT_EQ(noShowFeeCentsForAppointment(visit(c.prices), c.insurance, c.office ? &*c.office : nullptr), c.want);
    }
}

TEST(AutoReminderGate, BankAccountConnected)
{
    Office office;
    EXPECT_FALSE(officeBankAccountConnected(&office));
    // Unlike the fee mode, this status is compared without regard to case or surrounding blanks.
    office.bankConnectionStatus = u" Connected "_s;
    EXPECT_TRUE(officeBankAccountConnected(&office));
    office.bankConnectionStatus = u"pending"_s;
    EXPECT_FALSE(officeBankAccountConnected(&office));
    EXPECT_FALSE(officeBankAccountConnected(nullptr));
}
