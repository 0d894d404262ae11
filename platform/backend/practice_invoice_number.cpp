/*
 * Turns the moment into its local calendar day, then fills the year, month and counter markers in
 * that order.
 */
#include "platform/backend/practice_invoice_number.h"

#include <QDateTime>

using namespace Qt::StringLiterals;

QString practiceInvoiceNumber(qint64 counter, qint64 atMicros)
{
    const QDate day = QDateTime::fromMSecsSinceEpoch(atMicros / 1000, Qt::UTC).toLocalTime().date();
    // Five digits are the least width: counter 123456 keeps all six.
    return u"R%1%2-%3"_s.arg(day.year() % 100, 2, 10, QChar(u'0'))
        .arg(day.month(), 2, 10, QChar(u'0'))
        .arg(counter, 5, 10, QChar(u'0'));
}
