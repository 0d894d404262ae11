/*
 * Derives what an invoice's state means on screen: whether it counts as billed, which coloured
 * label it gets, and the colour and explanation of a label. Stored status and type are compared
 * trimmed and in lower case, labels exactly as written. The German label is the link between the
 * functions: the colour and tooltip lookups search for the same text that invoiceStatusPillFor
 * returns, so a new wording must be entered in all three places. Nothing is kept between calls,
 * and the current time is passed in.
 */
#include "app/data/billing/invoice_status_utils.h"

#include <chrono>

using namespace Qt::StringLiterals;

namespace {

QString normalised(const QString& text)
{
    return text.trimmed().toLower();
}

InvoiceStatusPill pill(const QString& label, const QColor& color)
{
    return InvoiceStatusPill{label, color};
}

struct LabelText {
    // Both point to literals, which live as long as the program, so the table owns nothing.
    const char16_t* label;
    const char16_t* text;
};

// Also covers labels that invoiceStatusPillFor does not return, such as "Bezahlt" or "Exportiert".
const LabelText kTooltips[] = {
    {u"Entwurf", u"Die Rechnung ist ein Entwurf und wurde noch nicht gestellt."},
    {u"Storniert", u"Die Rechnung wurde durch eine Stornorechnung aufgehoben und ist gegenstandslos."},
    {u"Stornorechnung", u"Diese Rechnung hebt eine früher gestellte Rechnung wieder auf."},
    {u"Offen", u"Die Rechnung wurde gestellt — es wird auf den Zahlungseingang gewartet."},
    {u"Erinnerung gesendet", u"Eine Zahlungserinnerung wurde per E-Mail versendet."},
    {u"Mahnung gesendet", u"Eine Mahnung wurde versendet — die Zahlungsfrist läuft."},
    {u"Mahnung ausgesetzt",
     u"Eine automatische Mahnung ist fällig, wird aber ausgesetzt, weil der letzte Konto-Import fehlgeschlagen "
     u"oder veraltet ist. Nach einem erfolgreichen Import wird sie versendet."},
    {u"Überfällig", u"Die Zahlungsfrist der Mahnung ist verstrichen — weitere Schritte sind nötig."},
    {u"Überzahlt",
     u"Es ist mehr Geld eingegangen als in Rechnung gestellt — der Differenzbetrag muss zurücküberwiesen werden."},
    {u"Teilzahlung",
     u"Es ist weniger Geld eingegangen als in Rechnung gestellt — es wird auf den Restbetrag gewartet."},
    {u"Bezahlt", u"Die Rechnung wurde vollständig bezahlt."},
    {u"Abgeschlossen", u"Die Rechnung ist bezahlt und abgeschlossen."},
    {u"Exportiert", u"Die Rechnung wurde als DATEV-Buchungsstapel exportiert."},
    {u"Abgerechnet", u"Die Rechnung zu diesem Rezept wurde bezahlt."},
    {u"Warten auf Geldeingang", u"Die Rechnung wurde gestellt — es wird auf den Zahlungseingang gewartet."},
};

} // namespace

bool invoiceCountsAsBilled(const Invoice& invoice)
{
    // Comes before the status, so a deleted or storno invoice does not count even when it is paid.
    if (invoice.deleted || normalised(invoice.type) == u"storno")
        return false;
    const QString status = normalised(invoice.status);
    return status == u"issued" || status == u"paid";
}

bool isInvoiceCancelled(const Invoice& invoice)
{
    return normalised(invoice.status) == u"cancelled";
}

// The first matching rule wins, so the order of the tests is the ranking of the labels. An issued
// invoice over 10000 cents with 4000 assigned shows "Teilzahlung" even if a reminder went out, but
// once a dunning was sent that label takes over. With no assigned amount both amount tests are
// skipped.
std::optional<InvoiceStatusPill> invoiceStatusPillFor(std::optional<qint64> assignedCents, int dunningPaymentDays,
                                                      const std::optional<DateTime>& dunningSentAt,
                                                      const Invoice& invoice, bool reminderSent, const DateTime& now,
                                                      bool dunningBlocked)
{
    const QString status = normalised(invoice.status);
    if (status == u"cancelled")
        return pill(u"Storniert"_s, kInvoicePillTeal);
    if (normalised(invoice.type) == u"storno")
        return pill(u"Stornorechnung"_s, kInvoicePillTeal);
    // Stands before the paid test, so a paid invoice with 12000 cents received for 10000 still
    // shows the surplus.
    if (assignedCents && *assignedCents > invoice.totalCents)
        return pill(u"Überzahlt"_s, kInvoicePillRed);
    // Ends here so that an earlier dunning or reminder no longer shows on a paid invoice.
    if (status == u"paid")
        return std::nullopt;
    if (dunningSentAt) {
        const auto elapsed = now.difference(*dunningSentAt);
        // Counts full 24-hour days and drops the rest: 47 hours are 1 day. With 14 payment days
        // the label changes after 336 hours.
        const qint64 days = std::chrono::duration_cast<std::chrono::hours>(elapsed).count() / 24;
        if (days >= dunningPaymentDays)
            return pill(u"Überfällig"_s, kInvoicePillRed);
        return pill(u"Mahnung gesendet"_s, kInvoicePillTeal);
    }
    if (dunningBlocked)
        return pill(u"Mahnung ausgesetzt"_s, kInvoicePillTeal);
    // A surplus has returned above, so a different amount can only be a smaller one here.
    if (assignedCents && *assignedCents != invoice.totalCents)
        return pill(u"Teilzahlung"_s, kInvoicePillTeal);
    if (reminderSent)
        return pill(u"Erinnerung gesendet"_s, kInvoicePillTeal);
    if (status == u"draft")
        return pill(u"Entwurf"_s, kInvoicePillTeal);
    if (status == u"issued")
        return pill(u"Offen"_s, kInvoicePillGreen);
    // A status not handled above gets no pill instead of a guessed one.
    return std::nullopt;
}

std::optional<QColor> invoiceStatusColor(const QString& label)
{
    if (label == u"Offen" || label == u"Bezahlt" || label == u"Abgeschlossen")
        return kInvoicePillGreen;
    if (label == u"Entwurf" || label == u"Erinnerung gesendet" || label == u"Mahnung gesendet"
        || label == u"Mahnung ausgesetzt" || label == u"Teilzahlung" || label == u"Storniert"
        || label == u"Stornorechnung")
        return kInvoicePillTeal;
    if (label == u"Überfällig" || label == u"Überzahlt")
        return kInvoicePillRed;
    // Some labels with a tooltip, such as "Exportiert", have no colour here, so callers must be
    // ready for none.
    return std::nullopt;
}

std::optional<QString> invoiceStatusTooltip(const QString& label)
{
    for (const LabelText& entry : kTooltips) {
        // The view compares without building a QString for each entry; one is made only for the
        // match.
        if (label == QStringView(entry.label))
            return QString::fromUtf16(entry.text);
    }
    return std::nullopt;
}
