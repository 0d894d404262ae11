// The invoice tab's view model over scripted streams on the fake clock and scheduler: the sources, the
// statutory recount, the seen marks and badges, and the three actions with fake collaborators.
#include <chrono>

#include <gtest/gtest.h>

#include "app/data/billing/datev_export_service.h"
#include "app/ui/office/screens/invoice/invoice_view_model.h"
#include "platform/async/detach.h"
#include "platform/errors/errors.h"
#include "platform/reactive/subjects.h"
#include "platform/time/fake_scheduler.h"
#include "tests/app/invoice/invoice_world.h"
#include "tests/app/shell/fake_toast_service.h"
#include "tests/support/event_loop.h"

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using lumrik::test::drainEvents;

namespace {

using invoice_test::InvoiceWorld;
using invoice_test::invoice;
using invoice_test::FakeTabs;

// Reduces a list of invoices to its ids in list order, so one comparison checks both membership
// and sorting. An invoice without an id appears as 0 instead of being dropped, which keeps the
// length right.
template<class List>
QList<qint64> ids(const List& list)
{
    QList<qint64> out;
    for (const Invoice& i : list)
        out << i.id.value_or(0);
    return out;
}

} // namespace

TEST(InvoiceViewModel, StateTextNamesEveryFieldInOrder)
{
    // A default-constructed state: only the start, one filter and the end of the text are
    // compared. The bank filter starts with unmatched alone while the invoice status filter starts
    // empty; the next test builds on that first default.
    const QString text = InvoiceState{}.toString();
    EXPECT_TRUE(text.startsWith(u"InvoiceState(isLoading: false, office: null, selectedTabIndex: 0, "_s)) << text.toStdString();
    EXPECT_TRUE(text.contains(u"selectedBankTransactionStatuses: {unmatched}"_s));
    EXPECT_TRUE(text.endsWith(u"selectedInvoiceStatuses: {})"_s));
    EXPECT_EQ(toString(InvoiceTabKind::kontoeingaenge), u"InvoiceTabKind.kontoeingaenge"_s);
}

TEST(InvoiceViewModel, SourcesFillTheListsAndTheBankRules)
{
    InvoiceWorld world;
    const DateTime now = DateTime::now(world.clock);
    // Ids 1 and 4 are issued and so open, 2 is paid, and 3 is a draft that must turn up in neither
    // list. Invoice 4 is 17 days older than invoice 1, so it falls due first and the open list
    // reads 4, 1.
    world.invoices.add({invoice(1, u"issued"_s, now.addCalendarDays(-3)), invoice(2, u"paid"_s, now.addCalendarDays(-9)),
                        invoice(3, u"draft"_s, now), invoice(4, u"issued"_s, now.addCalendarDays(-20))});
    // No status and no invoice: a plain incoming payment, which the filter treats as unmatched.
    BankTransaction incoming;
    incoming.id = 10;
    incoming.amount = 20.0;
    BankTransaction zero;
    zero.id = 11;
    zero.amount = 0.0;
    zero.matchedInvoiceId = 1;
    zero.matchingStatus = u"matched"_s;
    BankTransaction assigned;
    assigned.id = 12;
    assigned.amount = 30.0;
    assigned.matchedInvoiceId = 1;
    assigned.matchingStatus = u"amount_mismatch"_s;
    // A negative amount tied to an invoice is what counts as a chargeback here; no matching status
    // is set.
    BankTransaction chargeback;
    chargeback.id = 13;
    chargeback.amount = -50.0;
    chargeback.invoiceId = 2;
    world.bank.add({incoming, zero, assigned, chargeback});
    world.settle();

    EXPECT_EQ(ids(world.vm->state().openInvoices), (QList<qint64>{4, 1})) << "due date, earliest first";
    EXPECT_EQ(ids(world.vm->state().paidInvoices), (QList<qint64>{2}));
    EXPECT_EQ(world.vm->state().bankTransactions.size(), 3u) << "the 0 € booking is not listed";
    // The 30.00 € of booking 12 make 3000 cents, although its status is amount_mismatch; booking
    // 11 belongs to the same invoice and adds 0.
    EXPECT_EQ(world.vm->data().assignedCents.value(1), 3000) << "but its assignment counts";
    // Three bookings are listed, but the default filter lets only 10 through: 12 has another
    // status, and 13 is held back as a chargeback. Revealing adds the reversal status to the set
    // instead of replacing it, so 10 and 13 pass afterwards.
    EXPECT_EQ(world.vm->filterBankTransactions(world.vm->state().bankTransactions).size(), 1u);
    EXPECT_TRUE(world.vm->hasHiddenChargebacks());

    world.vm->revealChargebacks();
    EXPECT_TRUE(world.vm->state().showBankTransactionStatusFilter);
    EXPECT_TRUE(world.vm->state().selectedBankTransactionStatuses.contains(u"reversal"_s));
    EXPECT_EQ(world.vm->filterBankTransactions(world.vm->state().bankTransactions).size(), 2u);

    // A failing source keeps the last good data and toasts.
    world.invoices.addError(std::make_exception_ptr(StateError(u"kaputt"_s)));
    world.settle();
    EXPECT_EQ(world.vm->state().openInvoices.size(), 2u);
    EXPECT_EQ(world.toasts->shown.back(), u"error: Fehler beim Laden der Rechnungen."_s);
}

