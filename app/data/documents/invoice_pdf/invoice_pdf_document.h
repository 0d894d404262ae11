#pragma once

// A finished invoice-type PDF as the invoice, prescription and letter screens get it, and its kind.

#include <QByteArray>
#include <QString>

// In this order; reminders and notices are rendered anew on every request, only invoices are kept.
enum class InvoiceDocumentType { invoice, paymentReminder, dunningNotice, partialPayment };

struct InvoicePdfDocument {
    QByteArray bytes;
    // Offered when saving or sent with an e-mail; always ends in ".pdf".
    QString fileName;

    bool operator==(const InvoicePdfDocument&) const = default;
};
