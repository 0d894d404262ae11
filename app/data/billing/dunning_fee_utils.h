#pragma once

// A dunning fee is an ordinary invoice item described "Mahngebühr"; its amount is the practice's
// `dunning_fee_cents` at the time it was booked.

#include <vector>

#include <QString>

#include "app/data/entities/invoice_item.h"

// The description, trimmed and in any case, is exactly "Mahngebühr".
bool isDunningFeeDescription(const QString& description);
// Some item is a dunning fee, deleted ones included: a fee once booked is not added again.
bool hasBookedDunningFee(const std::vector<InvoiceItem>& items);
// The total of the dunning-fee items that are not deleted.
qint64 bookedDunningFeeCents(const std::vector<InvoiceItem>& items);
