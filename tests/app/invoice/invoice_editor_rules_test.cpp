// The invoice editor's rules without a screen: default positions, the reopened draft, billed days, labels,
// answer and payer-type reading, the autocomplete and the paper's page split.

#include <gtest/gtest.h>

#include "app/data/billing/invoice_metadata.h"
#include "app/data/services/mail/mail_failure.h"
#include "app/ui/office/screens/invoice/invoice_editor/invoice_editor_rules.h"
#include "tests/app/invoice/invoice_editor_world.h"

using namespace Qt::StringLiterals;

namespace invoice_editor_test {

using namespace invoice_editor;

// Calls the editor's rule functions directly with small hand-built values and compares what they
// return, with no widget or event loop involved. Structured results are first flattened to short
// strings, so one list comparison covers content and order together and a failure prints readably.
// Most tests run a table of named cases through one function and put the name in the trace. Draft
// lines appear as "KG x5 @3000", which is description, quantity and unit price in cents.
QStringList ruleLines(const std::vector<InvoiceLineDraft>& draftLines)
{
    QStringList out;
    for (const InvoiceLineDraft& l : draftLines)
        out << u"%1 x%2 @%3"_s.arg(l.description).arg(l.quantity).arg(l.unitPriceCents);
    return out;
}

// Type and name are fixed, so two rows can differ in appointment, analog flag, code and price
// alone. That makes it clear which of these fields decides whether positions merge.
AppointmentHeilpraktikerItem editorHpItem(qint64 appointmentId, bool analog, const QString& code, qint64 price)
{
    AppointmentHeilpraktikerItem row;
    row.appointmentId = appointmentId;
    row.officeId = 1;
    row.type = u"GebüH"_s;
    row.code = code;
    row.name = u"Beratung"_s;
    row.priceCents = price;
    row.isAnalog = analog;
    return row;
}

// The descriptions P0, P1 and so on keep the lines distinct. The page tests depend on how many
// lines there are, the quantity test on the quantity they share.
std::vector<InvoiceLineDraft> draftLines(int count, qint64 quantity = 1)
{
    std::vector<InvoiceLineDraft> result;
    for (int i = 0; i < count; ++i)
        result.push_back({.description = u"P%1"_s.arg(i), .quantity = quantity, .unitPriceCents = 100});
    return result;
}


TEST(InvoiceEditorRules, DefaultPositionsFollowWhatWasBookedAndWhatTookPlace)
{
    // Two treatments share the name KG but not the price, so a merge that looked at the name alone
    // would fail the second case below.
    const Treatment kg = treatment(1, u"KG"_s, 3000);
    const Treatment kgDear = treatment(2, u"KG"_s, 3500);
    const Treatment mt = treatment(3, u"MT"_s, 4000);
    Office withHomeFee = EditorWorld::defaultOffice();
    withHomeFee.homeVisitFeeCents = 1500;
    Office withFee = EditorWorld::defaultOffice();
    withFee.noShowFeeMode = u"fixed"_s;
    withFee.noShowFeeCents = 2500;
    // Takes the appointment by value and returns the changed copy, so it can wrap a visit right
    // inside the case table.
    const auto homeVisit = [](AppointmentWithDetails a) {
        a.appointment.homeVisit = true;
        return a;
    };
    struct Case {
        const char* name;
        std::vector<AppointmentWithDetails> appointments;
        std::vector<AppointmentHeilpraktikerItem> heilpraktiker;
        std::optional<Office> office;
        std::optional<PrescriptionWithDetails> prescription;
        QStringList want;
    };
    // Lines merge when both name and price agree: five visits with KG at 3000 give one line x5,
    // while 3000 and 3500 stay two lines. With nothing booked, the quantity is the number of
    // visits that took place, so three visits with one no-show give x2. Naturopath rows merge
    // across appointments 1 and 2, but the analog flag keeps the third row apart. The missed
    // visit's own KG is not billed; its fee of 2500 stands in its place.
    const Case cases[] = {
        {"one treatment five times",
         {visit(1, 3, {kg}), visit(2, 4, {kg}), visit(3, 5, {kg}), visit(4, 6, {kg}), visit(5, 7, {kg})},
         {}, EditorWorld::defaultOffice(), prescription(), {u"KG x5 @3000"_s}},
        {"one name at two prices", {visit(1, 3, {kg}), visit(2, 4, {kgDear})}, {}, EditorWorld::defaultOffice(),
         prescription(), {u"KG x1 @3000"_s, u"KG x1 @3500"_s}},
        {"none booked: the prescription's treatments times what took place",
         {visit(1, 3), visit(2, 4), visit(3, 5, {}, u"didNotShowUp"_s)}, {}, EditorWorld::defaultOffice(),
         prescription({kg, mt}), {u"KG x2 @3000"_s, u"MT x2 @4000"_s}},
        {"nothing known: one unpriced physiotherapy line", {visit(1, 3), visit(2, 4)}, {},
         EditorWorld::defaultOffice(), prescription(), {u"Physiotherapeutische Behandlung x2 @0"_s}},
        {"naturopath positions replace the physiotherapy line and merge by key", {visit(1, 3), visit(2, 4)},
         {editorHpItem(1, true, u"1"_s, 2000), editorHpItem(2, true, u"1"_s, 2000), editorHpItem(2, false, u"1"_s, 2000)},
         EditorWorld::defaultOffice(), prescription(),
         {u"analog GebüH 1 – Beratung x2 @2000"_s, u"GebüH 1 – Beratung x1 @2000"_s}},
        {"a no-show adds its fee, no quantity", {visit(1, 3, {kg}), visit(2, 4, {kg}, u"didNotShowUp"_s)}, {},
         withFee, prescription(), {u"KG x1 @3000"_s, u"Ausfallhonorar für den Termin am 04.03.2025 x1 @2500"_s}},
        {"home-visit fee 0 adds nothing", {homeVisit(visit(1, 3, {kg}))}, {}, EditorWorld::defaultOffice(),
         prescription(), {u"KG x1 @3000"_s}},
        {"home-visit fee per home visit", {homeVisit(visit(1, 3, {kg})), homeVisit(visit(2, 4, {kg})), visit(3, 5, {kg})},
         {}, withHomeFee, prescription(), {u"KG x3 @3000"_s, u"Hausbesuch-Pauschale x2 @1500"_s}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ruleLines(buildDraftItems(c.appointments, c.heilpraktiker, c.office, c.prescription)), c.want);
    }
    // The fee line names the appointment it bills.
    const auto fees = buildNoShowItems({visit(2, 4, {kg}, u"canceledLate"_s)}, prescription(), withFee);
    // Stops the test here if the size is wrong, because the next line indexes into the vector.
    ASSERT_EQ(fees.size(), 1u);
    EXPECT_EQ(fees[0].appointmentId, 2);
}

// The input is out of order on purpose. Visits 1, 5 and 3 fall on days 3, 5 and 9, so the expected
// ids also prove sorting by time. Visit 2 drops out because the patient cancelled, visit 4 because
// of its flag; a late cancellation stays, since it can carry a fee.
TEST(InvoiceEditorRules, BillableFilterKeepsMissedAppointmentsAndDropsPlainCancellations)
{
    AppointmentWithDetails nonBillable = visit(4, 6);
    nonBillable.appointment.nonBillable = true;
    const std::vector<AppointmentWithDetails> billable = billableAppointments(
        {visit(3, 9), visit(1, 3, {}, u"didNotShowUp"_s), visit(2, 4, {}, u"canceledByPatient"_s), nonBillable,
         visit(5, 5, {}, u"canceledLate"_s)});
    QList<qint64> ids;
    for (const auto& a : billable)
        ids << *a.appointment.id;
    EXPECT_EQ(ids, (QList<qint64>{1, 5, 3}));
}

TEST(InvoiceEditorRules, OnlyTheNewestOpenDraftIsReopened)
{
    const DateTime march = DateTime::local(2025, 3, 1);
    const DateTime april = DateTime::local(2025, 4, 1);
    // The padded, capitalised type must still be recognised as a storno, so the rule has to
    // compare it trimmed and without regard to case.
    Invoice storno = storedInvoice(5, u"draft"_s, april);
    storno.type = u" Storno "_s;
    Invoice deleted = storedInvoice(6, u"draft"_s, april);
    deleted.deleted = true;
    struct Case {
        const char* name;
        std::vector<Invoice> invoices;
        std::optional<qint64> want;
    };
    // Paid, issued and cancelled invoices do not count as open, even when they are newer than the
    // draft. The status is also matched without regard to case, as "Draft" in the third case
    // shows. In the last case the invoice belongs to prescription 21 while the search asks for 20.
    const Case cases[] = {
        {"a cancelled and a paid invoice: a new draft",
         {storedInvoice(1, u"cancelled"_s, march), storedInvoice(2, u"paid"_s, april), storedInvoice(3, u"issued"_s, april)},
         std::nullopt},
        {"an open draft beside a paid one", {storedInvoice(2, u"paid"_s, april), storedInvoice(1, u"draft"_s, march)}, 1},
        {"two drafts: the newer", {storedInvoice(1, u"draft"_s, march), storedInvoice(2, u"Draft"_s, april)}, 2},
        {"never a storno or a deleted one", {storno, deleted}, std::nullopt},
        {"another prescription's draft", {storedInvoice(1, u"draft"_s, march, 21)}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<Invoice> found = findExistingInvoice(c.invoices, 20);
        // The id is itself optional, so both sides compare as optionals and "nothing found" equals
        // nullopt.
        EXPECT_EQ(found ? found->id : std::nullopt, c.want);
    }

    // Without a prescription, the invoice is tied to its appointments by the ids encoded in its
    // notes. They are stored as 12, 11 and searched as 11, 12, so order does not matter, but the
    // sets must be equal: 11 alone finds nothing.
    Invoice manual = storedInvoice(8, u"draft"_s, march, 0);
    manual.prescriptionId.reset();
    manual.notes = encodeInvoiceMetadata({12, 11});
    EXPECT_TRUE(findExistingInvoiceForAppointments({manual}, 7, {11, 12}));
    EXPECT_FALSE(findExistingInvoiceForAppointments({manual}, 7, {11}));
    EXPECT_FALSE(findExistingInvoiceForAppointments({manual}, std::nullopt, {11, 12}));
    // The ordinary invoice also names appointment 11 in its notes, yet the no-show search must not
    // return it.
    Invoice noShow = manual;
    noShow.type = u"no_show"_s;
    noShow.notes = encodeInvoiceMetadata({11});
    EXPECT_TRUE(findExistingNoShowInvoice({noShow}, 11));
    EXPECT_FALSE(findExistingNoShowInvoice({manual}, 11));
}

TEST(InvoiceEditorRules, ServiceDatesAreSavedOnlyWhenTheUserMovedOne)
{
    // The starts carry a time of day and the chosen dates do not, so the comparison has to go by
    // calendar day; otherwise untouched dates would look moved.
    const QList<DateTime> starts{DateTime::local(2025, 3, 3, 9), DateTime::local(2025, 3, 5, 14)};
    const QList<DateTime> sameDays{DateTime::local(2025, 3, 3), DateTime::local(2025, 3, 5)};
    const QList<DateTime> moved{DateTime::local(2025, 3, 3), DateTime::local(2025, 3, 6)};
    EXPECT_EQ(serviceDatesForInvoice(starts, std::nullopt), std::nullopt);
    EXPECT_EQ(serviceDatesForInvoice(starts, sameDays), std::nullopt);
    // One date for two appointments cannot be matched up, so it counts as no change here, and the
    // last check falls back to the appointments' own starts.
    EXPECT_EQ(serviceDatesForInvoice(starts, QList<DateTime>{moved[0]}), std::nullopt);
    // Once one day differs, 5 March against 6 March, the whole list is stored and not just the
    // moved entry.
    EXPECT_EQ(serviceDatesForInvoice(starts, moved), Invoice::encodeServiceDates(moved));
    EXPECT_EQ(resolveServiceDates(moved, starts), moved);
    EXPECT_EQ(resolveServiceDates(QList<DateTime>{moved[0]}, starts), starts);
}

TEST(InvoiceEditorRules, LabelsAnswersAndPayerTypes)
{
    // The variants are copies that differ in one field each, which shows the precedence: a public
    // number wins and is trimmed, then comes the id, then "Entwurf" for an invoice without id.
    // R2503-00042 is built from March 2025 and id 42 padded to five digits.
    Invoice numbered = storedInvoice(42, u"draft"_s, DateTime::local(2025, 3, 14));
    Invoice unsaved = numbered;
    unsaved.id.reset();
    Invoice named = numbered;
    named.publicInvoiceNumber = u" 2025-0007 "_s;
    EXPECT_EQ(invoiceNumberLabel(std::nullopt), u"Wird beim Erstellen vergeben"_s);
    EXPECT_EQ(invoiceNumberLabel(unsaved), u"Entwurf"_s);
    EXPECT_EQ(invoiceNumberLabel(numbered), u"R2503-00042"_s);
    EXPECT_EQ(invoiceNumberLabel(named), u"2025-0007"_s);

    struct IntCase {
        const char* name;
        Row value;
        qint64 want;
    };
    // A fraction is cut, not rounded, so 1.7 gives 1. Text that is no number, null and a list all
    // give 0 instead of failing.
    const IntCase ints[] = {{"integer", 1, 1},    {"text", "1", 1},     {"fraction", 1.7, 1},
                            {"letters", "abc", 0}, {"null", nullptr, 0}, {"list", Row::array({1}), 0}};
    for (const IntCase& c : ints) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(asInt(c.value), c.want);
    }
    // Takes the first entry of a list; an empty list or a bare text means that there was no
    // failure.
    EXPECT_EQ(firstFailure(Row::array({"X", "Y"})), u"X"_s);
    EXPECT_EQ(firstFailure(Row::array()), std::nullopt);
    EXPECT_EQ(firstFailure(Row("X")), std::nullopt);

    struct PayerCase {
        std::optional<QString> raw;
        QString want;
    };
    // A missing or empty payer falls back to self_pay. German words and code names for the same
    // payer must end in the same value.
    const PayerCase payers[] = {{std::nullopt, u"self_pay"_s},           {u""_s, u"self_pay"_s},
                                {u"BG"_s, u"accident_insurer"_s},         {u"professionalAssociation"_s, u"accident_insurer"_s},
                                {u"Selbstzahler"_s, u"self_pay"_s},       {u"selfPayer"_s, u"self_pay"_s},
                                {u"Privatpatient"_s, u"self_pay"_s},      {u"gesetzlich"_s, u"insurance"_s}};
    for (const PayerCase& c : payers) {
        SCOPED_TRACE(c.raw.value_or(u"(none)"_s).toStdString());
        EXPECT_EQ(normalizePayerType(c.raw), c.want);
    }
    // Each line becomes description, quantity and cents joined by "|", and lines are joined by
    // ";". A price of 0 is written out, so pricing a free line later changes the fingerprint.
    EXPECT_EQ(fingerprintOf({{.description = u"KG"_s, .quantity = 2, .unitPriceCents = 3000},
                             {.description = u"MT"_s, .quantity = 1, .unitPriceCents = 0}}),
              u"KG|2|3000;MT|1|0"_s);
}

TEST(InvoiceEditorRules, SuggestionsOfferBlocksUnusedTreatmentsAndTheCatalogueForANaturopath)
{
    HeilpraktikerServiceBlock block;
    block.id = 9;
    block.name = u"Erstanamnese"_s;
    // This block has no id and must therefore not be offered.
    HeilpraktikerServiceBlock unsaved;
    unsaved.name = u"Neu"_s;
    HeilpraktikerCatalogEntry entry;
    entry.type = u"GebüH"_s;
    entry.code = u"1"_s;
    entry.name = u"Beratung"_s;
    entry.priceMaxCents = 2500;
    // MT is offered trimmed, and the third treatment has a blank name and is left out. KG is
    // missing from the results because the page already holds " kg ", which matches after trimming
    // and ignoring case.
    const std::vector<Treatment> treatments{treatment(1, u"KG"_s, 3000), treatment(2, u" MT "_s, 4000),
                                            treatment(3, u"  "_s, 100)};
    const std::vector<InvoiceLineDraft> used{{.description = u" kg "_s}};
    const auto labels = [](const std::vector<InvoiceItemSuggestion>& s) {
        QStringList out;
        for (const auto& x : s)
            out << x.label + (x.serviceBlock ? u" (Block)"_s : u" %1"_s.arg(x.unitPriceCents));
        return out;
    };
    EXPECT_EQ(labels(autocompleteSuggestions(used, {block, unsaved}, treatments, {entry}, false, std::nullopt)),
              (QStringList{u"Erstanamnese (Block)"_s, u"MT 4000"_s}));
    // With the naturopath flag set, the catalogue entry follows the blocks and treatments, priced
    // at its maximum of 2500.
    EXPECT_EQ(labels(autocompleteSuggestions(used, {block}, treatments, {entry}, true, std::nullopt)),
              (QStringList{u"Erstanamnese (Block)"_s, u"MT 4000"_s, u"GebüH 1 – Beratung 2500"_s}));

    // Twelve usable entries and one blank one. An empty query is capped at 8, and " EINTRAG 1"
    // finds 1, 10 and 11 because it is trimmed, ignores case and matches part of a label.
    std::vector<InvoiceItemSuggestion> many;
    for (int i = 0; i < 12; ++i)
        many.push_back({u"Eintrag %1"_s.arg(i), 100, std::nullopt});
    many.push_back({u"  "_s, 100, std::nullopt});
    EXPECT_EQ(matchingSuggestions(many, u""_s).size(), 8u);
    EXPECT_EQ(labels(matchingSuggestions(many, u" EINTRAG 1"_s)),
              (QStringList{u"Eintrag 1 100"_s, u"Eintrag 10 100"_s, u"Eintrag 11 100"_s}));

    // Five lines have quantity 10 and one has 1, so the most frequent quantity is 10. A tie
    // between 2 and 3 yields 3, and an empty page yields 1.
    std::vector<InvoiceLineDraft> page = draftLines(5, 10);
    page.push_back({.description = u"X"_s, .quantity = 1});
    EXPECT_EQ(defaultQuantityForSuggestion(page), 10);
    EXPECT_EQ(defaultQuantityForSuggestion({{.quantity = 2}, {.quantity = 3}}), 3);
    EXPECT_EQ(defaultQuantityForSuggestion({}), 1);
}

TEST(InvoiceEditorRules, PositionsAreCutIntoPaperPages)
{
    // Writes a page as start index plus number of positions. The T appears when the page carries
    // both the totals and the QR code, so a page with one of them reads like a page with neither.
    const auto shape = [](const std::vector<InvoiceEditorPageSpec>& pages) {
        QStringList out;
        for (const auto& p : pages)
            out << u"%1+%2%3"_s.arg(p.startIndex).arg(p.items.size()).arg(p.showTotals && p.showPaymentQr ? u"T"_s : u""_s);
        return out;
    };
    struct Case {
        const char* name;
        int positions;
        QString dates;
        bool basis;
        QStringList want;
    };
    const QString longDates(130, u'x');
    // The totals and QR code take room: six positions fit beside them, but a seventh pushes them
    // to a second page that may hold no positions. Without them the first page takes 10 and a
    // following page 20, so 35 splits into 10, 20 and 5. Long dates cost the first page two rows
    // and the basis line one more, leaving 8 and then 7.
    const Case cases[] = {
        {"six fit one page", 6, {}, false, {u"0+6T"_s}},
        {"seven: the total moves to page two", 7, {}, false, {u"0+7"_s, u"7+0T"_s}},
        {"35 at capacity 10", 35, {}, false, {u"0+10"_s, u"10+20"_s, u"30+5T"_s}},
        {"long dates take two lines", 12, longDates, false, {u"0+8"_s, u"8+4T"_s}},
        {"and the basis line one more", 12, longDates, true, {u"0+7"_s, u"7+5T"_s}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(shape(buildInvoiceEditorPageSpecs(draftLines(c.positions), c.dates, c.basis)), c.want);
    }
    EXPECT_EQ(resolveFirstPageWithoutQrCapacity(longDates, false), 8);
    EXPECT_EQ(resolveFirstPageWithoutQrCapacity(longDates, true), 7);
    // However long the dates are, the first page keeps room for 4 positions.
    EXPECT_EQ(resolveFirstPageWithoutQrCapacity(QString(2000, u'x'), true), 4);
    EXPECT_EQ(resolveFirstPageWithoutQrCapacity(u"  kurz  "_s, false), 10);

    // The result is a page index counted from 0. Nine positions leave one row free on the first
    // page, so the add row stays there; ten fill it and move the add row to the second page. An
    // empty invoice still gets its add row on the first page.
    EXPECT_EQ(resolveInlineAddPageIndex({}, {}, false), 0);
    EXPECT_EQ(resolveInlineAddPageIndex(draftLines(5), {}, false), 0);
    EXPECT_EQ(resolveInlineAddPageIndex(draftLines(9), {}, false), 0);
    EXPECT_EQ(resolveInlineAddPageIndex(draftLines(10), {}, false), 1);
}

} // namespace invoice_editor_test
