// The bank booking page over scripted streams: which invoices the dialog offers and how its search and
// sort read, the hint rows, the actions with their toasts and the closing page, and the grid's columns.
#include <gtest/gtest.h>

#include "app/ui/office/screens/invoice/bank_transaction_detail/bank_transaction_detail_screen.h"
#include "app/ui/office/screens/invoice/invoice_detail/invoice_booking_table.h"
#include "app/ui/shared/views/layout/masonry_grid.h"
#include "platform/async/detach.h"
#include "platform/reactive/subjects.h"
#include "tests/app/invoice/invoice_world.h"
#include "tests/app/views/kit_support.h"

using namespace Qt::StringLiterals;
using lumrik::test::drainEvents;
using lumrik::test::KitWindow;

namespace {

// Every invoice belongs to patient 7 and is created in March 2025, so the day alone decides the
// order by date. The total is in cents.
Invoice invoiceOf(qint64 id, const QString& status, int day, qint64 totalCents, std::optional<qint64> prescriptionId = {},
                  const QString& type = u"prescription"_s)
{
    Invoice i;
    i.id = id;
    i.patientId = 7;
    i.prescriptionId = prescriptionId;
    i.status = status;
    i.type = type;
    i.createdAt = DateTime::local(2025, 3, day, 10);
    i.totalCents = totalCents;
    return i;
}

// The two numbers differ in meaning: appointments is how many are really attached, of is how many
// were prescribed. With 4 and 6 the invoice list can read "4 von 6".
PrescriptionWithDetails prescriptionOf(qint64 id, const QString& first, const QString& last, int appointments, int of)
{
    PrescriptionWithDetails p;
    p.prescription.id = id;
    p.prescription.firstName = first;
    p.prescription.lastName = last;
    p.prescription.numberOfAppointments = of;
    for (int i = 0; i < appointments; ++i) {
        Appointment a;
        a.id = 100 + i;
        p.appointments.push_back(a);
    }
    return p;
}

// The id has to match the transactionId that BankWorld passes to the view model. The amount is in
// euros as a floating-point number, unlike the invoice totals in cents, so comparing the two needs
// a conversion.
BankTransaction booking(double amount, std::optional<qint64> invoiceId = {}, const QString& status = u"unmatched"_s)
{
    BankTransaction t;
    t.id = 5;
    t.officeId = 1;
    t.amount = amount;
    t.matchedInvoiceId = invoiceId;
    t.matchingStatus = status;
    t.purpose = u"Rechnung R2503-00042"_s;
    t.counterpartyName = u"Anna Müller-Schmidt"_s;
    t.counterpartyIban = u"DE02120300000000202051"_s;
    t.bookingDate = DateTime::local(2025, 3, 12);
    t.valueDate = DateTime::local(2025, 3, 13);
    return t;
}

// The three subjects stand for the streams the page listens to; nothing is shown until a test adds
// values. The callbacks write into this object, so it has to outlive the view model.
struct BankWorld {
    Subject<std::optional<BankTransaction>> transaction;
    Subject<std::vector<Invoice>> invoices;
    Subject<std::vector<PrescriptionWithDetails>> prescriptions;
    std::shared_ptr<FakeToastService> toasts = std::make_shared<FakeToastService>();
    // Read when an action runs, so a test can switch between success and refusal on the same view
    // model.
    bool serviceAnswer = true;
    std::vector<std::pair<qint64, qint64>> assigned; // booking, invoice
    int marked = 0;

