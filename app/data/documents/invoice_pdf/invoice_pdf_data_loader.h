#pragma once

// Reads what an invoice-type PDF or a birthday letter prints straight from the backend (never from the
// local mirror, so a document shows what the backend holds), one request after the other, and the rules
// every invoice PDF shares: the number it prints, its total and the line it prints when it has none.
// Table errors reach the caller; a picture that cannot be had is only left out.

#include <memory>
#include <optional>
#include <vector>

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QString>

#include "app/data/documents/invoice_pdf/invoice_pdf_data.h"
#include "platform/time/clock.h"

class BackendClient;

class InvoicePdfDataLoader {
public:
    explicit InvoicePdfDataLoader(std::shared_ptr<BackendClient> client, const Clock& clock = Clock::system());

    // None for an invoice that is missing or deleted, or whose practice row is missing.
    QCoro::Task<std::optional<InvoicePdfData>> loadForInvoiceId(qint64 invoiceId) const;
    // None when the patient or the practice is missing.
    QCoro::Task<std::optional<LetterPdfContext>> loadLetterContext(qint64 patientId) const;

    // The picture behind a stored object's URL ("…/public/<bucket>/<path>", or after "sign" or
    // "authenticated"), decrypted and made embeddable; none for anything that goes wrong on the way.
    QCoro::Task<std::optional<QByteArray>> downloadImageBytes(std::optional<QString> url) const;

    // The trimmed public number; else "R" + yy + MM + "-0" + the id's last four digits; "rechnung"
    // without public number and id.
    static QString resolveInvoiceNumber(const Invoice& invoice);
    // The stored total when above 0; else the sum of the lines, 0 when that is not positive.
    static qint64 resolveInvoiceTotalCents(const Invoice& invoice, const std::vector<InvoiceItem>& items);
    // The one line printed for an invoice without stored lines; `appointmentCount` counts the
    // appointments that took place. Never written anywhere.
    static InvoiceItem fallbackItem(const Invoice& invoice, qsizetype appointmentCount, bool hasPrescription);

private:
    std::shared_ptr<BackendClient> client_;
    const Clock& clock_;
};
