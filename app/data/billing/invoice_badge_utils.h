#pragma once

// The counts behind the invoice tab's badge: money assigned per invoice and the bank bookings that need
// the practice's attention.

#include <vector>

#include <QHash>

#include "app/data/entities/bank_transaction.h"
#include "app/data/entities/invoice.h"

// Cents assigned per invoice over the live, assigned bookings not set aside as other income; each amount
// rounded to cents, halves away from zero.
QHash<qint64, qint64> assignedCentsByInvoiceId(const std::vector<BankTransaction>& transactions);

// The bookings the bank tab shows red: unsettled chargebacks, unassigned incoming payments and
// overpayments (a partial payment is not red).
int countRedBankTransactions(const std::vector<BankTransaction>& transactions, const std::vector<Invoice>& invoices);