TEST(InvoiceViewModel, StatutoryRecountWaitsForTheBurstAndFollowsThePractice)
{
    InvoiceWorld world;
    // Ten changes, 30 ms apart, take 300 ms on the fake clock. None of them may trigger a count of
    // its own: the counter is still 0 after the loop, and after 200 ms of quiet there has been
    // exactly one call.
    for (int i = 0; i < 10; ++i) {
        world.prescriptions.add({});
        world.advance(30ms);
    }
    EXPECT_EQ(world.gkvCalls, 0);
    world.advance(200ms);
    EXPECT_EQ(world.gkvCalls, 1);

    Office off;
    off.id = 1;
    off.gkvEnabled = false;
    // The IK is a single blank and stays so in `on` below. With statutory billing switched off,
    // the tab shows no badge in spite of it.
    off.ik = u" "_s;
    world.office.add(off);
    world.advance(500ms);
    EXPECT_EQ(world.gkvCalls, 1) << "no count for a practice without statutory billing";
    EXPECT_EQ(world.vm->gkvReadyCount(), 0);
    EXPECT_FALSE(world.vm->badgeForTab(InvoiceTabKind::gkv)) << "IK or not";

    Office on = off;
    // An unset flag counts as enabled; only an explicit false switches statutory billing off. The
    // recount therefore runs again, going from 1 to 2 calls, and the tab gets its red badge.
    on.gkvEnabled.reset();
    world.office.add(on);
    world.advance(500ms);
    EXPECT_EQ(world.gkvCalls, 2);
    const std::optional<MainNavBadge> badge = world.vm->badgeForTab(InvoiceTabKind::gkv);
    ASSERT_TRUE(badge);
    EXPECT_EQ(badge->tone, MainNavBadgeTone::error);
    EXPECT_EQ(badge->count, 1);
}

