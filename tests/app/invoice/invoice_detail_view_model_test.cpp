// The invoice detail's view model over scripted streams on a fake clock: payment rules against bank
// bookings, due dates and the dunning hold, status texts, the booking table, the sent-e-mail scan, the
// actions with their toasts and busy flags, and the timeline.
#include <chrono>

#include <gtest/gtest.h>

#include "platform/async/detach.h"
#include "platform/async/outcome.h"
#include "tests/app/invoice/invoice_detail_world.h"

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using namespace invoice_detail_test;

namespace {


// Feeds scripted invoices, bookings, e-mails, items and offices into a view model and compares
// what it derives from them with fixed expectations. InvoiceDetailWorld holds these sources
// together with a settable backend answer and records of backend calls, toasts and save dialogs. A
// test prepares the sources, lets show() emit and settle, then reads the view model or awaits one
// of its actions. Money comes in two units that must not be mixed: invoice totals and backend
// fields are in cents, bookings are in euros as double. The table tests build a new world for each
// case where streams or answers differ, so nothing carries over from the case before.
Office office(std::optional<qint64> reminderDays = std::nullopt, std::optional<qint64> dunningAfterReminder = std::nullopt,
              std::optional<qint64> dunningDays = std::nullopt)
{
    Office o;
    o.id = 1;
    // Terms that are not given stay empty on the office, and the view model then uses its own: 14
    // days for payment, 14 days from reminder to dunning and 30 days after a dunning.
    o.paymentReminderAfterDays = reminderDays;
    o.dunningAfterReminderDays = dunningAfterReminder;
    o.invoiceDunningAfterDays = dunningDays;
    return o;
}

// Keeps the order of the events, so a comparison also checks how the timeline is sorted.
QStringList labels(const std::vector<InvoiceTimelineEvent>& events)
{
    QStringList out;
    for (const InvoiceTimelineEvent& e : events)
        out << e.label;
    return out;
}

} // namespace

