/*
 * Turns cents into German price text through one integer formatter that the other two functions
 * build on.
 */
#include "app/data/billing/price_list.h"

#include <cmath>

using namespace Qt::StringLiterals;

QString formatCentsDecimal(qint64 cents, QChar decimalSeparator)
{
    // The magnitude as unsigned, so that the lowest qint64 has one too.
    const quint64 magnitude = cents < 0 ? quint64(0) - quint64(cents) : quint64(cents);
    QString text = cents < 0 ? u"-"_s : QString();
    text += QString::number(magnitude / 100);
    text += decimalSeparator;
    // The padding keeps two places: 1205 cents leaves 5, written as "05", giving "12,05".
    text += QString::number(magnitude % 100).rightJustified(2, u'0');
    return text;
}

QString formatPriceListCents(qint64 cents)
{
    return formatCentsDecimal(cents, u',') + u" €"_s;
}

QString formatPriceListEuros(double euros)
{
    // Rounding to an integer drops the sign of a tiny negative: -0.004 becomes 0 cents.
    return formatPriceListCents(std::llround(euros * 100.0));
}