    std::shared_ptr<BankTransactionDetailViewModel> make()
    {
        BankTransactionDetailViewModel::Dependencies d;
        d.transactionId = 5;
        d.transaction = transaction;
        d.invoices = invoices;
        d.prescriptions = prescriptions;
        d.toasts = toasts;
        d.assignInvoice = [this](BankTransaction t, Invoice i) {
            assigned.emplace_back(*t.id, *i.id);
            return invoice_test::ready(serviceAnswer);
        };
        d.markAsOtherOutput = [this](BankTransaction) {
            ++marked;
            return invoice_test::ready(serviceAnswer);
        };
        return std::make_shared<BankTransactionDetailViewModel>(std::move(d));
    }
    // Sends one booking, six invoices and two prescriptions through the streams and lets the
    // listeners run. Call it after make when the test is about the page reacting to new values.
    void seed(const BankTransaction& t)
    {
        transaction.add(t);
        // Only 42, 43 and 47 are open for assignment. 44 is paid, 45 cancelled, and 46 is issued
        // but of type " Storno", which must be recognised despite the blank and the capital
        // letter. 42 and 43 belong to prescriptions 1 and 2, while 47 has none.
        invoices.add({invoiceOf(42, u"issued"_s, 1, 9000, 1), invoiceOf(43, u"draft"_s, 5, 5000, 2),
                      invoiceOf(44, u"paid"_s, 6, 100), invoiceOf(45, u"cancelled"_s, 7, 100),
                      invoiceOf(46, u"issued"_s, 8, 100, {}, u" Storno"_s), invoiceOf(47, u"issued"_s, 2, 7000)});
        prescriptions.add({prescriptionOf(1, u"Anna"_s, u"Schmidt"_s, 4, 6), prescriptionOf(2, u"Bernd"_s, u"Zeller"_s, 2, 0)});
        drainEvents();
    }
};

// Keeps the order of the list, so comparing ids checks filter and sorting together. Each invoice
// must have an id.
QList<qint64> ids(const std::vector<Invoice>& invoices)
{
    QList<qint64> out;
    for (const Invoice& i : invoices)
        out << *i.id;
    return out;
}

TEST(BankTransactionDetailRules, SignedCentsAndDifference)
{
    struct Case { qint64 cents; QString want; };
    // Zero carries a plus sign, amounts below one euro keep the leading zero (-5 cents is "-0,05
    // €"), and thousands are not grouped.
    const Case cases[] = {{0, u"+0,00 €"_s}, {1000, u"+10,00 €"_s}, {-5, u"-0,05 €"_s}, {-123456, u"-1234,56 €"_s}};
    for (const auto& c : cases)
        EXPECT_EQ(formatSignedCents(c.cents), c.want);
    // The difference is booking minus invoice: 100.00 € against 9000 cents gives 1000, positive
    // when too much was paid.
    EXPECT_EQ(bankAmountDifferenceCents(booking(100.0), invoiceOf(1, u"issued"_s, 1, 9000)), 1000);
    // The amount is rounded to whole cents first, so 90.004 € equals 9000 cents and leaves no
    // difference.
    EXPECT_EQ(bankAmountDifferenceCents(booking(90.004), invoiceOf(1, u"issued"_s, 1, 9000)), 0);
    // Blanks are removed and letters lower-cased, but a tab stays in the text.
    EXPECT_EQ(normalizeBankSearchValue(u"R2503 -000\t"_s), u"r2503-000\t"_s);
}

TEST(BankTransactionDetailViewModel, OffersOpenInvoicesAndSearchesWithoutBlanks)
{
    BankWorld world;
    auto vm = world.make();
    world.seed(booking(100.0));
    EXPECT_EQ(ids(vm->filteredOpenInvoices()), (QList<qint64>{43, 47, 42})); // newest first
    struct Case { const char* query; QList<qint64> want; };
    // The query and the searched text are both stripped of blanks, so "r2503 -000" finds all three
    // invoice numbers and "4 von" finds the one with four appointments. The dot in "r2503.000" is
    // an ordinary character, not a pattern, and finds nothing. Patient names and the total in
    // German notation are searched as well.
    const Case cases[] = {
        {"r2503 -000", {43, 47, 42}},
        {"r2503-00042", {42}},
        {"r2503.000", {}},
        {"4 von", {42}},
        {"zeller", {43}},
        {"70,00", {47}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.query);
        vm->searchController()->setText(QString::fromUtf8(c.query));
        EXPECT_EQ(ids(vm->filteredOpenInvoices()), c.want);
    }
    vm->searchController()->clear();
    vm->sortInvoices(u"total"_s, true);
    // By total the order is 5000, 7000, 9000, which happens to equal the order by date; the
    // descending check below is what shows that sorting took effect.
    EXPECT_EQ(ids(vm->filteredOpenInvoices()), (QList<qint64>{43, 47, 42}));
    vm->sortInvoices(u"total"_s, false);
    EXPECT_EQ(ids(vm->filteredOpenInvoices()), (QList<qint64>{42, 47, 43}));
    vm->sortInvoices(u"patient"_s, true);
    EXPECT_EQ(ids(vm->filteredOpenInvoices()), (QList<qint64>{42, 43, 47})); // Anna, Bernd, "Patient 7"

    // Without prescription: the patient id and "-".
    const Invoice bare = invoiceOf(47, u"issued"_s, 2, 7000);
    EXPECT_EQ(vm->patientNameForInvoice(bare), u"Patient 7"_s);
    EXPECT_EQ(vm->appointmentsTextForInvoice(bare), u"-"_s);
    vm->dispose();
}

TEST(BankTransactionDetailScreen, HintRowsFollowAmountAndSender)
{
    struct Case {
        const char* name;
        double amount;
        QString counterparty;
        QString amountRow;
        bool amountWarning;
        bool senderWarning;
    };
    // The assigned invoice is 42 over 90.00 € for Anna Schmidt. The sender matches although the
    // bank names her Müller-Schmidt, and "AB" gives no warning since it holds no word to compare.
    // Amount and sender are judged separately: 100 € from the right person warns about the amount
    // alone.
    const Case cases[] = {
        {"overpaid", 100.0, u"Anna Müller-Schmidt"_s,
         u"Betrag: 100,00 € · Rechnungsbetrag: 90,00 € · Differenz: +10,00 €"_s, true, false},
        {"exact", 90.0, u"Anna Müller-Schmidt"_s, u"Betrag: 90,00 € · Rechnungsbetrag: 90,00 €"_s, false, false},
        {"other sender", 90.0, u"Karl Berger"_s, u"Betrag: 90,00 € · Rechnungsbetrag: 90,00 €"_s, false, true},
        {"no name words", 90.0, u"AB"_s, u"Betrag: 90,00 € · Rechnungsbetrag: 90,00 €"_s, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        BankWorld world;
        KitWindow window(1400, 900);
        auto* screen = window.add(new BankTransactionDetailScreen(world.make()));
        window.show();
        BankTransaction t = booking(c.amount, 42, u"matched"_s);
        t.counterpartyName = c.counterparty;
        // The values arrive after the window is shown, so the page has to build its hints from the
        // streams and not just once at the start.
        world.seed(t);
        const auto hints = screen->hintRows();
        // Stops the test if a row is missing, because the lines below index into the list. Row 1
        // is the amount, row 2 the sender.
        ASSERT_EQ(hints.size(), 3);
        EXPECT_EQ(hints[1].first, c.amountRow);
        EXPECT_EQ(hints[1].second, c.amountWarning);
        EXPECT_EQ(hints[2].second, c.senderWarning);
        EXPECT_EQ(hints[2].first.endsWith(u" — weicht ab, bitte Zuordnung prüfen"_s), c.senderWarning);
        EXPECT_EQ(screen->sectionTitles(),
                  (QStringList{u"Hinweise"_s, u"Transaktion"_s, u"Zeitraum"_s, u"Zugewiesene Rechnung"_s}));
        EXPECT_EQ(screen->actionLabels(), QStringList{u"Rechnung zuweisen"_s}); // assigned: no other income
    }
}

TEST(BankTransactionDetailScreen, AssignsMarksAndCloses)
{
    BankWorld world;
    KitWindow window(1400, 900);
    auto vm = world.make();
    auto* screen = window.add(new BankTransactionDetailScreen(vm));
    int closed = 0;
    screen->setClosePage([&closed] { ++closed; });
    bool confirm = true;
    // Replaces the dialogs with immediate answers, since a real one would wait for a user. The
    // confirmation is captured by reference, so changing the variable later changes the next
    // answer.
    screen->setPrompts({.confirmOtherOutput = [&confirm](QWidget*) { return invoice_test::ready(confirm); },
                        .openAssign = [](QWidget*, std::function<QWidget*()>) { return invoice_test::done(); }});
    window.show();
    // Filed as other income without an invoice: the action is still offered.
    world.seed(booking(90.0, std::nullopt, u"other_output"_s));
    EXPECT_EQ(screen->actionLabels(), (QStringList{u"Als sonstige Einnahme"_s, u"Rechnung zuweisen"_s}));

    // The dialog's table lists the open invoices; a click assigns and closes the page.
    std::unique_ptr<QWidget> table(screen->openInvoiceTable());
    auto* bookingTable = qobject_cast<InvoiceBookingTable*>(table.get());
    ASSERT_NE(bookingTable, nullptr);
    // Three of the six seeded invoices are open: 42, 43 and 47.
    EXPECT_EQ(bookingTable->model()->rowCount(), 3);
    detach(screen->assignInvoice(invoiceOf(42, u"issued"_s, 1, 9000, 1)));
    drainEvents();
    EXPECT_EQ(world.assigned, (std::vector<std::pair<qint64, qint64>>{{5, 42}}));
    EXPECT_EQ(world.toasts->shown.back(), u"info: Rechnung wurde zugewiesen."_s);
    EXPECT_EQ(closed, 1);

    // Declining the question must stop before the service is called, so nothing is marked and the
    // page stays open.
    confirm = false;
    detach(screen->markAsOtherOutput());
    drainEvents();
    EXPECT_EQ(world.marked, 0);
    confirm = true;
    // The user agrees but the service refuses: an error toast appears and the page stays open, so
    // the count of closings remains 1.
    world.serviceAnswer = false;
    detach(screen->markAsOtherOutput());
    drainEvents();
    EXPECT_EQ(world.toasts->shown.back(), u"error: Kontoeingang konnte nicht als sonstige Einnahme markiert werden."_s);
    EXPECT_EQ(closed, 1);
    world.serviceAnswer = true;
    detach(screen->markAsOtherOutput());
    drainEvents();
    EXPECT_EQ(world.toasts->shown.back(), u"info: Kontoeingang wurde als sonstige Einnahme markiert."_s);
    EXPECT_EQ(closed, 2);

    // The booking gone: the progress and "Schließen"; actions refuse without a message.
    world.transaction.add(std::nullopt);
    drainEvents();
    EXPECT_EQ(screen->actionLabels().last(), u"Schließen"_s);
    EXPECT_EQ(screen->grid(), nullptr);
    // Remembers the number of toasts, since an action without a booking has to end silently and
    // must not reach the service either.
    const std::size_t toasts = world.toasts->shown.size();
    detach(vm->assignInvoice(invoiceOf(42, u"issued"_s, 1, 9000)));
    drainEvents();
    EXPECT_EQ(world.toasts->shown.size(), toasts);
    EXPECT_EQ(world.assigned.size(), 1u);
}

TEST(BankTransactionDetailScreen, TwoColumnsFrom700Pixels)
{
    struct Case { int width; int columns; };
    // 699 and 700 sit on both sides of the limit, so a change from "at least" to "more than" would
    // show.
    for (const Case c : {Case{699, 1}, Case{700, 2}, Case{1400, 2}}) {
        SCOPED_TRACE(c.width);
        BankWorld world;
        KitWindow window(1400, 900);
        auto* screen = window.add(new BankTransactionDetailScreen(world.make()));
        window.show();
        world.seed(booking(90.0));
        ASSERT_NE(screen->grid(), nullptr);
        // The grid is resized directly, because the window's width would also include margins
        // around it.
        screen->grid()->resize(c.width, 600);
        EXPECT_EQ(screen->grid()->columnCount(), c.columns);
        // With two columns the second section moves to column 1; with one it stays in column 0
        // below the first.
        EXPECT_EQ(screen->grid()->placement(c.width).value(1), c.columns == 2 ? 1 : 0);
    }
}

} // namespace
