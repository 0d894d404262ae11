/*
 * Tests the revenue rule for visits without a real prescription and the warning as the yearly
 * limit comes near. Small builders make treatments, prescriptions, visits, invoices and items with
 * just the fields the rule needs. The tests go from the price of one treatment, through the
 * estimate for one visit, to the sum over a year, and end with the limit and its messages. Amounts
 * are whole cents throughout, and euros appear only in the message texts.
 */
#include <optional>
#include <vector>

#include <QString>
#include <gtest/gtest.h>

#include "app/data/billing/small_business.h"
#include "tests/support/qt_printers.h"

using namespace Qt::StringLiterals;

namespace {

Treatment treatment(qint64 price, std::optional<qint64> bgPrice, std::optional<qint64> selfPayPrice)
{
    Treatment t;
    t.name = u"Behandlung"_s;
    t.priceCents = price;
    t.bgPriceCents = bgPrice;
    t.selfPayPriceCents = selfPayPrice;
    return t;
}

// The two treatments have opposite gaps: kKg has no self-pay price and kMt no accident-insurance
// price. For either insurance type one of them uses its special price and the other falls back to
// the normal one.
const Treatment kKg = treatment(4000, 5000, std::nullopt);
const Treatment kMt = treatment(3000, std::nullopt, 3500);

// The type is what makes a placeholder: "orphan", compared without regard to case or blanks, as "
// Orphan " below shows. An empty type stands for a real prescription.
Prescription prescription(qint64 id, std::optional<QString> type, std::optional<QString> insuredType = std::nullopt,
                          bool deleted = false)
{
    Prescription p;
    p.id = id;
    p.type = std::move(type);
    p.insuredType = std::move(insuredType);
    p.deleted = deleted;
    return p;
}

// Placeholders 1 (no insured type) and 3 (self-payer), a real prescription 2, a deleted placeholder 4.
const std::vector<Prescription> kPrescriptions{prescription(1, u" Orphan "_s), prescription(2, std::nullopt),
                                               prescription(3, u"orphan"_s, u"selfPayer"_s),
                                               prescription(4, u"orphan"_s, std::nullopt, true)};

// The defaults describe a visit that counts: completed, in 2025, with both treatments, worth 4000
// + 3000 = 7000 cents at normal prices. Cases override single fields with designated initialisers,
// which must follow the order of declaration here.
struct Visit {
    qint64 id;
    qint64 prescriptionId;
    DateTime start = DateTime::local(2025, 5, 5, 9);
    QString status = u"completed"_s;
    std::vector<Treatment> treatments = {kKg, kMt};
    std::optional<QString> patientInsurance = std::nullopt;
    bool blocker = false;
};

// The end equals the start, since the rule does not look at the length of a visit.
AppointmentWithDetails details(const Visit& visit)
{
    AppointmentWithDetails d;
    d.appointment.id = visit.id;
    d.appointment.prescriptionId = visit.prescriptionId;
    d.appointment.start = visit.start;
    d.appointment.end = visit.start;
    d.appointment.status = visit.status;
    d.appointment.blocker = visit.blocker;
    d.treatments = visit.treatments;
    d.patient.insuranceType = visit.patientInsurance;
    return d;
}

Invoice invoice(qint64 id, const QString& status, const QString& type = u"prescription"_s)
{
    Invoice i;
    i.id = id;
    i.status = status;
    i.type = type;
    return i;
}

// An item without an appointment id belongs to no visit, so its amount must not enter the sum.
InvoiceItem item(qint64 invoiceId, std::optional<qint64> appointmentId, qint64 total, bool deleted = false)
{
    InvoiceItem i;
    i.invoiceId = invoiceId;
    i.appointmentId = appointmentId;
    i.totalCents = total;
    i.deleted = deleted;
    return i;
}

} // namespace

