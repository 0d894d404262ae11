#pragma once

// The values the invoice editor works on while an invoice is prepared: one editable position, one entry
// of the add row's autocomplete, and what the position dialog answers.

#include <optional>

#include <QString>

#include "app/data/billing/dunning_fee_utils.h"
#include "app/data/entities/heilpraktiker_service_block.h"

struct InvoiceLineDraft {
    std::optional<qint64> id; // the stored invoice_item; none for a new line
    QString description;
    qint64 quantity = 1;
    qint64 unitPriceCents = 0;
    std::optional<qint64> appointmentId; // the appointment a no-show fee line bills

    // Booked by the dunning run: never changed or removed here, and merged back on save.
    bool isServerBooked() const { return isDunningFeeDescription(description); }
    qint64 totalCents() const { return quantity * unitPriceCents; }
    bool operator==(const InvoiceLineDraft&) const = default;
};

struct InvoiceItemSuggestion {
    QString label;
    qint64 unitPriceCents = 0;
    std::optional<HeilpraktikerServiceBlock> serviceBlock; // set for block suggestions

    bool operator==(const InvoiceItemSuggestion& other) const
    {
        return label == other.label && unitPriceCents == other.unitPriceCents
               && serviceBlock.has_value() == other.serviceBlock.has_value()
               && (!serviceBlock || serviceBlock->id == other.serviceBlock->id);
    }
};

struct InvoiceItemDialogResult {
    QString description;
    qint64 quantity = 1;
    qint64 unitPriceCents = 0;
    bool operator==(const InvoiceItemDialogResult&) const = default;
};
