/*
 * Derives a variant of the loaded data for another document type, and resolves the salutation even
 * when no patient was loaded.
 */
#include "app/data/documents/invoice_pdf/invoice_pdf_data.h"

InvoicePdfData InvoicePdfData::copyWith(InvoiceDocumentType type, qint64 paid) const
{
    InvoicePdfData copy = *this;
    copy.documentType = type;
    copy.paidCents = paid;
    return copy;
}

Salutation InvoicePdfData::salutation() const
{
    return resolveSalutation(office.patientSalutation, patient ? patient->salutation : std::nullopt);
}