TEST(InvoiceViewModel, LeavingATabMarksWhatItShowed)
{
    InvoiceWorld world;
    const DateTime now = DateTime::now(world.clock);
    world.invoices.add({invoice(1, u"issued"_s, now), invoice(2, u"issued"_s, now), invoice(3, u"paid"_s, now)});
    world.settle();
    // The indexes get their meaning from this list: 0 is abrechenbar, 1 warten, 2 abgeschlossen
    // and 3 kontoeingaenge. The steps below rely on these positions.
    world.vm->setTabKinds({InvoiceTabKind::abrechenbar, InvoiceTabKind::warten, InvoiceTabKind::abgeschlossen,
                           InvoiceTabKind::kontoeingaenge});

    world.vm->setSelectedTabIndex(1);
    // The move from index 0 to 1 is only preparation, so whatever it marked is dropped before the
    // move under test.
    world.marked.clear();
    world.vm->setSelectedTabIndex(2);
    world.settle();
    // Index 1 is the waiting tab, which showed the open invoices 1 and 2. Entering index 2 must
    // not mark the paid invoice 3 yet.
    EXPECT_EQ(world.marked, (QList<QString>{u"open 1,2"_s})) << "only the tab left behind";

    world.marked.clear();
    world.vm->setSelectedTabIndex(2);
    world.settle();
    EXPECT_TRUE(world.marked.isEmpty()) << "the same index marks nothing";

    FakeTabs tabs;
    world.vm->attachMainTabsRouter(&tabs);
    // Switching the main navigation to another route leaves the whole invoice screen, and that
    // marks more than the current tab: five entries, of which three are checked by their text. No
    // prescription was fed in, so the abrechenbar entry has nothing after its slash.
    tabs.show(u"CalendarRoute"_s);
    world.settle();
    EXPECT_EQ(world.marked.size(), 5) << world.marked.join(u"; "_s).toStdString();
    EXPECT_TRUE(world.marked.contains(u"open 1,2"_s));
    EXPECT_TRUE(world.marked.contains(u"paid 3"_s));
    EXPECT_TRUE(world.marked.contains(u"abrechenbar /"_s));

    world.marked.clear();
    // Index 2 is still selected, so disposal marks the paid invoice 3 and nothing else, unlike the
    // route change with its five entries.
    world.vm->dispose();
    world.settle();
    EXPECT_EQ(world.marked, (QList<QString>{u"paid 3"_s})) << "dispose marks the current tab";
}

