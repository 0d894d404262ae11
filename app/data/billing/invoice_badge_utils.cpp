/*
 * Sums bank bookings per invoice in whole cents and counts those needing attention. The count
 * first settles the bookings that can be judged alone and sets assigned amount mismatches aside,
 * then compares the sums of their invoices with the totals.
 */
#include "app/data/billing/invoice_badge_utils.h"

#include <cmath>

#include "app/data/billing/bank_transaction_display.h"

using namespace Qt::StringLiterals;

QHash<qint64, qint64> assignedCentsByInvoiceId(const std::vector<BankTransaction>& transactions)
{
    QHash<qint64, qint64> assigned;
    for (const BankTransaction& transaction : transactions) {
        if (transaction.deleted || !transaction.matchedInvoiceId || transaction.matchingStatus == u"other_output")
            continue;
        // Rounded per booking, so binary fractions cannot pile up in the sum: 19.99 * 100 lies
        // just below 1999 and counts as 1999. Negative amounts lower the sum.
        assigned[*transaction.matchedInvoiceId] += std::llround(transaction.amount * 100);
    }
    return assigned;
}

int countRedBankTransactions(const std::vector<BankTransaction>& transactions, const std::vector<Invoice>& invoices)
{
    // Only overpayments need the totals and the assigned sums, and only for their own invoices: those are
    // gathered first, so the common case (no partial payment) reads neither the invoices nor the sums.
    int red = 0;
    std::vector<const BankTransaction*> mismatches;
    for (const BankTransaction& transaction : transactions) {
        if (transaction.deleted)
            continue;
        const QString& status = transaction.matchingStatus;
        if (status == u"matched" || status == u"other_output")
            continue;
        // Tested before the amount, so a chargeback counts even when its amount is not positive.
        if (BankTransactionDisplay(transaction).isUnsettledChargeback()) {
            ++red;
            continue;
        }
        if (!(transaction.amount > 0))
            continue;
        if (status != u"amount_mismatch") {
            ++red;
            continue;
        }
        if (transaction.matchedInvoiceId)
            mismatches.push_back(&transaction);
    }
    if (mismatches.empty())
        return red;

    QHash<qint64, qint64> assigned;
    // The zero entries mark the invoices of interest; the loops below skip other ids.
    for (const BankTransaction* transaction : mismatches)
        assigned.insert(*transaction->matchedInvoiceId, 0);
    QHash<qint64, qint64> totals;
    for (const Invoice& invoice : invoices) {
        if (invoice.id && assigned.contains(*invoice.id))
            totals.insert(*invoice.id, invoice.totalCents);
    }
    // Takes in matched bookings too: with a total of 5000, a matched 3000 and a mismatch of 2500
    // give 5500, so the mismatch is red.
    for (const BankTransaction& transaction : transactions) {
        if (transaction.deleted || !transaction.matchedInvoiceId || transaction.matchingStatus == u"other_output")
            continue;
        if (const auto entry = assigned.find(*transaction.matchedInvoiceId); entry != assigned.end())
            *entry += std::llround(transaction.amount * 100);
    }
    for (const BankTransaction* transaction : mismatches) {
        const auto total = totals.constFind(*transaction->matchedInvoiceId);
        // An invoice absent from the list adds nothing, and an exact sum is not red. Two
        // mismatches on one overpaid invoice count twice.
        if (total != totals.cend() && assigned.value(*transaction->matchedInvoiceId) > *total)
            ++red;
    }
    return red;
}