TEST(SmallBusiness, UnitPriceByInsuranceType)
{
    // A missing special price falls back to the normal price and is not read as 0.
    EXPECT_EQ(treatmentUnitPriceCents(kKg, u"professionalAssociation"_s), 5000);
    EXPECT_EQ(treatmentUnitPriceCents(kMt, u"professionalAssociation"_s), 3000) << "no accident-insurance price";
    EXPECT_EQ(treatmentUnitPriceCents(kMt, u"selfPayer"_s), 3500);
    EXPECT_EQ(treatmentUnitPriceCents(kKg, u"selfPayer"_s), 4000) << "no self-pay price";
    EXPECT_EQ(treatmentUnitPriceCents(kKg, u"SelfPayer"_s), 4000) << "the stored text is compared exactly";
    EXPECT_EQ(treatmentUnitPriceCents(kKg, std::nullopt), 4000);

    AppointmentWithDetails visit = details(Visit{.id = 1, .prescriptionId = 1, .patientInsurance = u"selfPayer"_s});
    // Without a given type the patient's own applies: kKg falls back to 4000, kMt has 3500 for
    // self-payers.
    EXPECT_EQ(estimatedAppointmentRevenueCents(visit, std::nullopt), 4000 + 3500) << "the patient's type";
    // A given type replaces the patient's: kKg has 5000 for accident insurance, kMt falls back to
    // 3000.
    EXPECT_EQ(estimatedAppointmentRevenueCents(visit, u"professionalAssociation"_s), 5000 + 3000) << "the given type";
    visit.treatments.clear();
    EXPECT_EQ(estimatedAppointmentRevenueCents(visit, std::nullopt), 0);
}

TEST(SmallBusiness, YearlyUsageCountsAppointmentsWithoutPrescription)
{
    struct Case {
        const char* name;
        std::vector<Visit> visits;
        std::vector<Invoice> invoices;
        std::vector<InvoiceItem> items;
        qint64 want;
    };
    // A visit counts when its prescription is a placeholder that is not deleted and it starts in
    // the year asked for. If a billed invoice has items for it, their sum is taken, even when that
    // is 0 or the patient did not show up. Otherwise the price list decides, and cancelled visits
    // and blockers give 0. Draft and storno invoices do not count as billed, so those visits are
    // estimated at 7000. In the case with several items, 2000 + 1500 count, while the deleted 999
    // and the 500 without an appointment do not.
    const Case cases[] = {
        {"placeholder, not invoiced: the price list", {{.id = 10, .prescriptionId = 1}}, {}, {}, 7000},
        {"real prescription, even invoiced", {{.id = 10, .prescriptionId = 2}}, {invoice(1, u"paid"_s)},
         {item(1, 10, 9900)}, 0},
        {"deleted placeholder", {{.id = 10, .prescriptionId = 4}}, {}, {}, 0},
        {"invoiced at 0 cents on a paid invoice", {{.id = 10, .prescriptionId = 1}}, {invoice(1, u" PAID"_s)},
         {item(1, 10, 0)}, 0},
        {"items of one appointment add up", {{.id = 10, .prescriptionId = 1}}, {invoice(1, u"issued"_s)},
         {item(1, 10, 2000), item(1, 10, 1500), item(1, 10, 999, true), item(1, std::nullopt, 500)}, 3500},
        {"draft invoice: estimated", {{.id = 10, .prescriptionId = 1}}, {invoice(1, u"draft"_s)}, {item(1, 10, 100)},
         7000},
        {"storno invoice: estimated", {{.id = 10, .prescriptionId = 1}}, {invoice(1, u"issued"_s, u"storno"_s)},
         {item(1, 10, -7000)}, 7000},
        {"cancelled without invoice", {{.id = 10, .prescriptionId = 1, .status = u"canceledByPatient"_s}}, {}, {}, 0},
        {"no-show invoiced", {{.id = 10, .prescriptionId = 1, .status = u"didNotShowUp"_s}}, {invoice(1, u"paid"_s)},
         {item(1, 10, 1500)}, 1500},
        {"blocker", {{.id = 10, .prescriptionId = 1, .blocker = true}}, {}, {}, 0},
        {"31 December of the previous year", {{.id = 10, .prescriptionId = 1, .start = DateTime::local(2024, 12, 31, 18)}},
         {}, {}, 0},
        {"1 January", {{.id = 10, .prescriptionId = 1, .start = DateTime::local(2025, 1, 1, 8)}}, {}, {}, 7000},
        {"self-payer without self-pay price: price_cents",
         {{.id = 10, .prescriptionId = 1, .treatments = {kKg}, .patientInsurance = u"selfPayer"_s}}, {}, {}, 4000},
        {"accident insurance price",
         {{.id = 10, .prescriptionId = 1, .treatments = {kKg}, .patientInsurance = u"professionalAssociation"_s}}, {},
         {}, 5000},
        {"the placeholder's insured type beats the patient's",
         {{.id = 10, .prescriptionId = 3, .patientInsurance = u"professionalAssociation"_s}}, {}, {}, 4000 + 3500},
        {"several appointments",
         {{.id = 10, .prescriptionId = 1}, {.id = 11, .prescriptionId = 3}, {.id = 12, .prescriptionId = 2}},
         {invoice(1, u"issued"_s)}, {item(1, 11, 1234)}, 7000 + 1234},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<AppointmentWithDetails> appointments;
        for (const Visit& visit : c.visits)
            appointments.push_back(details(visit));
        // All cases share the same prescriptions, so the prescription id in a visit selects its
        // kind: 1 and 3 are placeholders, 2 is real, 4 is deleted.
        const SmallBusinessUsage usage = smallBusinessUsageForYear(appointments, c.items, c.invoices, kPrescriptions, 2025);
        EXPECT_EQ(usage.revenueCents, c.want);
        EXPECT_EQ(usage.year, 2025);
    }
}

