/*
 * Resolves a storage URL to bucket and path, downloads the object and passes it through
 * bytesFromStorage; the strict entry point adds a URL error and the PDF check on top of the
 * lenient one.
 */
#include "app/data/documents/pdf/stored_pdf_bytes.h"

#include <utility>

#include "app/data/crypto/storage_crypto.h"
#include "app/data/documents/pdf/pdf_utils.h"
#include "app/data/services/storage/storage_object_urls.h"
#include "platform/backend/backend_client.h"
#include "platform/errors/errors.h"

using namespace Qt::StringLiterals;

QCoro::Task<std::optional<QByteArray>> downloadStoredPdfBytes(std::shared_ptr<BackendClient> client, QString url)
{
    const std::optional<StorageObject> object = storageObjectOf(url);
    if (!object)
        co_return std::nullopt;
    const QByteArray stored = co_await client->download(object->bucket, object->path);
    co_return bytesFromStorage(stored);
}

QCoro::Task<QByteArray> fetchStoredPdfBytes(std::shared_ptr<BackendClient> client, QString url)
{
    // Tested before the download so that an unusable URL gets its own error instead of the one for
    // bytes that are no PDF.
    if (!storageObjectOf(url))
        throw StateError(u"Could not parse Supabase storage URL: "_s + url);
    const std::optional<QByteArray> bytes = co_await downloadStoredPdfBytes(std::move(client), url);
    co_return requirePdfBytes(bytes.value_or(QByteArray()));
}
