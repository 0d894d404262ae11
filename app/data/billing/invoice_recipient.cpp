/*
 * Chooses the address block of an invoice and builds the extra lines for an accident insurer. In
 * both functions a null insurer means that the patient's own data applies. The insurer is only
 * read during the call, and the results hold their own strings.
 */
#include "app/data/billing/invoice_recipient.h"

using namespace Qt::StringLiterals;

namespace {

QString trimmedOrEmpty(const std::optional<QString>& text)
{
    return text ? text->trimmed() : QString();
}

} // namespace

InvoiceRecipient invoiceRecipientFor(const AccidentInsurer* insurer, const QString& patientCityLine,
                                     const QString& patientName, const QString& patientSalutation,
                                     const QString& patientStreetLine)
{
    // The values follow the field order city, name, salutation, street. All four are QString, so
    // the compiler would not notice two swapped ones.
    if (insurer)
        return InvoiceRecipient{insurer->cityLine(), insurer->name.trimmed(), QString(), insurer->streetLine()};
    return InvoiceRecipient{patientCityLine, patientName, patientSalutation, patientStreetLine};
}

QStringList accidentInsuranceLines(const std::optional<QString>& accidentDate, const AccidentInsurer* insurer,
                                   const std::optional<QString>& birthDate, const std::optional<QString>& caseNumber,
                                   const QString& insuredName)
{
    if (!insurer)
        return {};
    // This line is written even when the name is empty, unlike the optional ones below.
    QString insured = u"Versicherte(r): "_s + insuredName.trimmed();
    // The birth date extends the first line instead of taking its own, so it must be added before
    // the list is made.
    if (const QString born = trimmedOrEmpty(birthDate); !born.isEmpty())
        insured += u", geb. "_s + born;
    QStringList lines{insured};
    if (const QString day = trimmedOrEmpty(accidentDate); !day.isEmpty())
        lines << u"Unfalltag: "_s + day;
    if (const QString number = trimmedOrEmpty(caseNumber); !number.isEmpty())
        lines << u"Aktenzeichen: "_s + number;
    if (const QString ik = trimmedOrEmpty(insurer->ik); !ik.isEmpty())
        lines << u"IK des Kostenträgers: "_s + ik;
    return lines;
}