TEST(InvoiceDetailViewModel, PaymentRulesAgainstFiftyEuros)
{
    struct Case {
        const char* name;
        std::vector<std::pair<double, QString>> bookings; // amount, matching status
        bool covered, over, under;
        // In euros, unlike the assigned sum below, which is in cents.
        double overpayment;
        // Empty means that no booking counts towards the invoice, which is not the same as an
        // assigned sum of 0.
        std::optional<qint64> assigned;
    };
    // Sums are compared in whole cents: 50.004 rounds to 5000 and covers the invoice exactly,
    // 50.01 gives 5001 and is one cent over. A negative booking lowers the sum, so 60 - 10 comes
    // out at 50. Bookings marked other_output are left out, so 30 + 20 counts as 3000 cents in
    // that case. With nothing counted, the invoice is not even underpaid.
    const Case cases[] = {
        {"30 + 20", {{30, u"matched"_s}, {20, u"matched"_s}}, true, false, false, 0, 5000},
        {"50.004", {{50.004, u"matched"_s}}, true, false, false, 0, 5000},
        {"50.01", {{50.01, u"matched"_s}}, true, true, false, 0.01, 5001},
        {"refund after 10 overpaid", {{60, u"matched"_s}, {-10, u"matched"_s}}, true, false, false, 0, 5000},
        {"other_output never counts", {{30, u"matched"_s}, {20, u"other_output"_s}}, false, false, true, 0, 3000},
        {"no counted booking", {{20, u"other_output"_s}}, false, false, false, 0, std::nullopt},
        {"nothing linked", {}, false, false, false, 0, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        InvoiceDetailWorld world;
        std::vector<BankTransaction> bookings;
        // Each booking is linked to invoice 42, so a case differs only in amounts and matching
        // status, not in whether the booking belongs here.
        for (const auto& [amount, status] : c.bookings)
            bookings.push_back(booking(amount, kMarch10, 42, status));
        world.show(detailInvoice(5000), bookings);
        EXPECT_EQ(world.vm->isFullyCovered(), c.covered);
        EXPECT_EQ(world.vm->isOverpaid(), c.over);
        EXPECT_EQ(world.vm->isUnderpaid(), c.under);
        // The overpayment is a difference of doubles and may be off in the last digits, so it is
        // compared with a tolerance.
        EXPECT_NEAR(world.vm->overpaymentAmount(), c.overpayment, 1e-9);
        EXPECT_EQ(world.vm->hasAmountMismatch(), c.over || c.under);
        EXPECT_EQ(world.vm->assignedCents(), c.assigned);
    }
    // Without an assigned sum the pill cannot tell a partial payment.
    InvoiceDetailWorld world;
    // The booking is linked but does not count, so the assigned sum is empty and the pill must not
    // speak of a partial payment.
    world.show(detailInvoice(5000), {booking(20, kMarch10, 42, u"other_output"_s)});
    EXPECT_NE(world.vm->statusInfo().label, u"Teilzahlung"_s);
}

TEST(InvoiceDetailViewModel, BucketsSplitFreeAndLinkedBookingsNewestFirst)
{
    InvoiceDetailWorld world;
    // Linked through invoiceId alone: the matched invoice is left empty, yet the booking must
    // appear among the linked ones.
    BankTransaction byInvoiceId = booking(10, kMarch10.addCalendarDays(-2), std::nullopt);
    byInvoiceId.invoiceId = 42;
    // A booking of another invoice is neither free nor linked here.
    BankTransaction elsewhere = booking(10, kMarch10, 43);
    BankTransaction freeOld = booking(5, kMarch10.addCalendarDays(-5), std::nullopt, u"unmatched"_s);
    BankTransaction freeNew = booking(6, kMarch10, std::nullopt, u"unmatched"_s);
    // Belongs to no invoice, but its status marks it as something else, so it must not be offered
    // for assignment.
    BankTransaction otherIncome = booking(7, kMarch10, std::nullopt, u"other_output"_s);
    // The same status does not hide a booking that is linked: it stays in the list although it
    // adds nothing to the paid sum.
    BankTransaction linkedOther = booking(8, kMarch10, 42, u"other_output"_s);
    BankTransaction deleted = booking(9, kMarch10, 42);
    deleted.deleted = true;
    world.show(detailInvoice(), {byInvoiceId, elsewhere, freeOld, freeNew, otherIncome, linkedOther, deleted});
    const auto& s = world.vm->state();
    // Of the seven bookings two are free and two linked. The one of another invoice, the unlinked
    // other_output one and the deleted one are in neither list.
    ASSERT_EQ(s.availableBankTransactions.size(), 2u);
    EXPECT_EQ(s.availableBankTransactions[0].id, freeNew.id);
    EXPECT_EQ(s.availableBankTransactions[1].id, freeOld.id);
    ASSERT_EQ(s.linkedBankTransactions.size(), 2u);
    // linkedOther is dated two days after byInvoiceId and so comes first, although it was passed
    // in later.
    EXPECT_EQ(s.linkedBankTransactions[0].id, linkedOther.id);
    EXPECT_EQ(s.linkedBankTransactions[1].id, byInvoiceId.id);

    // An empty event means there is no invoice. The bookings have not changed, but without an
    // invoice none can be linked, and the derived answers must fall back to harmless values
    // instead of reading a missing invoice.
    world.invoice.add(std::nullopt);
    world.settle();
    EXPECT_TRUE(world.vm->state().linkedBankTransactions.empty());
    EXPECT_EQ(world.vm->statusInfo(), (InvoiceStatusInfo{InvoiceDetailViewModel::kGreen, u"Offen"_s}));
    EXPECT_EQ(world.vm->cancellationBlockedReason(), u"Die Rechnung wird noch geladen."_s);
    EXPECT_FALSE(world.vm->dueInfo());
}

TEST(InvoiceDetailViewModel, DueInfoFollowsThePracticeOrItsDefaults)
{
    struct Case {
        const char* name;
        Office practice;
        // An empty moment means that no such mail was sent.
        std::optional<DateTime> reminder, dunning;
        QString label;
        DateTime date;
    };
    const DateTime created = detailInvoice().createdAt;
    const DateTime reminder = DateTime::local(2025, 3, 17, 8);
    const DateTime dunning = DateTime::local(2025, 3, 18, 8);
    // The latest stage decides: a dunning counts before a reminder, a reminder before the creation
    // date. Each stage has its own term, taken from the practice if set. With office(7, 5, 10) and
    // a dunning on 18 March the deadline is 28 March; the terms of 7 and 5 days no longer matter.
    const Case cases[] = {
        {"default term", office(), std::nullopt, std::nullopt, u"Fällig am"_s, created.addCalendarDays(14)},
        {"practice term", office(7), std::nullopt, std::nullopt, u"Fällig am"_s, created.addCalendarDays(7)},
        {"default reminder", office(), reminder, std::nullopt, u"Mahnung fällig am"_s, reminder.addCalendarDays(14)},
        {"practice reminder", office(7, 5), reminder, std::nullopt, u"Mahnung fällig am"_s, reminder.addCalendarDays(5)},
        {"default dunning", office(), reminder, dunning, u"Zahlungsfrist bis"_s, dunning.addCalendarDays(30)},
        {"practice dunning", office(7, 5, 10), reminder, dunning, u"Zahlungsfrist bis"_s, dunning.addCalendarDays(10)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        InvoiceDetailWorld world;
        std::vector<SentEmail> mails;
        // In the dunning cases the reminder is sent as well, so the test also shows that the
        // dunning takes precedence when both exist.
        if (c.reminder)
            mails.push_back(mail(u"invoice_reminder"_s, *c.reminder, u"a@b.de"_s));
        if (c.dunning)
            mails.push_back(mail(u"invoice_dunning"_s, *c.dunning, u"a@b.de"_s));
        world.emails.add(mails);
        world.show(detailInvoice(), {}, c.practice);
        EXPECT_EQ(world.vm->dueInfo(), (InvoiceDueInfo{c.label, c.date}));
    }
    InvoiceDetailWorld paid;
    // The capital letter and the trailing space are deliberate: the status must still be read as
    // paid, and a paid invoice has no due date.
    paid.show(detailInvoice(5000, u"Paid "_s));
    EXPECT_FALSE(paid.vm->dueInfo());
}

TEST(InvoiceDetailViewModel, BankDataIsStaleOnlyAfterMoreThanADay)
{
    struct Case {
        const char* name;
        // Without a value the backend has no sync row at all; an empty object is a row that lacks
        // the time of the last fetch.
        std::optional<Row> row;
        // Zero means that the field is left out of the row, not that the fetch happened just now.
        std::chrono::microseconds sinceFetch;
        bool stale;
    };
    // The limit itself is still fresh: exactly 24 hours do not count as stale, one microsecond
    // more does. A missing time and a missing row count as stale, too.
    const Case cases[] = {
        {"exactly 24 h", Row::object(), 24h, false},
        {"24 h + 1 µs", Row::object(), 24h + 1us, true},
        {"never fetched", Row::object(), 0us, true},
        {"no row at all", std::nullopt, 0us, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        InvoiceDetailWorld world;
        std::optional<Row> row = c.row;
        if (row && c.sinceFetch > 0us) {
            // The time goes through an ISO text in UTC, which has to keep its microseconds;
            // otherwise the two cases around 24 hours could not be told apart.
            const DateTime fetched = DateTime::now(world.clock).subtract(c.sinceFetch).toUtc();
            (*row)["last_fetched_at"] = fetched.toIso8601String().toStdString();
        }
        world.bankSyncRow = row;
        world.show(detailInvoice());
        // Loaded means that the query has been answered, so it also holds when the answer was no
        // row.
        EXPECT_TRUE(world.vm->bankSyncLoaded());
        EXPECT_EQ(world.vm->isBankDataStale(), c.stale);
    }
    // Only the invoice is emitted here and no office, so the sync row is never loaded. As long as
    // the state is unknown the data must not be reported as stale.
    InvoiceDetailWorld neverLoaded;
    neverLoaded.invoice.add(detailInvoice());
    neverLoaded.settle();
    EXPECT_FALSE(neverLoaded.vm->bankSyncLoaded());
    EXPECT_FALSE(neverLoaded.vm->isBankDataStale());
}

TEST(InvoiceDetailViewModel, DunningIsHeldOnlyWhenEveryConditionHolds)
{
    // The held case: auto dunning on, issued, reminder 14 days ago, nothing assigned, no bank connected.
    struct Case {
        const char* name;
        // The defaults describe the held case, so a row names just the fields in which it departs
        // from it. Designated initialisers must follow the order of declaration, which a new field
        // has to respect.
        bool autoDunning = true;
        QString status = u"issued"_s;
        bool dunningSent = false;
        double assigned = 0;
        // Counted back from the fake clock; an empty value sends no reminder.
        std::optional<int> reminderDaysAgo = 14;
        bool connected = false;
        bool fetchFailed = false;
        bool held;
    };
    // 14 days is the default wait between reminder and dunning, so 13 days are one short and there
    // is no dunning to hold back yet. A connected bank with fresh data lifts the hold, since
    // incoming payments would be seen, but a failed import brings it back.
    const Case cases[] = {
        {.name = "held", .held = true},
        {.name = "auto dunning off", .autoDunning = false, .held = false},
        {.name = "not issued", .status = u"draft"_s, .held = false},
        {.name = "dunning already sent", .dunningSent = true, .held = false},
        {.name = "fully assigned", .assigned = 50, .held = false},
        {.name = "no reminder", .reminderDaysAgo = std::nullopt, .held = false},
        {.name = "reminder 13 days ago", .reminderDaysAgo = 13, .held = false},
        {.name = "connected and fresh", .connected = true, .held = false},
        {.name = "connected, import failed", .connected = true, .fetchFailed = true, .held = true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        InvoiceDetailWorld world;
        const DateTime now = DateTime::now(world.clock);
        Office practice = office();
        practice.autoSendDunning = c.autoDunning;
        if (c.connected)
            practice.bankConnectionStatus = u"connected"_s;
        // The last fetch is one hour old in every case, well within a day, so among the connected
        // cases only last_error makes the difference.
        Row sync{{"last_fetched_at", now.subtract(1h).toUtc().toIso8601String().toStdString()}};
        if (c.fetchFailed)
            sync["last_error"] = "timeout";
        world.bankSyncRow = sync;
        std::vector<SentEmail> mails;
        if (c.reminderDaysAgo)
            mails.push_back(mail(u"invoice_reminder"_s, now.addCalendarDays(-*c.reminderDaysAgo), u"a@b.de"_s));
        if (c.dunningSent)
            mails.push_back(mail(u"invoice_dunning"_s, now.addCalendarDays(-1), u"a@b.de"_s));
        world.emails.add(mails);
        std::vector<BankTransaction> bookings;
        // 50 € match the total of 5000 cents, which leaves nothing to dun.
        if (c.assigned > 0)
            bookings.push_back(booking(c.assigned, now));
        world.show(detailInvoice(5000, c.status), bookings, practice);
        EXPECT_EQ(world.vm->isDunningBlocked(), c.held);
    }
}

TEST(InvoiceDetailViewModel, StatusTextsPerCase)
{
    struct Case {
        const char* name;
        // The type matters in the storno case alone; the others keep this default.
        QString status, type = u"prescription"_s;
        std::optional<int> reminderDaysAgo, dunningDaysAgo;
        double paid = 0;
        QString pill, suffix, explanation;
    };
    // Expected in four cases: open, draft, paid and overpaid.
    const QString open = u"Die Rechnung ist offen. Es wird auf den Zahlungseingang gewartet. Sobald ein passender Kontoeingang erkannt wird, wird er automatisch zugeordnet."_s;
    // A dunning is still running after 29 days and overdue after 30, the default term of an office
    // without settings. A storno invoice keeps the status issued, so its texts must come from the
    // type and not from the status.
    const Case cases[] = {
        {.name = "open", .status = u"issued"_s, .pill = u"Offen"_s, .suffix = u"Warten auf Geldeingang"_s, .explanation = open},
        {.name = "draft", .status = u"draft"_s, .pill = u"Entwurf"_s, .suffix = u"Entwurf"_s, .explanation = open},
        {.name = "reminder", .status = u"issued"_s, .reminderDaysAgo = 3, .pill = u"Erinnerung gesendet"_s,
         .suffix = u"Warten auf Geldeingang"_s,
         .explanation = u"Die Rechnung ist offen und es wurde bereits eine Zahlungserinnerung versendet. Es wird auf den Zahlungseingang gewartet."_s},
        {.name = "dunning running", .status = u"issued"_s, .dunningDaysAgo = 29, .pill = u"Mahnung gesendet"_s,
         .suffix = u"Warten auf Geldeingang"_s,
         .explanation = u"Es wurde bereits eine Mahnung versendet. Es wird innerhalb der Mahnfrist auf den Zahlungseingang gewartet."_s},
        {.name = "overdue", .status = u"issued"_s, .dunningDaysAgo = 30, .pill = u"Überfällig"_s,
         .suffix = u"Warten auf Geldeingang"_s,
         .explanation = u"Die Zahlungsfrist der Mahnung wurde nicht eingehalten — die Rechnung ist überfällig. Es wird weiterhin auf den Zahlungseingang gewartet."_s},
        {.name = "cancelled", .status = u"cancelled"_s, .pill = u"Storniert"_s, .suffix = u"Warten auf Geldeingang"_s,
         .explanation = u"Die Rechnung wurde storniert und ist gegenstandslos. Sie bleibt als Beleg stehen; auf einen Zahlungseingang wird nicht mehr gewartet."_s},
        {.name = "storno", .status = u"issued"_s, .type = u"storno"_s, .pill = u"Stornorechnung"_s,
         .suffix = u"Warten auf Geldeingang"_s,
         .explanation = u"Diese Stornorechnung hebt eine früher gestellte Rechnung auf. Sie wird nicht versendet, nicht erinnert und nicht gemahnt."_s},
        {.name = "paid", .status = u"paid"_s, .paid = 50, .pill = u"Abgeschlossen"_s, .suffix = u"Abgeschlossen"_s,
         .explanation = open},
        {.name = "overpaid", .status = u"issued"_s, .paid = 62.5, .pill = u"Überzahlt"_s, .suffix = u"Überzahlt"_s,
         .explanation = open},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        InvoiceDetailWorld world;
        const DateTime now = DateTime::now(world.clock);
        std::vector<SentEmail> mails;
        // Ages are counted back from the fake clock, so the cases around 30 days do not depend on
        // the day the test runs.
        if (c.reminderDaysAgo)
            mails.push_back(mail(u"invoice_reminder"_s, now.addCalendarDays(-*c.reminderDaysAgo), u"a@b.de"_s));
        if (c.dunningDaysAgo)
            mails.push_back(mail(u"invoice_dunning"_s, now.addCalendarDays(-*c.dunningDaysAgo), u"a@b.de"_s));
        world.emails.add(mails);
        Invoice shown = detailInvoice(5000, c.status);
        shown.type = c.type;
        std::vector<BankTransaction> bookings;
        if (c.paid > 0)
            bookings.push_back(booking(c.paid, now));
        world.show(shown, bookings);
        // Pill, title and explanation are checked separately because they do not change together:
        // a reminder alters the pill and the explanation, while the title still waits for the
        // money.
        EXPECT_EQ(world.vm->statusInfo().label, c.pill);
        EXPECT_EQ(world.vm->titleSuffix(), c.suffix);
        EXPECT_EQ(world.vm->statusExplanation(), c.explanation);
    }
}

TEST(InvoiceDetailViewModel, MoneyTexts)
{
    // Amounts have a decimal comma and no thousands separator. 5 cents need both a leading zero
    // and a padded fraction, and -250 must keep its sign in front of the whole amount.
    const std::pair<qint64, QString> cents[] = {
        {123456, u"1234,56 €"_s}, {5, u"0,05 €"_s}, {-250, u"-2,50 €"_s}, {100000, u"1000,00 €"_s}, {0, u"0,00 €"_s}};
    for (const auto& [value, text] : cents)
        EXPECT_EQ(InvoiceDetailViewModel::formatMoney(value), text) << value;
    EXPECT_EQ(InvoiceDetailViewModel::formatEuro(12.5), u"12,50 €"_s);
    // -0.004 € rounds to zero cents, and the text must not keep a minus sign in front of the zero.
    EXPECT_EQ(InvoiceDetailViewModel::formatEuro(-0.004), u"0,00 €"_s);
}

TEST(InvoiceDetailViewModel, SearchSortAndEmptyTexts)
{
    InvoiceDetailWorld world;
    BankTransaction max = booking(12.5, kMarch10, std::nullopt, u"unmatched"_s);
    BankTransaction anna = booking(80, kMarch10.addCalendarDays(-1), std::nullopt, u"unmatched"_s);
    // The lower-case first letter matters for the sort by name below.
    anna.counterpartyName = u"anna Schmidt"_s;
    // A purpose made of spaces is treated as empty and shown as a dash.
    anna.purpose = u"  "_s;
    BankTransaction nameless = booking(3, kMarch10.addCalendarDays(-2), std::nullopt, u"unmatched"_s);
    // Without a name the placeholder is shown; search and sort below work on that placeholder as
    // well.
    nameless.counterpartyName.reset();
    // The bookings are passed in out of date order, so the newest first order of the empty search
    // has to come from the view model.
    world.show(detailInvoice(), {anna, max, nameless});
    EXPECT_EQ(InvoiceDetailViewModel::counterpartyNameForBankTransaction(nameless), u"Unbekannt"_s);
    EXPECT_EQ(InvoiceDetailViewModel::purposeForBankTransaction(anna), u"-"_s);

    const auto idsOf = [](const std::vector<BankTransaction>& rows) {
        QList<qint64> ids;
        for (const BankTransaction& t : rows)
            ids << t.id.value_or(0);
        // value_or(0) keeps the helper from reading an empty id; a 0 in the result would match
        // none of the expected lists.
        return ids;
    };
    struct Case {
        const char* query;
        QList<qint64> ids;
    };
    // The search covers what a user sees in the table: name, amount and date. Case is ignored, an
    // amount is found with point or comma, and the booking without a name is found through its
    // placeholder. 09.03.2025 is the day before kMarch10 and so finds only the second booking.
    const Case cases[] = {
        {"", {*max.id, *anna.id, *nameless.id}},
        {"max mu", {*max.id}},
        {"12.50", {*max.id}},
        {"12,50 €", {*max.id}},
        {"09.03.2025", {*anna.id}},
        {"unbekannt", {*nameless.id}},
        {"zzz", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.query);
        world.vm->searchController()->setText(QString::fromUtf8(c.query));
        EXPECT_EQ(idsOf(world.vm->filteredBankTransactions()), c.ids);
    }
    // The search text filters the sorted list as well, so the last query, which matches nothing,
    // has to go first.
    world.vm->searchController()->clear();
    world.vm->sortBankTransactions(u"name"_s, true);
    // Sorting by name respects case: capitals come before small letters, so the placeholder stands
    // ahead of anna.
    EXPECT_EQ(idsOf(world.vm->filteredBankTransactions()), (QList<qint64>{*max.id, *nameless.id, *anna.id}));
    world.vm->sortBankTransactions(u"amount"_s, false);
    // The flag false sorts downwards: 80, then 12.50, then 3.
    EXPECT_EQ(idsOf(world.vm->filteredBankTransactions()), (QList<qint64>{*anna.id, *max.id, *nameless.id}));
    world.vm->sortBankTransactions(u"date"_s, true);
    EXPECT_EQ(idsOf(world.vm->filteredBankTransactions()), (QList<qint64>{*nameless.id, *anna.id, *max.id}));

    // The text depends on two things, whether the page is read-only and whether a search is
    // active, so both are tried in each combination. There are no bookings in this world.
    for (const bool readOnly : {false, true}) {
        InvoiceDetailWorld texts(readOnly);
        EXPECT_EQ(texts.vm->emptyBankTransactionText(),
                  readOnly ? u"Keine zugeordneten Kontoeingänge gefunden."_s : u"Keine freien Kontoeingänge gefunden."_s);
        texts.vm->searchController()->setText(u"x"_s);
        EXPECT_EQ(texts.vm->emptyBankTransactionText(), readOnly ? u"Keine passenden Kontoeingänge gefunden."_s
                                                                 : u"Keine passenden freien Kontoeingänge gefunden."_s);
    }
}

TEST(InvoiceDetailViewModel, SentMailScanKeepsTheNewestPerTemplate)
{
    InvoiceDetailWorld world;
    // This would be the newest reminder of them all, so it would win if deleted mails were not
    // skipped.
    SentEmail deleted = mail(u"invoice_reminder"_s, kMarch10.addCalendarDays(5), u"deleted@x.de"_s);
    deleted.deleted = true;
    // Several tolerances in one mail: the template name has spaces and a capital, the invoice id
    // is a text instead of a number, and there is no sending time. It must still count as the
    // invoice mail, dated kMarch10.
    SentEmail unsent = mail(u" Invoice "_s, kMarch10, u"first@x.de"_s, "42");
    unsent.sentAt.reset();
    // Later attempts that never reached the patient do not count as sent.
    SentEmail failed = mail(u"invoice"_s, kMarch10.addCalendarDays(3), u"failed@x.de"_s);
    failed.status = u"failed"_s;
    SentEmail suppressed = mail(u"invoice"_s, kMarch10.addCalendarDays(4), u"off@x.de"_s);
    suppressed.status = u"suppressed"_s;
    // Two reminders compete and the later one must win whatever the order of the list. The dunning
    // belongs to invoice 43 and the birthday mail to no template of interest, so neither may leave
    // a trace.
    world.emails.add({mail(u"invoice_reminder"_s, kMarch10, u"old@x.de"_s),
                      mail(u"invoice_reminder"_s, kMarch10.addCalendarDays(1), u"new@x.de"_s), deleted, unsent, failed,
                      suppressed,
                      mail(u"invoice_dunning"_s, kMarch10, u"other@x.de"_s, 43), mail(u"birthday"_s, kMarch10, u"b@x.de"_s)});
    world.show(detailInvoice());
    EXPECT_EQ(world.vm->lastReminderSentAt(), kMarch10.addCalendarDays(1));
    EXPECT_EQ(world.vm->lastReminderRecipient(), u"new@x.de"_s);
    EXPECT_TRUE(world.vm->hasReminderSent());
    EXPECT_EQ(world.vm->lastInvoiceSentAt(), kMarch10);
    EXPECT_EQ(world.vm->lastInvoiceRecipient(), u"first@x.de"_s);
    EXPECT_FALSE(world.vm->lastDunningSentAt());

    // An empty list must take back what the scan found before; the results are worked out anew
    // from each event and not added up.
    world.emails.add({});
    world.settle();
    EXPECT_FALSE(world.vm->hasReminderSent());
    EXPECT_FALSE(world.vm->lastInvoiceRecipient());
}

TEST(InvoiceDetailViewModel, SourceErrorsToastAndPatientIsObservedOnce)
{
    InvoiceDetailWorld world;
    world.show(detailInvoice());
    // The same invoice arrives a second time. The patient must not be observed again, so the list
    // below still holds a single 7.
    world.invoice.add(detailInvoice());
    world.settle();
    EXPECT_EQ(world.observedPatients, (QList<qint64>{7}));
    // All six sources fail, but just four toasts are expected: errors of the e-mail and office
    // streams stay silent.
    world.invoice.addError(std::make_exception_ptr(BackendError(u"x"_s)));
    world.bank.addError(std::make_exception_ptr(BackendError(u"x"_s)));
    world.prescriptions.addError(std::make_exception_ptr(BackendError(u"x"_s)));
    world.items.addError(std::make_exception_ptr(BackendError(u"x"_s)));
    world.emails.addError(std::make_exception_ptr(BackendError(u"x"_s)));
    world.office.addError(std::make_exception_ptr(BackendError(u"x"_s)));
    world.settle();
    EXPECT_EQ(world.toasts->shown,
              (std::vector<QString>{u"error: Rechnung konnte nicht geladen werden."_s,
                                    u"error: Kontoeingänge konnten nicht geladen werden."_s,
                                    u"error: Rezeptdaten konnten nicht geladen werden."_s,
                                    u"error: Rechnungsposten konnten nicht geladen werden."_s}));
    // A stream error must not wipe the page, so the invoice loaded before is still there.
    EXPECT_TRUE(world.vm->state().invoice.has_value());
}

TEST(InvoiceDetailViewModel, SendingChecksTheTotalAndReadsTheAnswer)
{
    {
        InvoiceDetailWorld world;
        // The only item is 30.00 € while the invoice says 50.00 €. The mismatch must stop the
        // sending before the backend is called.
        world.items.add({item(3000, kMarch10)});
        world.show(detailInvoice(5000));
        QCoro::waitFor(world.vm->sendInvoiceManually());
        EXPECT_TRUE(world.invoked.empty());
        ASSERT_EQ(world.toasts->shown.size(), 1u);
        EXPECT_TRUE(world.lastToast().startsWith(u"blocked: "_s));
        EXPECT_TRUE(world.lastToast().endsWith(u" Die Rechnung wurde nicht versendet."_s));
    }
    struct Case {
        const char* name;
        Row answer;
        bool pdfFails = false;
        bool throws = false;
        QString toast;
    };
    const QString failure = u"error: Rechnung konnte nicht versendet werden."_s;
    // The answer is read with care: counts may be numbers or texts, and ok set to false outweighs
    // a sent count of 1. A letter counts as success with its own message. If nothing went out, a
    // skipped entry gives the more precise reason, otherwise the general failure is shown.
    const Case cases[] = {
        {"sent", Row{{"ok", true}, {"sent", 1}}, false, false, u"info: Rechnung erneut versendet."_s},
        {"letter", Row{{"ok", true}, {"sent", "0"}, {"letters", "1"}}, false, false,
         u"info: Der Patient bekommt Post statt E-Mail — die Rechnung liegt jetzt im Briefversand."_s},
        {"nothing", Row{{"ok", true}, {"sent", 0}, {"letters", 0}}, false, false, failure},
        {"skipped", Row{{"ok", true}, {"sent", 0}, {"letters", 0}, {"skipped", 1}}, false, false,
         u"error: Rechnung wurde nicht versendet: Der Patient hat keine gültige E-Mail-Adresse."_s},
        {"not ok", Row{{"ok", false}, {"sent", 1}}, false, false,
         u"error: Rechnung wurde nicht versendet: Der Server hat den Versand nicht bestätigt."_s},
        {"no document", Row{{"ok", true}, {"sent", 1}}, true, false, failure},
        {"exception", Row{{"ok", true}, {"sent", 1}}, false, true,
         u"error: Rechnung wurde nicht versendet: Der Versand ist fehlgeschlagen: offline"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        InvoiceDetailWorld world;
        // 2000 + 3000 match the total of 5000, so the check of the items lets the sending through
        // in every case.
        world.items.add({item(2000, kMarch10), item(3000, kMarch10)});
        world.answer = c.answer;
        world.pdfFails = c.pdfFails;
        world.throwOnInvoke = c.throws;
        world.show(detailInvoice(5000));
        QCoro::waitFor(world.vm->sendInvoiceManually());
        EXPECT_EQ(world.lastToast(), c.toast);
        // The busy flag must be down after each outcome, including the exception; otherwise the
        // action would stay locked.
        EXPECT_FALSE(world.vm->isSendingInvoice());
        // Without a document the request is not looked at. A call that throws is still recorded,
        // so the exception case is checked as well.
        if (!c.pdfFails) {
            ASSERT_EQ(world.invoked.size(), 1u);
            EXPECT_EQ(world.invoked[0].first, u"send_invoice_email"_s);
            // The backend takes a list of ids, even for a single invoice.
            EXPECT_EQ(world.invoked[0].second["invoice_ids"], Row::array({42}));
            EXPECT_EQ(world.invoked[0].second["pdf_base64"], "JVBERg==");
            EXPECT_EQ(world.invoked[0].second["pdf_filename"], "Rechnung_R2503-00042.pdf");
        }
    }
}

TEST(InvoiceDetailViewModel, ManualPaymentPartialNoticeAndBusyFlags)
{
    {
        InvoiceDetailWorld world;
        world.show(detailInvoice());
        // The backend agrees but has changed no row, which must count as a failure.
        world.answer = Row{{"ok", true}, {"updated", 0}};
        EXPECT_FALSE(QCoro::waitFor(world.vm->markAsPaidManually(u" Bar bezahlt "_s)));
        EXPECT_EQ(world.lastToast(), u"error: Rechnung konnte nicht manuell als bezahlt markiert werden."_s);
        // The count comes as a text this time and must be read like the number 1.
        world.answer = Row{{"ok", true}, {"updated", "1"}};
        EXPECT_TRUE(QCoro::waitFor(world.vm->markAsPaidManually(u" Bar bezahlt "_s)));
        // The spaces around the reason are removed before it is sent.
        EXPECT_EQ(world.invoked.back().second["payment_reason"], "Bar bezahlt");
        EXPECT_EQ(world.lastToast(), u"info: Rechnung wurde manuell als bezahlt markiert."_s);

        world.throwOnInvoke = true;
        // The error reaches the caller, the flag is down.
        EXPECT_TRUE(QCoro::waitFor(outcomeOf(world.vm->markAsPaidManually(u"Bar"_s))).error);
        EXPECT_FALSE(world.vm->state().isSaving);
        // The assignment has the same contract as the manual payment: the error goes to the
        // caller, and isSaving is lowered on the way. outcomeOf turns the error into a value, so
        // waitFor does not throw.
        EXPECT_TRUE(QCoro::waitFor(outcomeOf(world.vm->assignBankTransaction(booking(10, kMarch10, std::nullopt)))).error);
        EXPECT_FALSE(world.vm->state().isSaving);
    }
    {
        InvoiceDetailWorld world;
        world.show(detailInvoice(5000), {booking(30, kMarch10)});
        // The attachment is optional: if its PDF cannot be made, the notice must still go out,
        // just without the PDF fields.
        world.partialPdfFails = true;
        QCoro::waitFor(world.vm->notifyPartialPayment(20));
        ASSERT_EQ(world.invoked.size(), 1u);
        EXPECT_EQ(world.invoked[0].first, u"send_partial_payment_notice"_s);
        // The 20 € are sent as 2000 cents. The whole row is compared, so a leftover PDF field
        // would fail here.
        EXPECT_EQ(world.invoked[0].second, (Row{{"invoice_id", 42}, {"missing_cents", 2000}}));
        EXPECT_EQ(world.lastToast(), u"info: Patient wurde über offenen Betrag benachrichtigt."_s);
        // Now the PDF works but the backend refuses, which shows the attachment in the request and
        // the failure in the toast.
        world.partialPdfFails = false;
        world.answer = Row{{"ok", false}};
        QCoro::waitFor(world.vm->notifyPartialPayment(20));
        EXPECT_TRUE(world.invoked[1].second.contains("pdf_base64"));
        EXPECT_EQ(world.invoked[1].second["pdf_filename"], "Restzahlung.pdf");
        EXPECT_EQ(world.lastToast(),
                  u"error: Benachrichtigung konnte nicht versendet werden. Der Server hat den Versand nicht bestätigt."_s);
    }
    {
        // A second call while the first waits does nothing; the flag is down afterwards.
        InvoiceDetailWorld world;
        world.show(detailInvoice());
        // A slow print suspends until the scheduler moves on, so detach returns with the first
        // call under way and its busy flag up.
        world.slow = true;
        detach(world.vm->printPdf());
        EXPECT_TRUE(world.vm->isPrinting());
        // Set after the first call has started: if the second call got as far as printing, this
        // answer would raise an error toast, and the empty toast list below rules that out.
        world.printAnswer = false;
        QCoro::waitFor(world.vm->printPdf());
        // The scheduler has to release the waiting call first, then the event loop has to run its
        // continuation, before the flag can be read.
        world.scheduler.advance(1s);
        drainEvents();
        EXPECT_FALSE(world.vm->isPrinting());
        EXPECT_TRUE(world.toasts->shown.empty()) << world.lastToast().toStdString();
        world.slow = false;
        // With the flag down a new call gets through again, and the refused print shows its error.
        QCoro::waitFor(world.vm->printPdf());
        EXPECT_EQ(world.lastToast(), u"error: Rechnung konnte nicht gedruckt werden."_s);
    }
}

TEST(InvoiceDetailViewModel, RefundBalancesAnOverpayment)
{
    InvoiceDetailWorld world;
    Office practice = office();
    // An id other than the helper's default of 1 shows that the refund takes its office from the
    // stream.
    practice.id = 9;
    world.show(detailInvoice(5000), {booking(62.5, kMarch10)}, practice);
    ASSERT_TRUE(world.vm->isOverpaid());
    QCoro::waitFor(world.vm->confirmRefund());
    ASSERT_EQ(world.added.size(), 1u);
    const BankTransaction& refund = world.added[0];
    // The refund is the negative overpayment, 50 - 62.50, in euros like any other booking.
    EXPECT_DOUBLE_EQ(refund.amount, -12.5);
    EXPECT_EQ(refund.matchingStatus, u"matched"_s);
    EXPECT_EQ(refund.matchedInvoiceId, 42);
    EXPECT_EQ(refund.matchedPublicInvoiceNumber, u"R2503-00042"_s);
    // The link to the invoice runs through the matched invoice id; invoiceId stays empty.
    EXPECT_FALSE(refund.invoiceId);
    EXPECT_EQ(refund.officeId, 9);
    EXPECT_EQ(refund.bookingText, u"Rücküberweisung"_s);
    EXPECT_EQ(refund.purpose, u"Rücküberweisung Überzahlung Rechnung R2503-00042"_s);
    EXPECT_TRUE(refund.externalId.startsWith(u"manual_refund_42_"_s));
    EXPECT_EQ(refund.externalId, refund.hash);
    // The id ends with the clock's microseconds. The fake clock has not moved since the refund was
    // written, so the text can be compared exactly. The hash carries the same text.
    EXPECT_EQ(refund.externalId, u"manual_refund_42_"_s + QString::number(world.clock.nowMicros()));
    EXPECT_EQ(world.lastToast(), u"info: Rücküberweisung erfasst — der Betrag geht jetzt auf."_s);

    // refund refers to the recorded entry, so the copy gets the id and the record of the call
    // stays as it was.
    BankTransaction stored = refund;
    stored.id = 999;
    // The stream delivers the whole list each time, so the first booking has to be repeated. 62.50
    // - 12.50 gives 50.00 and the overpayment is gone.
    world.bank.add({booking(62.5, kMarch10), stored});
    world.settle();
    EXPECT_FALSE(world.vm->isOverpaid());
    EXPECT_TRUE(labels(world.vm->timelineEvents()).contains(u"Rücküberweisung bestätigt (12,50 €)"_s));
    // Nothing left to refund: a second confirmation writes nothing.
    QCoro::waitFor(world.vm->confirmRefund());
    EXPECT_EQ(world.added.size(), 1u);
}

TEST(InvoiceDetailViewModel, CancellationLawyerExportDownloadAndBankFetch)
{
    {
        InvoiceDetailWorld world;
        // A draft is refused before any storno is tried, and the refusal is an info and not an
        // error.
        world.show(detailInvoice(5000, u"draft"_s));
        EXPECT_FALSE(QCoro::waitFor(world.vm->cancelInvoice()));
        EXPECT_TRUE(world.lastToast().startsWith(u"info: "_s));
    }
    {
        InvoiceDetailWorld world;
        world.show(detailInvoice());
        // No cancellation result has been set yet, so the attempt fails and the user gets the
        // general error.
        EXPECT_FALSE(QCoro::waitFor(world.vm->cancelInvoice()));
        EXPECT_EQ(world.lastToast(), u"error: Die Rechnung konnte nicht storniert werden."_s);
        // The storno carries the negative total and a number of its own, and it is this new number
        // that the toast must name.
        Invoice storno = detailInvoice(-5000);
        storno.publicInvoiceNumber = u"R2503-00043"_s;
        world.cancelResult = InvoiceCancellationResult::success(storno);
        EXPECT_TRUE(QCoro::waitFor(world.vm->cancelInvoice()));
        EXPECT_EQ(world.lastToast(), u"info: Rechnung storniert — Stornorechnung R2503-00043 angelegt."_s);
        EXPECT_FALSE(world.vm->isCancelling());
    }
    {
        InvoiceDetailWorld world;
        Invoice unnumbered = detailInvoice();
        // A number made of spaces counts as missing, so the suggested file name falls back to the
        // invoice id 42.
        unnumbered.publicInvoiceNumber = u" "_s;
        world.show(unnumbered);
        QCoro::waitFor(world.vm->exportLawyerPdf());
        ASSERT_EQ(world.dialogs.size(), 1u);
        EXPECT_EQ(world.dialogs[0], std::make_pair(u"Anwalts-Akte speichern"_s, u"Anwalts-Akte_42.pdf"_s));
        EXPECT_EQ(world.lastToast(), u"info: Anwalts-Akte gespeichert."_s);
        world.toasts->shown.clear();
        // A cancelled save dialog is the user's decision, so it brings neither a success nor an
        // error toast.
        world.saveAnswer = false;
        QCoro::waitFor(world.vm->exportLawyerPdf());
        EXPECT_TRUE(world.toasts->shown.empty());
        EXPECT_FALSE(world.vm->state().isExportingLawyerPdf);
        QCoro::waitFor(world.vm->downloadPdf());
        EXPECT_TRUE(world.toasts->shown.empty()) << "a cancelled save dialog";
        // Unlike cancelling, a failed write is an error, and its reason is passed on in the toast.
        world.saveFails = true;
        QCoro::waitFor(world.vm->downloadPdf());
        EXPECT_EQ(world.lastToast(), u"error: PDF konnte nicht gespeichert werden: nicht schreibbar"_s) << "with the reason";
        world.toasts->shown.clear();
        // A missing stored PDF is a warning for both download and print. The expected text is
        // taken from the exception itself, so the two cannot drift apart.
        world.noStoredPdf = true;
        QCoro::waitFor(world.vm->downloadPdf());
        QCoro::waitFor(world.vm->printPdf());
        const QString none = u"warning: "_s + NoStoredInvoicePdf().message();
        EXPECT_EQ(world.toasts->shown, (std::vector<QString>{none, none})) << "an invoice without a stored PDF";
        // An empty document counts as not created. The failing save from above is still switched
        // on, yet the toast speaks of the creation and not of saving.
        world.lawyerBytes.clear();
        QCoro::waitFor(world.vm->exportLawyerPdf());
        EXPECT_EQ(world.lastToast(), u"error: Anwalts-Export konnte nicht erstellt werden."_s);
    }
    {
        InvoiceDetailWorld world;
        world.show(detailInvoice());
        world.throwOnInvoke = true;
        // The action deals with the error itself: it shows a toast and lowers the flag, so nothing
        // reaches the caller.
        QCoro::waitFor(world.vm->fetchBankDataManually());
        EXPECT_EQ(world.lastToast(), u"error: Kontodaten konnten nicht abgerufen werden."_s);
        EXPECT_FALSE(world.vm->isFetchingBankData());
        world.throwOnInvoke = false;
        // The call succeeds while the sync row reports an error of the bank. The two are kept
        // apart: the toast confirms the fetch, and bankLastFetchFailed tells of the bank's error
        // once the row has been read again.
        world.bankSyncRow = Row{{"last_error", "Bank antwortet nicht"}};
        QCoro::waitFor(world.vm->fetchBankDataManually());
        world.settle();
        EXPECT_EQ(world.lastToast(), u"info: Kontodaten wurden abgerufen."_s);
        EXPECT_TRUE(world.vm->bankLastFetchFailed());
        // Both attempts ask for office 1, the failed one included.
        EXPECT_EQ(world.fetchedOffices, (std::vector<qint64>{1, 1}));
    }
}

TEST(InvoiceDetailViewModel, TimelineEvents)
{
    {
        // Created and sent in the same microsecond keep their collection order.
        InvoiceDetailWorld world;
        const Invoice shown = detailInvoice();
        // The recipient has spaces around it, which must be gone in the label.
        world.emails.add({mail(u"invoice"_s, shown.createdAt, u" p@x.de "_s)});
        world.show(shown);
        EXPECT_EQ(labels(world.vm->timelineEvents()),
                  (QStringList{u"Rechnung erstellt"_s, u"Rechnung verschickt (p@x.de)"_s}));
    }
    {
        // Paid by hand: the moment stored in the notes, in local time; notes that are no JSON give the creation.
        InvoiceDetailWorld world;
        Invoice paid = detailInvoice(5000, u"paid"_s);
        // The notes hold the moment of payment in UTC, next to fields that do not matter here. The
        // timeline needs it in local time.
        paid.notes = uR"({"appointment_ids":[1],"manual_payment_marked_at":"2025-03-15T08:30:00Z"})"_s;
        world.show(paid);
        const std::vector<InvoiceTimelineEvent> events = world.vm->timelineEvents();
        // There is no bank booking, so the paid event has to come from the status and the notes
        // alone.
        ASSERT_EQ(events.size(), 2u);
        EXPECT_EQ(events[1].label, u"Bezahlt"_s);
        EXPECT_EQ(events[1].date, DateTime::utc(2025, 3, 15, 8, 30).toLocal());
        // Free text is allowed in the notes. It must not break the timeline, which then dates the
        // payment with the creation of the invoice.
        paid.notes = u"bar bezahlt"_s;
        world.invoice.add(paid);
        world.settle();
        EXPECT_EQ(world.vm->timelineEvents()[1].date, paid.createdAt);
    }
    {
        InvoiceDetailWorld world;
        // The dunning lies before the creation date in this setup, so it heads the list; the
        // timeline sorts by date and not by kind of event.
        const DateTime dunning = DateTime::now(world.clock).addCalendarDays(-30);
        // An empty recipient leaves the label without brackets.
        world.emails.add({mail(u"invoice_dunning"_s, dunning, u""_s)});
        world.show(detailInvoice(5000), {booking(20, kMarch10)});
        const std::vector<InvoiceTimelineEvent> events = world.vm->timelineEvents();
        // 20 € of 50 € give two events, the booking itself and the note that the amount is too
        // low.
        EXPECT_EQ(labels(events), (QStringList{u"Mahnung gesendet"_s, u"Rechnung erstellt"_s, u"Kontoeingang (20,00 €)"_s,
                                               u"Kontoeingang zu niedriger Betrag"_s, u"Überfällig"_s}));
        // The overdue event is dated at the end of the term, 30 days after the dunning, which is
        // the clock's present moment here.
        EXPECT_EQ(events.back().date, dunning.addCalendarDays(30));
        EXPECT_EQ(events.back().color, InvoiceDetailViewModel::kRed);
    }
    {
        InvoiceDetailWorld world;
        // This office has no bank connection, so a dunning that is due has to be held back.
        Office practice = office();
        practice.autoSendDunning = true;
        // 15 days is one more than the default wait of 14, so the dunning would have been due
        // yesterday.
        const DateTime reminder = DateTime::now(world.clock).addCalendarDays(-15);
        world.emails.add({mail(u"invoice_reminder"_s, reminder, u"p@x.de"_s)});
        world.show(detailInvoice(), {}, practice);
        const std::vector<InvoiceTimelineEvent> events = world.vm->timelineEvents();
        ASSERT_EQ(events.size(), 3u);
        EXPECT_EQ(events[2].label, u"Mahnung ausgesetzt (Kontodaten veraltet)"_s);
        // The event carries the day on which the dunning was due, 14 days after the reminder, and
        // not the current time.
        EXPECT_EQ(events[2].date, reminder.addCalendarDays(14));
    }
}
