#pragma once

// Everything one invoice-type PDF or one birthday letter prints, read from the backend in one go
// (InvoicePdfDataLoader) and handed to the renderer as it stands.

#include <optional>
#include <vector>

#include <QByteArray>
#include <QString>

#include "app/data/documents/invoice_pdf/invoice_pdf_document.h"
#include "app/data/entities/accident_insurer.h"
#include "app/data/entities/appointment.h"
#include "app/data/entities/invoice.h"
#include "app/data/entities/invoice_item.h"
#include "app/data/entities/office.h"
#include "app/data/entities/patient.h"
#include "app/data/entities/prescription.h"
#include "app/data/services/patients/salutation.h"

struct InvoicePdfData {
    Invoice invoice;
    Office office;
    std::optional<Patient> patient;
    std::optional<Prescription> prescription;
    // The prescription's appointments that took place, oldest first; empty without prescription.
    std::vector<Appointment> appointments;
    // In id order; never empty (an invoice without stored lines gets its fallback line).
    std::vector<InvoiceItem> items;
    // Embeddable picture bytes (PNG or JPEG), or none.
    std::optional<QByteArray> logoBytes;
    std::optional<QByteArray> prescriptionImageBytes;
    InvoiceDocumentType documentType = InvoiceDocumentType::invoice;
    // Only the partial-payment notice sets more than 0.
    qint64 paidCents = 0;
    std::optional<AccidentInsurer> accidentInsurer;
    // On a storno invoice: the invoice it cancels, whose number and date it names.
    std::optional<Invoice> cancelledInvoice;

    // The same data printed as another kind of document.
    InvoicePdfData copyWith(InvoiceDocumentType type, qint64 paid) const;
    // The patient's form of address under the practice's policy.
    Salutation salutation() const;
};

struct LetterPdfContext {
    Office office;
    Patient patient;
    std::optional<QByteArray> logoBytes;
    // The practice's own text of the "birthday" template, trimmed; none when it has none or an empty one.
    std::optional<QString> templateBody;
};
