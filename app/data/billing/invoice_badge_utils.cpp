#include "app/data/billing/invoice_badge_utils.h"

#include <cmath>
#include <optional>

#include "app/data/billing/bank_transaction_display.h"

using namespace Qt::StringLiterals;

namespace {

// Views of known length: comparing with a bare literal would measure the literal on every booking.
constexpr QStringView kMatched = u"matched";
constexpr QStringView kAmountMismatch = u"amount_mismatch";
constexpr QStringView kOtherOutput = u"other_output";

} // namespace

QHash<qint64, qint64> assignedCentsByInvoiceId(const std::vector<BankTransaction>& transactions)
{
    QHash<qint64, qint64> assigned;
    // Room for every booking at once: growing the table step by step costs more than the sums.
    assigned.reserve(qsizetype(transactions.size()));
    for (const BankTransaction& transaction : transactions) {
        if (transaction.deleted || !transaction.matchedInvoiceId || transaction.matchingStatus == kOtherOutput)
            continue;
        assigned[*transaction.matchedInvoiceId] += std::llround(transaction.amount * 100);
    }
    return assigned;
}

int countRedBankTransactions(const std::vector<BankTransaction>& transactions, const std::vector<Invoice>& invoices)
{
    return countRedBankTransactions(transactions, invoices, assignedCentsByInvoiceId(transactions));
}

int countRedBankTransactions(const std::vector<BankTransaction>& transactions, const std::vector<Invoice>& invoices,
                             const QHash<qint64, qint64>& assignedCents)
{
    // Only overpayments need an invoice's total, and only their own invoices' totals: the overpayment
    // candidates are counted per invoice first, so the common case (no partial payment) reads no invoice.
    struct Candidate {
        int bookings = 0;
        std::optional<qint64> totalCents;
    };
    int red = 0;
    QHash<qint64, Candidate> candidates;
    for (const BankTransaction& transaction : transactions) {
        if (transaction.deleted)
            continue;
        const QString& status = transaction.matchingStatus;
        if (status == kMatched || status == kOtherOutput)
            continue;
        if (!(transaction.amount > 0)) {
            // Only money leaving the account can be a chargeback, so the text search runs for these alone.
            if (BankTransactionDisplay(transaction).isUnsettledChargeback())
                ++red;
            continue;
        }
        if (status != kAmountMismatch)
            ++red;
        else if (transaction.matchedInvoiceId)
            ++candidates[*transaction.matchedInvoiceId].bookings;
    }
    if (candidates.isEmpty())
        return red;

    // The last invoice of an id holds, as a map built over all of them would have it.
    for (const Invoice& invoice : invoices) {
        if (!invoice.id)
            continue;
        if (const auto candidate = candidates.find(*invoice.id); candidate != candidates.end())
            candidate->totalCents = invoice.totalCents;
    }
    for (auto candidate = candidates.cbegin(); candidate != candidates.cend(); ++candidate) {
        const auto assigned = assignedCents.constFind(candidate.key());
        if (candidate->totalCents && assigned != assignedCents.cend() && *assigned > *candidate->totalCents)
            red += candidate->bookings;
    }
    return red;
}
