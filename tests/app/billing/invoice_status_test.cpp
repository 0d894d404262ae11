/*
 * Pins down how an invoice's state is turned into what the user sees. One test covers the two
 * predicates for billed and cancelled invoices. Two tests cover the choice of the status pill from
 * payments, dunning, reminder and invoice status, where the first matching rule wins. The last one
 * covers the lookup of colour and tooltip by the German label. The functions get their input as
 * arguments, including the current time, so the tests need no database or clock and mostly run
 * over tables of cases.
 */
#include <chrono>
#include <optional>

#include <QString>
#include <gtest/gtest.h>

#include "app/data/billing/invoice_status_utils.h"
#include "tests/support/qt_printers.h"

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

// The defaults describe a normal prescription invoice over 100.00 €, so a case names just what
// matters to it. The total of 10000 cents is what the assigned amounts below are measured against.
Invoice invoiceWith(const QString& status, const QString& type = u"prescription"_s, qint64 totalCents = 10000)
{
    Invoice invoice;
    invoice.id = 7;
    invoice.status = status;
    invoice.type = type;
    invoice.totalCents = totalCents;
    return invoice;
}

} // namespace

// GoogleTest finds PrintTo through the namespace of the printed type, so these overloads stand
// outside the anonymous namespace. Without them a failed comparison would print raw bytes instead
// of the colour name.
static void PrintTo(const QColor& color, std::ostream* out)
{
    *out << color.name().toStdString();
}

static void PrintTo(const InvoiceStatusPill& pill, std::ostream* out)
{
    *out << pill.label.toStdString() << ' ' << pill.color.name().toStdString();
}

