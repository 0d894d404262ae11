/*
 * Keeps and returns the PDF copies of issued and paid invoices in one storage bucket. Both
 * directions build the object path from the practice and invoice ids, so a second upload replaces
 * the first, and bytes are converted for storage on the way up and back on the way down. Uploading
 * passes errors on, while loading turns them into "no copy".
 */
#include "app/data/documents/invoice_pdf/invoice_pdf_storage.h"

#include <utility>

#include "app/data/crypto/storage_crypto.h"
#include "app/data/documents/invoice_pdf/invoice_pdf_data_loader.h"
#include "platform/backend/backend_client.h"

using namespace Qt::StringLiterals;

InvoicePdfStorage::InvoicePdfStorage(std::shared_ptr<BackendClient> client) : client_(std::move(client)) {}

bool InvoicePdfStorage::isPersisted(const QString& status)
{
    const QString normalized = status.trimmed().toLower();
    return normalized == u"issued" || normalized == u"paid";
}

// Practice 7 and invoice 12 give "7/invoices/invoice_12.pdf". The invoice number is not part of
// the path, and an invoice without an id would use 0.
QString InvoicePdfStorage::path(const Invoice& invoice, bool noStationery)
{
    return QString::number(invoice.officeId) + u"/invoices/invoice_"_s + QString::number(invoice.id.value_or(0))
           + (noStationery ? u"_no_stationery.pdf"_s : u".pdf"_s);
}

QCoro::Task<void> InvoicePdfStorage::store(Invoice invoice, InvoicePdfDocument document, bool noStationery) const
{
    const QString objectPath = path(invoice, noStationery);
    // The bytes are prepared for exactly this bucket and path, so the upload below must use the
    // same two values.
    QByteArray bytes = bytesForUpload(kBucket, objectPath, document.bytes);
    UploadOptions options{.contentType = u"application/pdf"_s, .cacheControl = u"3600"_s, .upsert = true};
    co_await client_->upload(kBucket, objectPath, std::move(bytes), std::move(options));
}

QCoro::Task<std::optional<InvoicePdfDocument>> InvoicePdfStorage::load(Invoice invoice, bool noStationery) const
{
    if (!isPersisted(invoice.status))
        co_return std::nullopt;
    try {
        const QByteArray stored = co_await client_->download(kBucket, path(invoice, noStationery));
        co_return InvoicePdfDocument{bytesFromStorage(stored),
                                     InvoicePdfDataLoader::resolveInvoiceNumber(invoice) + u".pdf"_s};
    } catch (...) {
        // A copy that cannot be read counts as no copy: the caller renders or reports none.
        co_return std::nullopt;
    }
}
