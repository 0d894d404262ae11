/*
 * Tests a text against one static pattern in which domain labels before the last have at most 63
 * characters and no hyphen at either end.
 */
#include "app/utils/email_address.h"

#include <QRegularExpression>

using namespace Qt::StringLiterals;

bool isValidEmailAddress(const QString& text)
{
    static const QRegularExpression address(u"^[A-Za-z0-9.!#$%&'*+/=?^_`{|}~-]+@[A-Za-z0-9](?:[A-Za-z0-9-]{0,61}[A-Za-z0-9])?"
                                            "(?:\\.[A-Za-z0-9](?:[A-Za-z0-9-]{0,61}[A-Za-z0-9])?)*\\.[A-Za-z]{2,}$"_s);
    return address.match(text).hasMatch();
}