TEST(SmallBusiness, LimitAndWarning)
{
    // The limit is 2'500'000 cents, or 25,000.00 €. The warning starts when 50'000 cents or less
    // remain, so this amount is the first to trigger it and 2'449'999 does not.
    const SmallBusinessUsage atMargin{2'450'000, 2025};
    EXPECT_EQ(atMargin.remainingCents(), 50'000);
    EXPECT_TRUE(atMargin.warning());
    EXPECT_FALSE(atMargin.exceeded());
    const SmallBusinessUsage atLimit{2'500'000, 2025};
    EXPECT_TRUE(atLimit.warning());
    // Reaching the limit exactly is still within it; one cent more exceeds it and makes the
    // remainder negative.
    EXPECT_FALSE(atLimit.exceeded());
    const SmallBusinessUsage above{2'500'001, 2025};
    EXPECT_TRUE(above.warning());
    EXPECT_TRUE(above.exceeded());
    EXPECT_EQ(above.remainingCents(), -1);
    EXPECT_FALSE(SmallBusinessUsage({2'449'999, 2025}).warning());

    const SmallBusinessUsage usage{2'400'000, 2025};
    // The first argument is added to the usage before the check: 2'400'000 + 49'999 = 2'449'999
    // stays just below the warning, so there is no message.
    EXPECT_EQ(smallBusinessWarningMessage(49'999, usage), std::nullopt);
    EXPECT_EQ(smallBusinessWarningMessage(50'000, usage),
              u"Kleinunternehmergrenze: Mit diesen Terminen ohne Rezept sind 24500,00 € von 25000,00 € erreicht — nur "
              u"noch 500,00 € bis zur Grenze (§ 19 UStG)."_s);
    // The sum is exactly 2'500'000, so the text still speaks of nearing the limit, with 0,00 €
    // left.
    EXPECT_EQ(smallBusinessWarningMessage(100'000, usage),
              u"Kleinunternehmergrenze: Mit diesen Terminen ohne Rezept sind 25000,00 € von 25000,00 € erreicht — nur "
              u"noch 0,00 € bis zur Grenze (§ 19 UStG)."_s);
    // 100 cents over the limit switch to the other wording, which names the new total and no
    // remainder.
    EXPECT_EQ(smallBusinessWarningMessage(100'100, usage),
              u"Kleinunternehmergrenze: Mit diesen Terminen ohne Rezept sind 25001,00 € erreicht — die 25000,00 €-Grenze "
              u"(§ 19 UStG) ist überschritten."_s);
}