TEST(InvoiceStatus, CountsAsBilled)
{
    Invoice deletedIssued = invoiceWith(u"issued"_s);
    deletedIssued.deleted = true;
    struct Case {
        const char* name;
        Invoice invoice;
        bool billed;
        bool cancelled;
    };
    // Status and type are compared without regard to case or surrounding blanks, hence " PAID "
    // and " Storno". Billed needs the status issued or paid and is ruled out by a storno type or
    // the deleted flag. Cancelled is a separate answer: a draft is neither billed nor cancelled.
    const Case cases[] = {
        {"issued", invoiceWith(u"issued"_s), true, false},
        {"paid with blanks and capitals", invoiceWith(u" PAID "_s), true, false},
        {"paid storno", invoiceWith(u"paid"_s, u" Storno"_s), false, false},
        {"deleted issued", deletedIssued, false, false},
        {"draft", invoiceWith(u"draft"_s), false, false},
        {"cancelled", invoiceWith(u"Cancelled "_s), false, true},
        {"open (no status in the row)", invoiceWith(u"open"_s), false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(invoiceCountsAsBilled(c.invoice), c.billed);
        EXPECT_EQ(isInvoiceCancelled(c.invoice), c.cancelled);
    }
}

TEST(InvoiceStatus, PillFollowsTheRulesInOrder)
{
    const DateTime now = DateTime::utc(2025, 6, 15, 12);
    const int days = 14;
    // 14 days before now, which is 1 June 2025, 12:00 UTC: the first moment at which the notice's
    // period counts as over.
    const DateTime dueExactly = now.subtract(std::chrono::hours(24 * days));
    const InvoiceStatusPill overdue{u"Überfällig"_s, kInvoicePillRed};
    const InvoiceStatusPill dunning{u"Mahnung gesendet"_s, kInvoicePillTeal};
    struct Case {
        const char* name;
        Invoice invoice;
        // Empty means that no payment figure is known, which differs from 0: with 0 assigned the
        // invoice counts as partly paid, with an empty value the payment rules are passed over.
        std::optional<qint64> assigned;
        std::optional<DateTime> dunningSentAt;
        bool reminderSent;
        bool dunningBlocked;
        std::optional<InvoiceStatusPill> want;
    };
    // Most rows also meet the conditions of later rules, so a swapped order shows up. The order is
    // cancelled, storno, overpaid, paid, dunning sent, dunning held back, payment compared with
    // the total, reminder, then the plain status. For example, 10001 assigned to a total of 10000
    // is overpaid even when the status is paid, while exactly 10000 gives a paid invoice no pill.
    // A notice sent exactly 14 days ago is overdue; one sent an hour later, 13 days and 23 hours
    // ago, is still running.
    const Case cases[] = {
        {"cancelled before everything", invoiceWith(u"cancelled"_s, u"storno"_s), 99999, dueExactly, true, true,
         InvoiceStatusPill{u"Storniert"_s, kInvoicePillTeal}},
        {"storno before overpaid", invoiceWith(u"issued"_s, u"storno"_s), 99999, std::nullopt, false, false,
         InvoiceStatusPill{u"Stornorechnung"_s, kInvoicePillTeal}},
        {"paid and overpaid", invoiceWith(u"paid"_s), 10001, std::nullopt, false, false,
         InvoiceStatusPill{u"Überzahlt"_s, kInvoicePillRed}},
        {"paid", invoiceWith(u"paid"_s), 10000, dueExactly, true, true, std::nullopt},
        {"dunning exactly the period ago", invoiceWith(u"issued"_s), std::nullopt, dueExactly, true, true, overdue},
        {"dunning one hour less", invoiceWith(u"issued"_s), std::nullopt, dueExactly.add(1h), true, true, dunning},
        {"dunning before partial payment", invoiceWith(u"issued"_s), 5000, dueExactly.add(1h), false, false, dunning},
        {"dunning held back", invoiceWith(u"issued"_s), 5000, std::nullopt, true, true,
         InvoiceStatusPill{u"Mahnung ausgesetzt"_s, kInvoicePillTeal}},
        {"nothing arrived yet", invoiceWith(u"issued"_s), 0, std::nullopt, true, false,
         InvoiceStatusPill{u"Teilzahlung"_s, kInvoicePillTeal}},
        {"all arrived", invoiceWith(u"issued"_s), 10000, std::nullopt, false, false,
         InvoiceStatusPill{u"Offen"_s, kInvoicePillGreen}},
        {"reminder", invoiceWith(u"issued"_s), std::nullopt, std::nullopt, true, false,
         InvoiceStatusPill{u"Erinnerung gesendet"_s, kInvoicePillTeal}},
        {"draft", invoiceWith(u" Draft"_s), std::nullopt, std::nullopt, false, false,
         InvoiceStatusPill{u"Entwurf"_s, kInvoicePillTeal}},
        {"issued", invoiceWith(u"issued"_s), std::nullopt, std::nullopt, false, false,
         InvoiceStatusPill{u"Offen"_s, kInvoicePillGreen}},
        {"open", invoiceWith(u"open"_s), std::nullopt, std::nullopt, false, false, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Compares the whole optional, so a case without a pill fails if one is returned, and the
        // label and colour are checked together.
        EXPECT_EQ(invoiceStatusPillFor(c.assigned, days, c.dunningSentAt, c.invoice, c.reminderSent, now,
                                       c.dunningBlocked),
                  c.want);
    }
}

TEST(InvoiceStatus, PaymentPeriodOfTheDunningNoticeDefaultsToThirtyDays)
{
    // The overview must not call an invoice overdue while the dunning letter's period still runs.
    const DateTime now = DateTime::utc(2025, 6, 15, 12);
    const Invoice invoice = invoiceWith(u"issued"_s);
    const auto pillAfter = [&](int days) {
        // Uses the default period and leaves out the last argument, so dunning is not held back
        // here. The result is dereferenced directly, which relies on an issued invoice with a sent
        // notice having a pill.
        return invoiceStatusPillFor(std::nullopt, kDefaultInvoiceDunningAfterDays,
                                    now.subtract(std::chrono::hours(24 * days)), invoice, false, now)
            ->label;
    };
    EXPECT_EQ(kDefaultInvoiceDunningAfterDays, 30);
    // One day short of the period and then exactly the period: the limit itself already counts as
    // overdue.
    EXPECT_EQ(pillAfter(29), u"Mahnung gesendet"_s);
    EXPECT_EQ(pillAfter(30), u"Überfällig"_s);
}

TEST(InvoiceStatus, EveryLabelHasItsColourAndSentence)
{
    struct Case {
        QString label;
        std::optional<QColor> color;
        std::optional<QString> tooltip;
    };
    // Written as literal values and not through the pill constants, so a changed shade has to be
    // changed here too.
    const QColor green(u"#308441"_s);
    const QColor teal(u"#007F96"_s);
    const QColor red(u"#C34A36"_s);
    // There are three kinds of result: colour and tooltip, a tooltip without a colour (such as
    // "Exportiert"), and neither for an unknown label. The lookup is exact, so "offen" in lower
    // case is unknown although "Offen" is not. A reworded label therefore loses its colour and
    // tooltip unless the lookup changes with it.
    const Case cases[] = {
        {u"Entwurf"_s, teal, u"Die Rechnung ist ein Entwurf und wurde noch nicht gestellt."_s},
        {u"Storniert"_s, teal, u"Die Rechnung wurde durch eine Stornorechnung aufgehoben und ist gegenstandslos."_s},
        {u"Stornorechnung"_s, teal, u"Diese Rechnung hebt eine früher gestellte Rechnung wieder auf."_s},
        {u"Offen"_s, green, u"Die Rechnung wurde gestellt — es wird auf den Zahlungseingang gewartet."_s},
        {u"Erinnerung gesendet"_s, teal, u"Eine Zahlungserinnerung wurde per E-Mail versendet."_s},
        {u"Mahnung gesendet"_s, teal, u"Eine Mahnung wurde versendet — die Zahlungsfrist läuft."_s},
        {u"Mahnung ausgesetzt"_s, teal,
         u"Eine automatische Mahnung ist fällig, wird aber ausgesetzt, weil der letzte Konto-Import fehlgeschlagen "
         u"oder veraltet ist. Nach einem erfolgreichen Import wird sie versendet."_s},
        {u"Überfällig"_s, red, u"Die Zahlungsfrist der Mahnung ist verstrichen — weitere Schritte sind nötig."_s},
        {u"Überzahlt"_s, red,
         u"Es ist mehr Geld eingegangen als in Rechnung gestellt — der Differenzbetrag muss zurücküberwiesen werden."_s},
        {u"Teilzahlung"_s, teal,
         u"Es ist weniger Geld eingegangen als in Rechnung gestellt — es wird auf den Restbetrag gewartet."_s},
        {u"Bezahlt"_s, green, u"Die Rechnung wurde vollständig bezahlt."_s},
        {u"Abgeschlossen"_s, green, u"Die Rechnung ist bezahlt und abgeschlossen."_s},
        {u"Exportiert"_s, std::nullopt, u"Die Rechnung wurde als DATEV-Buchungsstapel exportiert."_s},
        {u"Abgerechnet"_s, std::nullopt, u"Die Rechnung zu diesem Rezept wurde bezahlt."_s},
        {u"Warten auf Geldeingang"_s, std::nullopt,
         u"Die Rechnung wurde gestellt — es wird auf den Zahlungseingang gewartet."_s},
        {u"Foo"_s, std::nullopt, std::nullopt},
        {u"offen"_s, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label.toStdString());
        EXPECT_EQ(invoiceStatusColor(c.label), c.color);
        EXPECT_EQ(invoiceStatusTooltip(c.label), c.tooltip);
    }
}
