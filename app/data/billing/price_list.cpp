#include "app/data/billing/price_list.h"

using namespace Qt::StringLiterals;

QString formatCentsDecimal(qint64 cents, QChar decimalSeparator)
{
    // The magnitude as unsigned, so that the lowest qint64 has one too.
    const quint64 magnitude = cents < 0 ? quint64(0) - quint64(cents) : quint64(cents);
    QString text = cents < 0 ? u"-"_s : QString();
    text += QString::number(magnitude / 100);
    text += decimalSeparator;
    text += QString::number(magnitude % 100).rightJustified(2, u'0');
    return text;
}

QString formatPriceListCents(qint64 cents)
{
    return formatCentsDecimal(cents, u',') + u" €"_s;
}

quint32 fnv1a32Hash(const QString& text)
{
    quint32 hash = 0x811C9DC5u;
    for (const QChar unit : text) {
        hash ^= unit.unicode();
        hash *= 0x01000193u; // unsigned arithmetic wraps modulo 2^32
    }
    return hash;
}

QString canonicalFingerprintEscape(const QString& text)
{
    QString escaped;
    escaped.reserve(text.size());
    for (const QChar c : text) {
        if (c == u'\\' || c == u'=' || c == u',' || c == u':' || c == u'|')
            escaped += u'\\';
        escaped += c;
    }
    return escaped;
}
