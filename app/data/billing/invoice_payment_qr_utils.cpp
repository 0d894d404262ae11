/*
 * Builds the text of the payment QR code and checks whether its values fit. Both public functions
 * pass their input through the same line helpers, so the check measures the very text the code
 * will hold, including the words put in for blank values.
 */
#include "app/data/billing/invoice_payment_qr_utils.h"

#include <QStringList>

#include "app/data/billing/iban_utils.h"
#include "app/data/billing/price_list.h"

using namespace Qt::StringLiterals;

namespace {

// In cents, so 999 999 999.99 euros.
constexpr qint64 kMaxAmountCents = 99'999'999'999;
constexpr qsizetype kMaxNameLength = 70;
constexpr qsizetype kMaxReferenceLength = 140;

QString bicLine(const QString& bic)
{
    return bic.trimmed().toUpper();
}

QString nameLine(const QString& name)
{
    const QString trimmed = name.trimmed();
    return trimmed.isEmpty() ? u"Praxis"_s : trimmed;
}

QString ibanLine(const QString& iban)
{
    // Works on a copy, since remove changes the string in place. It takes out the blanks between
    // groups, and trimmed then drops other white space at the ends, such as a line break.
    return QString(iban).remove(u' ').trimmed();
}

QString referenceLine(const QString& reference)
{
    const QString trimmed = reference.trimmed();
    return trimmed.isEmpty() ? u"Rechnung"_s : trimmed;
}

// Characters as the code counts them: code points, not UTF-16 units.
qsizetype characterCount(const QString& text)
{
    // An emoji outside the basic plane takes two UTF-16 units but counts once here.
    return text.toUcs4().size();
}

} // namespace

QString buildSepaPaymentQrPayload(qint64 amountCents, const QString& bic, const QString& iban, const QString& name,
                                  const QString& reference)
{
    const QStringList lines{
        u"BCD"_s,
        u"002"_s,
        u"1"_s,
        u"SCT"_s,
        bicLine(bic),
        nameLine(name),
        ibanLine(iban),
        u"EUR"_s + formatCentsDecimal(amountCents, u'.'),
        QString(),
        QString(),
        referenceLine(reference),
    };
    return lines.join(u'\n');
}

bool sepaPaymentQrIsValid(qint64 amountCents, const QString& bic, const QString& iban, const QString& name,
                          const QString& reference)
{
    const qsizetype bicLength = characterCount(bicLine(bic));
    const qsizetype nameLength = characterCount(nameLine(name));
    return isValidIban(ibanLine(iban)) && nameLength >= 1 && nameLength <= kMaxNameLength
           && characterCount(referenceLine(reference)) <= kMaxReferenceLength && amountCents >= 1
           && amountCents <= kMaxAmountCents && (bicLength == 0 || bicLength == 8 || bicLength == 11);
}
