#pragma once

// The rendered PDF of an issued invoice, kept encrypted in the storage bucket "documents" so that the same
// document is handed out again later: "<practice>/invoices/invoice_<id>.pdf", and for practices that print
// on their own letter paper a second copy without letterhead ("…_no_stationery.pdf").

#include <memory>
#include <optional>

#include <QCoro/QCoroTask>
#include <QString>

#include "app/data/documents/invoice_pdf/invoice_pdf_document.h"
#include "app/data/entities/invoice.h"

class BackendClient;

class InvoicePdfStorage {
public:
    explicit InvoicePdfStorage(std::shared_ptr<BackendClient> client);

    // Uploads (replacing) the copy; upload errors reach the caller.
    QCoro::Task<void> store(Invoice invoice, InvoicePdfDocument document, bool noStationery = false) const;
    // The stored copy; none for an invoice that is not issued or paid (without asking the storage) and for
    // every failure on the way (missing object, network, decryption). Never throws.
    QCoro::Task<std::optional<InvoicePdfDocument>> load(Invoice invoice, bool noStationery = false) const;

    // "issued" or "paid", in any case, blanks around ignored.
    static bool isPersisted(const QString& status);
    static QString path(const Invoice& invoice, bool noStationery);

    static inline const QString kBucket = QStringLiteral("documents");

private:
    std::shared_ptr<BackendClient> client_;
};
