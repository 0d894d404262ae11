/*
 * Turns an invoice and, where given, its prescription details into the texts and the date shown
 * for it, and checks a total against its items. The functions share no state and can be called in
 * any order. The details come as a pointer that may be null, and each function taking one then has
 * its own fallback. Amounts go through formatPriceListCents, so an error text writes cents exactly
 * as the displayed total does.
 */
#include "app/data/billing/invoice_format_utils.h"

#include <QStringList>

#include "app/data/billing/price_list.h"

using namespace Qt::StringLiterals;

namespace {

QString twoDigits(int value)
{
    // Pads but never cuts: 3 becomes "03", while 2025 would stay four digits long, which is why
    // the caller takes the year % 100.
    return QString::number(value).rightJustified(2, u'0');
}

} // namespace

QString formatInvoiceNumber(const Invoice& invoice)
{
    if (invoice.publicInvoiceNumber) {
        const QString number = invoice.publicInvoiceNumber->trimmed();
        // A number of blanks only counts as not assigned yet and falls through to the fallback.
        if (!number.isEmpty())
            return number;
    }
    if (!invoice.id)
        return u"-"_s;
    // Local time decides the month: an invoice created late on the last of March in UTC can
    // already belong to April.
    const DateTime created = invoice.createdAt.toLocal();
    // The remainder first: the absolute value of the lowest qint64 does not exist.
    const qint64 remainder = *invoice.id % 10000;
    // Id 123456 gives 3456 and id -12345 gives 2345, so no minus sign gets into the number.
    const qint64 lastDigits = remainder < 0 ? -remainder : remainder;
    return u"R"_s + twoDigits(created.year() % 100) + twoDigits(created.month()) + u"-0"_s
           + QString::number(lastDigits).rightJustified(4, u'0');
}

QString formatInvoiceTotal(const Invoice& invoice)
{
    return formatPriceListCents(invoice.totalCents);
}

QString invoicePatientName(const Invoice& invoice, const PrescriptionWithDetails* details)
{
    if (details) {
        QStringList parts;
        for (const std::optional<QString>& part : {details->prescription.firstName, details->prescription.lastName}) {
            // Leaving out blank parts keeps a lone last name free of a leading space.
            if (part && !part->trimmed().isEmpty())
                parts << part->trimmed();
        }
        if (!parts.isEmpty())
            return parts.join(u' ');
    }
    return u"Patient "_s + QString::number(invoice.patientId);
}

std::optional<DateTime> invoiceLatestAppointmentDate(const PrescriptionWithDetails* details)
{
    if (!details)
        return std::nullopt;
    std::optional<DateTime> latest;
    for (const Appointment& appointment : details->appointments) {
        // The comparison makes the result independent of the list's order.
        if (!appointment.wasCanceled() && (!latest || appointment.start.isAfter(*latest)))
            latest = appointment.start;
    }
    return latest;
}

QString invoiceAppointmentsText(const PrescriptionWithDetails* details)
{
    if (!details)
        return u"-"_s;
    qint64 count = 0;
    for (const Appointment& appointment : details->appointments) {
        if (!appointment.wasCanceled())
            ++count;
    }
    // A missing prescribed number is treated like 0, so the text never reads "3 von 0".
    const qint64 prescribed = details->prescription.numberOfAppointments.value_or(0);
    if (prescribed > 0)
        return QString::number(count) + u" von "_s + QString::number(prescribed);
    return QString::number(count);
}

std::optional<QString> invoiceTotalMismatchReason(qint64 totalCents, qsizetype itemCount, qint64 itemSumCents)
{
    // Tested first, because an empty invoice with total 0 would otherwise be reported as having
    // all items at 0.
    if (itemCount == 0)
        return u"Die Rechnung hat keine Positionen."_s;
    if (totalCents != itemSumCents)
        return u"Der Rechnungsbetrag ("_s + formatPriceListCents(totalCents) + u") passt nicht zur Summe der Positionen ("_s
               + formatPriceListCents(itemSumCents) + u")."_s;
    if (itemSumCents == 0)
        return u"Alle Positionen stehen auf 0,00 €. Bitte die Preise der Behandlungen ergänzen."_s;
    return std::nullopt;
}
