#pragma once

// The links of an invoice live as a small JSON object in its `notes` column, because the invoice row has
// no columns for them: {"appointment_ids":[11,12,15],"cancels_invoice_id":40}. The notes hold nothing
// else; a notes text that is not such an object reads as no links, and the next write replaces it.

#include <optional>

#include <QList>
#include <QString>

#include "app/data/entities/invoice.h"

struct InvoiceMetadata {
    QList<qint64> appointmentIds; // the appointments the invoice bills
    std::optional<qint64> cancelsInvoiceId; // on a storno invoice: the invoice it cancels
    std::optional<qint64> cancelledByInvoiceId; // on a cancelled invoice: its storno invoice

    // No ids, no links.
    static const InvoiceMetadata& empty();
};

// The invoice links to write besides the appointment ids; a link left unset is not written.
struct InvoiceLinks {
    std::optional<qint64> cancelledByInvoiceId;
    std::optional<qint64> cancelsInvoiceId;
};

// Never fails: missing, blank or non-JSON notes, a JSON value that is no map and an "appointment_ids"
// that is neither a list nor null give the empty metadata. Ids may be numbers (12.9 gives 12) or
// numeric texts; other elements are dropped; duplicates are kept.
InvoiceMetadata decodeInvoiceMetadata(const std::optional<QString>& notes);
// The links of the invoice's `notes`.
InvoiceMetadata decodeInvoiceMetadata(const Invoice& invoice);

// The compact JSON text for `notes`: "appointment_ids" each once, ascending (always written, [] for
// none), then "cancels_invoice_id" and "cancelled_by_invoice_id" when set. Re-encoding the metadata of a
// storno invoice must pass its `cancelsInvoiceId` again, or the link is gone.
QString encodeInvoiceMetadata(const QList<qint64>& appointmentIds, const InvoiceLinks& links = {});
