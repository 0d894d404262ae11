/*
 * Converts typed euro amounts to integer cents and cents to field text. tryParseEuroToCents does
 * the parsing, in integers only; parseEuroToCents and euroInputValidator build on it and differ in
 * how they treat text without an amount.
 */
#include "app/data/billing/euro_input_utils.h"

#include <limits>

#include "app/data/billing/price_list.h"

using namespace Qt::StringLiterals;

namespace {

bool onlyDigitsAndSeparators(const QString& text)
{
    for (const QChar c : text) {
        if (!(c >= u'0' && c <= u'9') && c != u'.' && c != u',')
            return false;
    }
    return !text.isEmpty();
}

// A text of ASCII digits as a number; none when it does not fit.
std::optional<qint64> digitsValue(const QString& digits)
{
    bool ok = false;
    const qint64 value = digits.toLongLong(&ok, 10);
    return ok && value >= 0 ? std::optional<qint64>(value) : std::nullopt;
}

} // namespace

QString formatCentsToEuroInput(qint64 cents)
{
    return cents == 0 ? QString() : formatCentsDecimal(cents, u',');
}

std::optional<qint64> tryParseEuroToCents(const QString& text)
{
    QString rest = text.trimmed();
    rest.remove(u'€');
    rest.remove(u' ');
    if (rest.isEmpty())
        return std::nullopt;
    const bool negative = rest.startsWith(u'-');
    if (negative)
        rest.remove(0, 1);
    // Refuses a second "-" or a "+", which toLongLong would otherwise accept as a sign.
    if (!onlyDigitsAndSeparators(rest))
        return std::nullopt;

    // The last separator marks the cents only when one or two characters follow it.
    QString euroPart = rest;
    QString centPart;
    // In "1.234,5" the comma at index 5 has one character after it, so the parts are "1.234" and
    // "5", giving 123450.
    const qsizetype separator = std::max(rest.lastIndexOf(u'.'), rest.lastIndexOf(u','));
    const qsizetype after = separator < 0 ? 0 : rest.size() - separator - 1;
    if (separator >= 0 && (after == 1 || after == 2)) {
        euroPart = rest.left(separator);
        centPart = rest.mid(separator + 1);
    }
    euroPart.remove(u'.');
    euroPart.remove(u',');
    // Catches input made of separators alone, such as ",", which would otherwise count as 0.
    if (euroPart.isEmpty() && centPart.isEmpty())
        return std::nullopt;

    const std::optional<qint64> euros = digitsValue(euroPart.isEmpty() ? u"0"_s : euroPart);
    // Pads on the right, since "5" after the separator means 50 cents.
    const std::optional<qint64> cents = digitsValue(centPart.isEmpty() ? u"0"_s : centPart.leftJustified(2, u'0'));
    if (!euros || !cents)
        return std::nullopt;
    qint64 total = 0;
    if (__builtin_mul_overflow(*euros, qint64(100), &total) || __builtin_add_overflow(total, *cents, &total))
        return std::nullopt;
    // Cannot overflow, as total is never negative here.
    return negative ? -total : total;
}

qint64 parseEuroToCents(const QString& text)
{
    return tryParseEuroToCents(text).value_or(0);
}

std::optional<QString> euroInputValidator(const std::optional<QString>& text)
{
    if (!text || text->trimmed().isEmpty())
        return std::nullopt;
    if (!tryParseEuroToCents(*text))
        return u"Ungültiger Betrag"_s;
    return std::nullopt;
}
