#pragma once

// How a bank booking reads in the bank tab, the booking's detail and the invoice screens: its German
// status label, colour, explanation and tooltip, and whether it takes money back (a chargeback).

#include <optional>

#include <QColor>
#include <QString>

#include "app/data/entities/bank_transaction.h"

class BankTransactionDisplay {
public:
    explicit BankTransactionDisplay(const BankTransaction& transaction) : t_(transaction) {}

    // Money leaving the account that is linked to an invoice or named a return in its texts.
    bool isChargeback() const;
    // A chargeback neither assigned ("matched") nor set aside ("other_output").
    bool isUnsettledChargeback() const;

    QString statusLabel() const;
    QColor statusColor() const;
    QString statusExplanation() const;
    // `invoiceNumberLabel` is "-" without an assigned invoice; `expectedTotal` the invoice's formatted total
    // when known; `isOverpaid` whether the invoice's assigned transfers exceed its total.
    QString statusTooltip(const QString& invoiceNumberLabel, const std::optional<QString>& expectedTotal,
                          bool isOverpaid) const;

    // "-12,50 €": two decimals, comma, no grouping.
    QString formattedAmount() const;
    QString formattedCounterpartyName() const; // "Unbekannt" when none
    QString formattedCounterpartyIban() const; // "-" when none
    QString formattedSubject() const;          // "-" when no purpose

    // Assigned by hand: no assigned number, or one the booking's texts do not contain.
    bool isManuallyAssigned() const;

private:
    const BankTransaction& t_;
};

// Whether the payer's name may belong to the invoice's recipient: true when they share a name part (3
// letters or more, compared after search normalisation) or when either has no such part.
bool counterpartyMatchesRecipient(const std::optional<QString>& counterpartyName,
                                  const std::optional<QString>& recipientName);
