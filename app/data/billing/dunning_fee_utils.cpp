/*
 * Recognizes dunning fees among invoice items by their description alone, and adds up those still
 * in force.
 */
#include "app/data/billing/dunning_fee_utils.h"

#include <algorithm>

using namespace Qt::StringLiterals;

bool isDunningFeeDescription(const QString& description)
{
    return description.trimmed().toLower() == u"mahngebühr"_s;
}

bool hasBookedDunningFee(const std::vector<InvoiceItem>& items)
{
    return std::any_of(items.begin(), items.end(),
                       [](const InvoiceItem& item) { return isDunningFeeDescription(item.description); });
}

// Skips deleted items, unlike hasBookedDunningFee: for a list whose only fee is deleted, that one
// returns true and this one 0.
qint64 bookedDunningFeeCents(const std::vector<InvoiceItem>& items)
{
    qint64 sum = 0;
    for (const InvoiceItem& item : items) {
        if (!item.deleted && isDunningFeeDescription(item.description))
            sum += item.totalCents;
    }
    return sum;
}
