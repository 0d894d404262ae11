/*
 * Turns a booking's amount, links, texts and matching status into German wording and a colour.
 * Label, colour, explanation and tooltip all ask isChargeback first, so a chargeback overrides the
 * stored status; then they compare the status codes, and an unknown code falls through to the
 * wording for no invoice. Nothing is cached, and the booking is held by reference, so it must
 * outlive the display object. The free function at the end compares names separately from any
 * booking.
 */
#include "app/data/billing/bank_transaction_display.h"

#include <array>
#include <cmath>

#include <QSet>
#include <QStringList>
#include <QStringView>
#include <QVarLengthArray>

#include "app/data/billing/invoice_status_utils.h"
#include "app/data/billing/price_list.h"
#include "app/data/services/patients/patient_search.h"

using namespace Qt::StringLiterals;

namespace {

// Compared exactly and case-sensitively with matchingStatus; another spelling counts as an unknown
// status.
const QString kMatched = u"matched"_s;
const QString kAmountMismatch = u"amount_mismatch"_s;
const QString kOtherOutput = u"other_output"_s;

// Keywords must be lower-case ASCII, because the fast path searches a buffer that holds nothing
// else. The shortened "ruecklastschr" also catches bank texts that cut the word off.
const std::array<QStringView, 9> kChargebackKeywords = {
    u"retoure",           u"rueckbuchung",    u"ruecklastschrift", u"ruecklastschr",  u"lastschriftrueckgabe",
    u"rueckgabe lastschrift", u"rueckueberweisung", u"nichteinloesung",  u"chargeback",
};

bool containsChargebackKeyword(QStringView normalized)
{
    for (QStringView keyword : kChargebackKeywords) {
        // A substring is enough, so "sepa-ruecklastschrift 0815" matches as well.
        if (normalized.contains(keyword))
            return true;
    }
    return false;
}

// The badge asks this of every outgoing booking on every new list. Bank texts are nearly always plain
// ASCII, where the search normalisation is just lower case: those are lowered into a buffer on the stack;
// anything else takes the full normalisation.
bool bookingTextsHoldChargebackKeyword(const QString& bookingText, const QString& purpose)
{
    QVarLengthArray<char16_t, 256> lowered;
    // Up to 256 units stay on the stack. Longer texts move to the heap, and reserving the whole
    // length first keeps that to one allocation.
    lowered.reserve(bookingText.size() + 1 + purpose.size());
    const auto lowerAscii = [&lowered](const QString& text) {
        for (const QChar c : text) {
            const char16_t unit = c.unicode();
            // Stops at the first non-ASCII unit. What was already appended doesn't matter, since
            // the fallback starts again from the original strings.
            if (unit >= 0x80)
                return false;
            lowered.append(unit >= u'A' && unit <= u'Z' ? char16_t(unit + (u'a' - u'A')) : unit);
        }
        return true;
    };
    if (lowerAscii(bookingText)) {
        // The space keeps the end of one text and the start of the next from merging into a word,
        // and lets "rueckgabe lastschrift" match across the two fields. The fallback joins them
        // the same way, so both paths search the same layout.
        lowered.append(u' ');
        if (lowerAscii(purpose))
            return containsChargebackKeyword(QStringView(lowered.constData(), lowered.size()));
    }
    return containsChargebackKeyword(normalizeForSearch(bookingText + u' ' + purpose));
}

// Splits a name into a set of comparable parts. "Anna-Lena Schmidt, Dr." gives "anna", "lena" and
// "schmidt": hyphen, comma and full stop become spaces, and "dr" is dropped for having under three
// letters.
QSet<QString> nameParts(const std::optional<QString>& name)
{
    QSet<QString> parts;
    if (!name)
        return parts;
    QString letters = normalizeForSearch(*name);
    for (QChar& c : letters) {
        if (!((c >= u'a' && c <= u'z') || c == u' '))
            c = u' ';
    }
    for (const QString& part : letters.split(u' ', Qt::SkipEmptyParts)) {
        if (part.size() >= 3)
            parts.insert(part);
    }
    return parts;
}

} // namespace

bool BankTransactionDisplay::isChargeback() const
{
    // A NaN amount is not "0 or more", so it is judged like a negative one.
    if (t_.amount >= 0)
        return false;
    // A link to an invoice decides the matter whatever the texts say, and spares the keyword
    // search.
    if (t_.matchedInvoiceId || t_.invoiceId)
        return true;
    return bookingTextsHoldChargebackKeyword(t_.bookingText, t_.purpose);
}

bool BankTransactionDisplay::isUnsettledChargeback() const
{
    // A chargeback with the status "amount_mismatch" still counts as unsettled, as does one with
    // an unknown status.
    return isChargeback() && t_.matchingStatus != kMatched && t_.matchingStatus != kOtherOutput;
}

QString BankTransactionDisplay::statusLabel() const
{
    // Has to come before the status checks: an outgoing booking that is "matched" must read
    // "Rückbuchung", not "Zugeordnet".
    if (isChargeback())
        return u"Rückbuchung"_s;
    if (t_.matchingStatus == kMatched)
        return u"Zugeordnet"_s;
    if (t_.matchingStatus == kAmountMismatch)
        return u"Teilzahlung"_s;
    if (t_.matchingStatus == kOtherOutput)
        return u"Sonstige Einnahme"_s;
    return u"Keine Rechnung"_s;
}

