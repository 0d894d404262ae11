#pragma once

// The three co-payment documents on one letterhead: the logo band (kept empty on the practice's own
// stationery, so the text starts at the same place), the sender line, the patient's address, the document's
// label–value table and text, and the branded footer box in an 82-point band on every page.

#include <QByteArray>

#include "app/data/documents/gkv_co_payment_pdf/gkv_co_payment_pdf_data.h"

class GkvCoPaymentPdfRenderer {
public:
    // Each throws StateError when a bundled face cannot be registered.
    QByteArray buildReminder(const GkvCoPaymentPdfData& data) const;
    QByteArray buildFailedCollectionForm(const GkvCoPaymentPdfData& data) const;
    QByteArray buildReceipt(const GkvCoPaymentPdfData& data) const;
};