TEST(InvoiceViewModel, BadgesPerTab)
{
    InvoiceWorld world;
    const DateTime now = DateTime::now(world.clock);
    Invoice overpaid = invoice(1, u"issued"_s, now);
    world.invoices.add({overpaid, invoice(2, u"issued"_s, now), invoice(3, u"paid"_s, now), invoice(4, u"paid"_s, now)});
    BankTransaction unmatched;
    unmatched.id = 10;
    unmatched.amount = 20.0;
    world.bank.add({unmatched});
    InvoiceSeenStateSnapshot seen;
    // One paid and one open invoice were seen before. That leaves paid 4 and open 1 as new, which
    // is where the two success badges with a count of 1 in the table come from.
    seen.completedPaidInvoices = {3};
    seen.waitingForPaymentOpenInvoices = {2};
    world.seen.add(seen);
    world.settle();

    struct Case {
        InvoiceTabKind kind;
        std::optional<MainNavBadge> want;
    };
    // New invoices are announced in the success tone, an unmatched booking in the error tone. No
    // prescriptions were fed in, so the abrechenbar tab has nothing to announce.
    const Case cases[] = {
        {InvoiceTabKind::abrechenbar, std::nullopt},
        {InvoiceTabKind::gkv, std::nullopt},
        {InvoiceTabKind::warten, MainNavBadge{MainNavBadgeTone::success, 1, std::nullopt}},
        {InvoiceTabKind::abgeschlossen, MainNavBadge{MainNavBadgeTone::success, 1, std::nullopt}},
        {InvoiceTabKind::kontoeingaenge, MainNavBadge{MainNavBadgeTone::error, 1, std::nullopt}},
        {InvoiceTabKind::einstellungen, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(toString(c.kind).toStdString());
        EXPECT_EQ(world.vm->badgeForTab(c.kind), c.want);
    }

    // An overpaid open invoice turns the waiting tab's badge red.
    BankTransaction payment;
    payment.id = 11;
    payment.amount = 100.01;
    payment.matchedInvoiceId = 1;
    payment.matchingStatus = u"matched"_s;
    // Each add carries the complete bank list, so the unmatched booking is passed along again. The
    // payment exceeds the total of invoice 1, which was also the unseen one, so the badge changes
    // its tone while its count stays 1.
    world.bank.add({unmatched, payment});
    world.settle();
    EXPECT_EQ(world.vm->redOpenInvoiceCount(), 1);
    EXPECT_EQ(world.vm->badgeForTab(InvoiceTabKind::warten), (MainNavBadge{MainNavBadgeTone::error, 1, std::nullopt}));
}

// Each new invoice list is filed afresh, however much of it matches the lists before: a changed total, a
// changed creation or ids in other places show in the order and both red counts at once, also after
// several equal lists; a dunning notice or booking that arrives in between counts too.
TEST(InvoiceViewModel, RepeatedInvoiceListsKeepOrderAndRedCountsCurrent)
{
    InvoiceWorld world;
    const DateTime now = DateTime::now(world.clock);
    // 60 € of the first invoice's total arrived: a partial payment, red only once it is more than the total.
    BankTransaction partial;
    partial.id = 10;
    partial.amount = 60.0;
    partial.matchedInvoiceId = 1;
    partial.matchingStatus = u"amount_mismatch"_s;
    world.bank.add({partial});
    // Each row is id, age in days and total in cents: {1, 3, 5000} is invoice 1, created three
    // days ago, over 50.00 €.
    const auto list = [&](std::initializer_list<std::tuple<qint64, int, qint64>> rows) {
        std::vector<Invoice> invoices;
        for (const auto& [id, daysAgo, total] : rows)
            invoices.push_back(invoice(id, u"issued"_s, now.addCalendarDays(-daysAgo), total));
        return invoices;
    };
    struct Step {
        const char* what;
        std::vector<Invoice> invoices;
        QList<qint64> open;
        int redOpen;
        int redBank;
    };
    // Against the 100.00 € total of invoice 1 the 60.00 € booking is a partial payment and both
    // red counts are 0; against 50.00 € it is too much and both become 1. In `older` invoice 1 is
    // 30 days old instead of 3, so it moves ahead of invoice 2 with its 20 days.
    const std::vector<Invoice> first = list({{1, 3, 10000}, {2, 20, 10000}});
    const std::vector<Invoice> cheaper = list({{1, 3, 5000}, {2, 20, 10000}});
    const std::vector<Invoice> older = list({{1, 30, 5000}, {2, 20, 10000}});
    const std::vector<Invoice> swapped = list({{2, 20, 10000}, {1, 3, 5000}});
    const std::vector<Invoice> swappedBack = list({{2, 20, 10000}, {1, 3, 10000}});
    // The order of the steps matters: they all run on one world, so each list meets what the ones
    // before it left behind. The repeated rows send an equal list, after which the results must be
    // the same as before.
    const Step steps[] = {
        {"first list", first, {2, 1}, 0, 0},
        {"the same again", first, {2, 1}, 0, 0},
        {"and again", first, {2, 1}, 0, 0},
        {"a lower total in the same place", cheaper, {2, 1}, 1, 1},
        {"the same again", cheaper, {2, 1}, 1, 1},
        {"an older creation in the same place", older, {1, 2}, 1, 1},
        {"the ids in other places", swapped, {2, 1}, 1, 1},
        {"the same again", swapped, {2, 1}, 1, 1},
        {"the first total again", swappedBack, {2, 1}, 0, 0},
        {"the same again", swappedBack, {2, 1}, 0, 0},
        {"and again", swappedBack, {2, 1}, 0, 0},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        world.invoices.add(step.invoices);
        world.settle();
        EXPECT_EQ(ids(world.vm->state().openInvoices), step.open);
        EXPECT_EQ(world.vm->redOpenInvoiceCount(), step.redOpen);
        EXPECT_EQ(world.vm->redBankTransactionCount(), step.redBank);
        // The booking has to lead to invoice 1 wherever this sits: at the front in `first`, second
        // in `swapped`. A lookup by a remembered position would return invoice 2 after the swap.
        const Invoice* paid = invoiceForBankTransaction(world.vm->data(), partial);
        ASSERT_NE(paid, nullptr);
        EXPECT_EQ(paid->id, 1);
    }

    // A dunning notice 30 days ago makes the second invoice overdue; the list itself did not change.
    SentEmail dunning;
    dunning.id = 20;
    dunning.templateIdentifier = u"invoice_dunning"_s;
    dunning.sentAt = now.addCalendarDays(-30);
    // The letter reaches invoice 2 through this entry alone; no other field set here names the
    // invoice.
    dunning.metadata = Row{{"invoice_id", 2}};
    world.emails.add({dunning});
    world.settle();
    EXPECT_EQ(world.vm->redOpenInvoiceCount(), 1);
    // Filing the unchanged list once more must keep invoice 2 red, since that follows from the
    // letter and not from anything in the invoice.
    world.invoices.add(swappedBack);
    world.settle();
    EXPECT_EQ(world.vm->redOpenInvoiceCount(), 1);

    // A booking that pays the first invoice twice over: overpaid in both lists.
    BankTransaction twice = partial;
    twice.id = 11;
    twice.amount = 100.0;
    twice.matchingStatus = u"amount_mismatch"_s;
    // 60.00 € and 100.00 € make 160.00 € against a total of 100.00 €. Invoice 1 joins the overdue
    // invoice 2, which gives two red open invoices, and both bookings turn red because they share
    // the overpaid invoice.
    world.bank.add({partial, twice});
    world.settle();
    EXPECT_EQ(world.vm->redOpenInvoiceCount(), 2);
    EXPECT_EQ(world.vm->redBankTransactionCount(), 2);
}

TEST(InvoiceViewModel, MarkPaidByHandReadsTheAnswer)
{
    struct Case {
        const char* name;
        Row answer;
        bool want;
    };
    // A true `ok` is not enough: with 0 updated invoices the result is still false. A count sent
    // as text is read like a number, and an answer that is no map gives a plain false instead of
    // an exception.
    const Case cases[] = {
        {"one updated", Row{{"ok", true}, {"updated", 1}}, true},
        {"updated as text", Row{{"ok", true}, {"updated", "1"}}, true},
        {"none updated", Row{{"ok", true}, {"updated", 0}}, false},
        {"refused", Row{{"ok", false}, {"error", "payment_reason_required"}}, false},
        {"no map", Row("ok"), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A world per case, so that the recorded calls and toasts hold the entries of this case
        // only.
        InvoiceWorld world;
        world.answer = c.answer;
        const bool result = QCoro::waitFor(world.vm->markInvoicePaidManually(invoice(5, u"issued"_s, DateTime()), u" Bar bezahlt "_s));
        EXPECT_EQ(result, c.want);
        ASSERT_EQ(world.invoked.size(), 1u);
        // The reason goes out without its surrounding blanks, and the single invoice is sent as a
        // list of one id.
        EXPECT_EQ(world.invoked.front(), (Row{{"invoice_ids", Row::array({5})}, {"payment_reason", "Bar bezahlt"}}));
        // The failing cases share one message; the error code in the refusal does not reach the
        // user.
        EXPECT_EQ(world.toasts->shown.back(), c.want ? u"info: Rechnung wurde manuell als bezahlt markiert."_s
                                                     : u"error: Rechnung konnte nicht manuell als bezahlt markiert werden."_s);
    }
    InvoiceWorld world;
    Invoice unsaved = invoice(5, u"issued"_s, DateTime());
    // Without an id there is nothing to send: the result is false before any call goes out, and no
    // toast appears.
    unsaved.id.reset();
    EXPECT_FALSE(QCoro::waitFor(world.vm->markInvoicePaidManually(unsaved, u"Bar"_s)));
    EXPECT_TRUE(world.invoked.empty());
    EXPECT_TRUE(world.toasts->shown.empty());
}

TEST(InvoiceViewModel, CloseWithoutInvoiceAsksAndStampsThePrescription)
{
    InvoiceWorld world;
    PrescriptionWithDetails row;
    row.prescription.id = 7;
    // No patient 99 has arrived yet, so the question falls back to a general wording instead of a
    // name.
    row.prescription.patientId = 99;
    QCoro::waitFor(world.vm->confirmCloseWithoutInvoice(row));
    EXPECT_EQ(world.askedName, u"diesen Patienten"_s);
    ASSERT_EQ(world.updatedPrescriptions.size(), 1u);
    // The stamp comes from the fake clock, as local time, and can therefore be compared exactly.
    EXPECT_EQ(world.updatedPrescriptions.front().billingClosedAt, DateTime::now(world.clock).toLocal());
    EXPECT_EQ(world.toasts->shown.back(), u"info: Rezept ohne Rechnung abgeschlossen."_s);

    Patient patient;
    patient.id = 99;
    patient.firstName = u"Anna"_s;
    patient.lastName = u"Berg"_s;
    world.patients.add({patient});
    world.settle();
    // The next question is answered with no. The patient is known by now, so the question carries
    // the formatted name, while the number of written prescriptions stays at the 1 from before.
    world.confirmClose = false;
    QCoro::waitFor(world.vm->confirmCloseWithoutInvoice(row));
    EXPECT_EQ(world.askedName, patient.formattedName());
    EXPECT_EQ(world.updatedPrescriptions.size(), 1u) << "cancelled: nothing written";
}

// The search looks through texts made once per change of the lists: a renamed patient or a new invoice
// number is found by its new text at the next keystroke, never by the old one, and a re-sorted list finds
// the same rows.
TEST(InvoiceViewModel, SearchFollowsChangedPatientsAndInvoices)
{
    InvoiceWorld world;
    const DateTime now = DateTime::now(world.clock);
    // The id stays 1 whatever the last name, so a second list with another name is a rename for
    // the invoices, not a new patient.
    const auto patient = [](const QString& last) {
        Patient p;
        p.id = 1;
        p.firstName = u"Anna"_s;
        p.lastName = last;
        return p;
    };
    world.invoices.add({invoice(1, u"issued"_s, now.addCalendarDays(-3)), invoice(2, u"issued"_s, now.addCalendarDays(-4))});
    world.patients.add({patient(u"Zander"_s)});
    world.settle();
    // Goes the way of a keystroke: the text is put into the view model's search controller, and
    // the filter takes it from there.
    const auto found = [&](const QString& text) {
        world.vm->searchController()->setText(text);
        return ids(world.vm->filterInvoices(world.vm->state().openInvoices));
    };
    // One query with the ids it must find before the data changes (`zander`) and after it
    // (`berg`).
    struct Case {
        QString query;
        QList<qint64> zander;
        QList<qint64> berg;
    };
    // Case and outer blanks of a query are ignored, so "  BERG " finds both invoices after the
    // rename. Hits keep the order of the list: invoice 7 is a day older than 1 and comes first.
    const Case cases[] = {
        {u"zander"_s, {2, 1}, {}},
        {u"  BERG "_s, {}, {7, 1}},
        {u"r-2"_s, {2}, {}},
        {u"r-7"_s, {}, {7}},
        // Two texts of one invoice never join into one match.
        {u"R-1\nAnna"_s, {}, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(found(c.query), c.zander) << c.query.toStdString();

    world.patients.add({patient(u"Berg"_s)});
    // The rename and this list arrive before a single settle. Invoice 7 takes the place of 2, so
    // "r-2" finds nothing any more and "r-7" finds one row.
    world.invoices.add({invoice(1, u"issued"_s, now.addCalendarDays(-3)), invoice(7, u"issued"_s, now.addCalendarDays(-4))});
    world.settle();
    for (const Case& c : cases)
        EXPECT_EQ(found(c.query), c.berg) << c.query.toStdString();

    // A sort reorders the list: each row keeps its own texts.
    EXPECT_EQ(found(u"r-7"_s), (QList<qint64>{7}));
    world.vm->sortOpenInvoices(u"number"_s, false);
    EXPECT_EQ(found(u"r-7"_s), (QList<qint64>{7}));
    EXPECT_EQ(found(u"r-1"_s), (QList<qint64>{1}));
}

TEST(InvoiceViewModel, DatevExportSavesOneFilePerYear)
{
    // Each entry of `years` becomes one paid invoice, with ids from 1 up. `answers` holds the
    // replies to the save dialogs in turn, and with an empty list the dialogs are accepted.
    // `failingMarks` names the invoices whose marking as exported fails.
    struct Case {
        const char* name;
        QList<int> years;
        QList<bool> answers;
        QSet<qint64> failingMarks;
        std::vector<std::pair<QString, QString>> wantDialogs;
        QList<qint64> wantMarked;
        QString wantToast;
    };
    // Title and file name carry the year only when there are invoices of more than one year.
    // Cancelling a dialog ends the run: with the second of three cancelled, the third is not
    // offered and only invoice 1 is marked. A failed mark does not end it: 2 fails, yet 3 is still
    // tried.
    const Case cases[] = {
        {"two years", {2024, 2025}, {}, {},
         {{u"DATEV-Export 2024 speichern"_s, u"EXTF_Buchungsstapel_2024_20250301.csv"_s},
          {u"DATEV-Export 2025 speichern"_s, u"EXTF_Buchungsstapel_2025_20250301.csv"_s}},
         {1, 2}, u"info: 2 Rechnungen als DATEV-Buchungsstapel exportiert."_s},
        {"one year", {2025}, {}, {}, {{u"DATEV-Export speichern"_s, u"EXTF_Buchungsstapel_20250301.csv"_s}}, {1},
         u"info: 1 Rechnungen als DATEV-Buchungsstapel exportiert."_s},
        {"the second of three cancelled", {2023, 2024, 2025}, {true, false}, {},
         {{u"DATEV-Export 2023 speichern"_s, u"EXTF_Buchungsstapel_2023_20250301.csv"_s},
          {u"DATEV-Export 2024 speichern"_s, u"EXTF_Buchungsstapel_2024_20250301.csv"_s}},
         {1}, u"info: 1 von 3 Rechnungen exportiert (Export abgebrochen)."_s},
        {"a failed mark", {2023, 2024, 2025}, {}, {2}, {{}, {}, {}}, {1, 2, 3},
         u"error: Export gespeichert, aber 1 von 3 Rechnungen konnten nicht als \"Exportiert\" markiert werden."_s},
        {"the first cancelled", {2025}, {false}, {}, {{u"DATEV-Export speichern"_s, u"EXTF_Buchungsstapel_20250301.csv"_s}},
         {}, u""_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        InvoiceWorld world;
        world.dialogAnswers = c.answers;
        world.failingMarks = c.failingMarks;
        std::vector<Invoice> paid;
        for (int i = 0; i < c.years.size(); ++i)
            paid.push_back(invoice(i + 1, u"paid"_s, DateTime::local(c.years[i], 6, 1, 9)));
        world.invoices.add(paid);
        world.settle();

        QCoro::waitFor(world.vm->exportDatev());
        ASSERT_EQ(world.dialogs.size(), c.wantDialogs.size());
        for (std::size_t i = 0; i < c.wantDialogs.size(); ++i) {
            // An empty title stands for a dialog that is only counted; the case with the failed
            // mark uses this for its three dialogs.
            if (!c.wantDialogs[i].first.isEmpty()) {
                EXPECT_EQ(world.dialogs[i], c.wantDialogs[i]);
            }
        }
        EXPECT_EQ(world.exportedIds, c.wantMarked);
        // A cancelled first dialog leaves no toast, and back() on an empty container is undefined,
        // hence the check.
        EXPECT_EQ(world.toasts->shown.empty() ? QString() : world.toasts->shown.back(), c.wantToast);
        // The flag has to be cleared on each way out, cancelled and partly failed runs included,
        // because a start while it is set does nothing.
        EXPECT_FALSE(world.vm->state().isExportingDatev);
    }
}

TEST(InvoiceViewModel, DatevExportWritesThePracticesNumbersAndLeavesOutZeroInvoices)
{
    InvoiceWorld world;
    Office office;
    office.id = 1;
    office.datevConsultantNumber = 29098;
    office.datevClientNumber = 55003;
    office.datevRevenueAccount = 4120;
    world.office.add(office);
    const Invoice booked = invoice(1, u"paid"_s, DateTime::local(2025, 2, 1, 9));
    const Invoice zero = invoice(2, u"paid"_s, DateTime::local(2025, 2, 2, 9), 0);
    world.invoices.add({booked, zero});
    world.settle();

    QCoro::waitFor(world.vm->exportDatev());
    ASSERT_EQ(world.savedBytes.size(), 1u);
    const DatevNumbers numbers{.consultantNumber = 29098, .clientNumber = 55003, .revenueAccount = 4120};
    // The expected file is built by the real service from the same clock, row and numbers. The
    // test thus covers which rows and numbers the view model hands over, not the file format
    // itself.
    EXPECT_EQ(world.savedBytes.front(),
              DatevExportService(world.clock)
                  .buildBookingBatchBytes({DatevExportRow{booked, 0, patientNameForInvoice(world.vm->data(), booked)}},
                                          numbers));
    EXPECT_EQ(world.exportedIds, (QList<qint64>{1, 2})) << "the zero invoice counts as dealt with";
    EXPECT_EQ(world.toasts->shown.back(), u"info: 1 Rechnungen als DATEV-Buchungsstapel exportiert. Ohne Buchung "
                                          "(0,00 EUR), nicht im Export: R-2."_s);

    // Only invoices of 0,00 EUR: no file, the message names them.
    InvoiceWorld zeros;
    zeros.invoices.add({zero});
    zeros.settle();
    QCoro::waitFor(zeros.vm->exportDatev());
    EXPECT_TRUE(zeros.dialogs.empty());
    // The invoice is marked as exported although no file was written.
    EXPECT_EQ(zeros.exportedIds, (QList<qint64>{2}));
    EXPECT_EQ(zeros.toasts->shown.back(),
              u"info: Keine Buchungen zu exportieren. Ohne Buchung (0,00 EUR), nicht im Export: R-2."_s);
}

TEST(InvoiceViewModel, DatevExportWritesTheBookingBatchAndRunsOnce)
{
    InvoiceWorld world;
    Invoice first = invoice(1, u"paid"_s, DateTime::local(2025, 2, 1, 9));
    Invoice exported = invoice(2, u"paid"_s, DateTime::local(2025, 2, 2, 9));
    exported.datevExportedAt = DateTime::local(2025, 2, 3);
    world.invoices.add({first, exported});
    world.settle();
    // The save dialog now stays open until time moves on, which leaves the first export halfway
    // while the second one is started.
    world.slowDialogs = true;

    // detach starts the export without waiting for its end. Waiting here would block, as the
    // dialog finishes only with the later advance of the fake clock; drainEvents carries the
    // export as far as the open dialog.
    detach(world.vm->exportDatev());
    drainEvents();
    EXPECT_TRUE(world.vm->state().isExportingDatev);
    detach(world.vm->exportDatev());
    drainEvents();
    EXPECT_EQ(world.dialogs.size(), 1u) << "a second start does nothing";
    const DatevExportService service(world.clock);
    // Invoice 2 already has an export date, so only the first invoice may appear in the expected
    // rows.
    const QByteArray expected =
        service.buildBookingBatchBytes({DatevExportRow{first, 0, patientNameForInvoice(world.vm->data(), first)}});
    EXPECT_EQ(world.savedBytes.front(), expected);
    world.advance(1s);
    EXPECT_FALSE(world.vm->state().isExportingDatev);

    // Everything exported already: the information only.
    InvoiceWorld all;
    all.invoices.add({exported});
    all.settle();
    QCoro::waitFor(all.vm->exportDatev());
    EXPECT_TRUE(all.dialogs.empty());
    EXPECT_EQ(all.toasts->shown.back(), u"info: Alle abgeschlossenen Rechnungen sind bereits exportiert."_s);
}