// Uses fewer groups than the label: matched bookings and other income share green, while
// chargebacks and bookings without an invoice share red.
QColor BankTransactionDisplay::statusColor() const
{
    if (isChargeback())
        return kInvoicePillRed;
    if (t_.matchingStatus == kMatched || t_.matchingStatus == kOtherOutput)
        return kInvoicePillGreen;
    if (t_.matchingStatus == kAmountMismatch)
        return kInvoicePillTeal;
    return kInvoicePillRed;
}

// Follows the same branch order as statusLabel. A new status needs a branch in the label, the
// colour, this text and the tooltip, or it shows as a booking without an invoice.
QString BankTransactionDisplay::statusExplanation() const
{
    if (isChargeback())
        return u"Diese Buchung nimmt Geld zurück (Rücklastschrift). Die zugehörige Rechnung gilt womöglich noch als "
               "bezahlt — bitte prüfen und die Forderung wieder öffnen."_s;
    if (t_.matchingStatus == kMatched)
        return u"Dieser Kontoeingang wurde einer Rechnung zugeordnet."_s;
    if (t_.matchingStatus == kAmountMismatch)
        return u"Dieser Kontoeingang wurde als Teilzahlung einer Rechnung zugeordnet. Die Rechnung bleibt offen, bis "
               "der Restbetrag eingeht."_s;
    if (t_.matchingStatus == kOtherOutput)
        return u"Dieser Kontoeingang wurde als sonstige Einnahme markiert und keiner Rechnung zugeordnet."_s;
    return u"Diesem Kontoeingang konnte noch keine Rechnung automatisch zugeordnet werden. Weise ihn manuell einer "
           "Rechnung zu oder markiere ihn als sonstige Einnahme."_s;
}

QString BankTransactionDisplay::statusTooltip(const QString& invoiceNumberLabel,
                                              const std::optional<QString>& expectedTotal, bool isOverpaid) const
{
    // Only the exact text "-" means no invoice; an empty label would be treated as a number and
    // leave the sentence without one.
    const bool noInvoice = invoiceNumberLabel == u"-";
    if (isChargeback()) {
        const QString head = u"Rückbuchung über "_s + formattedAmount();
        return noInvoice ? head : head + u" zur Rechnung "_s + invoiceNumberLabel;
    }
    if (t_.matchingStatus == kMatched)
        return noInvoice ? u"Rechnung automatisch zugeordnet"_s
                         : u"Rechnung automatisch zugeordnet: "_s + invoiceNumberLabel;
    if (t_.matchingStatus == kAmountMismatch) {
        // The overpaid flag matters in this branch only, since "amount_mismatch" covers paying too
        // little as well as too much.
        const QString kind = isOverpaid ? u"Überzahlung"_s : u"Teilzahlung"_s;
        const QString head = noInvoice ? u"Als "_s + kind + u" einer Rechnung zugeordnet"_s
                                       : u"Als "_s + kind + u" der Rechnung "_s + invoiceNumberLabel + u" zugeordnet"_s;
        // For 50 of 80 euros on invoice R-7 the tooltip reads "Als Teilzahlung der Rechnung R-7
        // zugeordnet." and, on a second line, "Gezahlt: 50,00 € · Erwartet: 80,00 €". Without an
        // expected total, the second line gives just the amount.
        const QString detail = expectedTotal
                                   ? u"Gezahlt: "_s + formattedAmount() + u" · Erwartet: "_s + *expectedTotal
                                   : u"Betrag: "_s + formattedAmount();
        return head + u".\n"_s + detail;
    }
    if (t_.matchingStatus == kOtherOutput)
        return u"Als sonstige Einnahme markiert"_s;
    const QString subject = formattedSubject();
    // "-" is what formattedSubject returns for a blank purpose, so the second line is left out
    // then.
    if (subject == u"-")
        return u"Keine passende Rechnung gefunden"_s;
    return u"Keine passende Rechnung gefunden.\n"_s + subject;
}

QString BankTransactionDisplay::formattedAmount() const
{
    return formatPriceListEuros(t_.amount);
}

QString BankTransactionDisplay::formattedCounterpartyName() const
{
    // An absent name and one made only of spaces both end up empty here and share the placeholder.
    const QString name = t_.counterpartyName.value_or(QString()).trimmed();
    return name.isEmpty() ? u"Unbekannt"_s : name;
}

QString BankTransactionDisplay::formattedCounterpartyIban() const
{
    const QString iban = t_.counterpartyIban.value_or(QString()).trimmed();
    return iban.isEmpty() ? u"-"_s : iban;
}

QString BankTransactionDisplay::formattedSubject() const
{
    const QString subject = t_.purpose.trimmed();
    return subject.isEmpty() ? u"-"_s : subject;
}

bool BankTransactionDisplay::isManuallyAssigned() const
{
    const QString number = t_.matchedPublicInvoiceNumber.value_or(QString()).trimmed();
    // Needed before the search: every string contains the empty string, so a missing number would
    // otherwise count as found.
    if (number.isEmpty())
        return true;
    // Infers the origin from the texts: with number "R-7", a purpose "Rechnung r-7" means not
    // assigned by hand, whereas "Danke" means it was.
    return !(t_.bookingText + u' ' + t_.purpose).toLower().contains(number.toLower());
}

bool counterpartyMatchesRecipient(const std::optional<QString>& counterpartyName,
                                  const std::optional<QString>& recipientName)
{
    const QSet<QString> payer = nameParts(counterpartyName);
    const QSet<QString> recipient = nameParts(recipientName);
    if (payer.isEmpty() || recipient.isEmpty())
        return true;
    // One common part is enough, in any order: "Schmidt, Anna" and "Anna Meier" match through
    // "anna".
    return payer.intersects(recipient);
}
