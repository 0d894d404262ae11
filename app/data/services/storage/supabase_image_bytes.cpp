/*
 * Loads the bytes of stored images for display, through memory, then disk, then the network. A
 * load first tries the synchronous lookup, then joins a fetch already running for the same URL or
 * starts one. The fetch resolves the URL, reads or downloads the file and converts it, and its
 * result enters the memory table. The tables live in a shared state object that running fetches
 * hold on to, so they can finish without the store itself.
 */
#include "app/data/services/storage/supabase_image_bytes.h"

#include "app/data/crypto/storage_crypto.h"
#include "app/data/services/storage/image_file_cache.h"
#include "app/data/services/storage/storage_object_urls.h"
#include "app/utils/image_bytes.h"
#include "platform/backend/backend_client.h"
#include "platform/errors/errors.h"

namespace {

bool isDataUrl(const QString& url)
{
    return url.startsWith(QLatin1String("data:"));
}

// Holds the client for the whole download: the services may be set up again meanwhile.
QCoro::Task<QByteArray> downloadThrough(std::shared_ptr<BackendClient> client, QString url)
{
    co_return co_await client->downloadUrl(std::move(url));
}

QCoro::Task<QByteArray> downloadWithBoundClient(QString url)
{
    // This is a plain function, so a missing client throws at the call itself and not when the
    // task is awaited.
    std::shared_ptr<BackendClient> client = boundStorageUrlClient();
    if (!client)
        throw StateError(QStringLiteral("No backend client is bound for stored image URLs."));
    return downloadThrough(std::move(client), std::move(url));
}

} // namespace

std::optional<QByteArray> decodeDataUrl(const QString& url)
{
    if (!isDataUrl(url))
        return std::nullopt;
    const qsizetype comma = url.indexOf(u',');
    if (comma < 0)
        return std::nullopt;
    // Skips the five characters of "data:". In "data:image/png;base64,AAAA" the comma is at 21, so
    // 16 characters remain: "image/png;base64".
    const QString header = url.mid(5, comma - 5);
    const QByteArray payload = url.mid(comma + 1).toUtf8();
    if (header.endsWith(QLatin1String(";base64"), Qt::CaseInsensitive)) {
        // Percent escapes are undone first, since a payload may carry "+" or "=" as %2B or %3D. An
        // illegal character gives none instead of partly decoded bytes.
        const auto decoded = QByteArray::fromBase64Encoding(QByteArray::fromPercentEncoding(payload),
                                                            QByteArray::AbortOnBase64DecodingErrors);
        if (!decoded)
            return std::nullopt;
        return decoded.decoded;
    }
    return QByteArray::fromPercentEncoding(payload);
}

std::optional<QByteArray> SupabaseImageBytes::State::hit(const QString& url)
{
    const auto found = index.constFind(url);
    if (found == index.cend())
        return std::nullopt;
    // Splicing moves the entry to the front without copying it, and the iterators kept in the
    // index stay valid.
    recent.splice(recent.begin(), recent, *found);
    return recent.front().second;
}

void SupabaseImageBytes::State::put(const QString& url, QByteArray bytes)
{
    // A known URL gets its bytes replaced and moves to the front; the count does not grow, so
    // nothing has to be evicted.
    if (const auto found = index.constFind(url); found != index.cend()) {
        (*found)->second = std::move(bytes);
        recent.splice(recent.begin(), recent, *found);
        return;
    }
    recent.emplace_front(url, std::move(bytes));
    index.insert(url, recent.begin());
    while (recent.size() > std::size_t(kMemoryEntries)) {
        // The index entry goes first, because its key is read from the list node that pop_back
        // destroys.
        index.remove(recent.back().first);
        recent.pop_back();
    }
}

SupabaseImageBytes::SupabaseImageBytes(Dependencies dependencies) : state_(std::make_shared<State>())
{
    state_->dependencies = std::move(dependencies);
}

SupabaseImageBytes& SupabaseImageBytes::shared()
{
    static SupabaseImageBytes store(
        {.resolve = [](QString url) { return resolveSupabaseImageUrl(std::move(url)); },
         .download = [](QString url) { return downloadWithBoundClient(std::move(url)); },
         .diskCache = std::make_shared<ImageFileCache>(ImageFileCache::defaultDirectory())});
    return store;
}

std::optional<QByteArray> SupabaseImageBytes::sync(const QString& url)
{
    if (auto bytes = state_->hit(url))
        return bytes;
    // Other URLs would need disk or network, so they end here with none; only data URLs can be
    // answered without waiting.
    if (!isDataUrl(url))
        return std::nullopt;
    std::optional<QByteArray> decoded = decodeDataUrl(url);
    if (decoded)
        state_->put(url, *decoded);
    return decoded;
}

QCoro::Task<QByteArray> SupabaseImageBytes::load(QString url)
{
    if (std::optional<QByteArray> bytes = sync(url))
        co_return *bytes;
    // The lookup above has already tried to decode it, so a data URL arriving here is malformed
    // and must not go on to the resolver.
    if (isDataUrl(url))
        throw FormatError(QStringLiteral("invalid data url"));
    // Held by value: the store's tables may change while this caller waits.
    std::optional<SharedTask<QByteArray>> running;
    if (const auto found = state_->inFlight.constFind(url); found != state_->inFlight.cend()) {
        running = *found;
    } else {
        // The fetch runs up to its first suspension right here. One that finished has already
        // removed its URL from the running table, so inserting it afterwards would leave an entry
        // nobody clears.
        running.emplace(fetchInto(state_, url));
        // A fetch that ended at once has already left its traces; only one under way is shared.
        if (!running->isDone())
            state_->inFlight.insert(url, *running);
    }
    co_return co_await running->get();
}

bool SupabaseImageBytes::isLoading(const QString& url) const
{
    return state_->inFlight.contains(url);
}

int SupabaseImageBytes::memoryEntryCount() const
{
    return int(state_->recent.size());
}

QCoro::Task<QByteArray> SupabaseImageBytes::fetchInto(std::shared_ptr<State> state, QString url)
{
    try {
        QByteArray bytes = co_await fetch(state, url);
        // Nothing suspends between storing the bytes and clearing the running entry, so no other
        // caller finds the URL in neither table.
        state->put(url, bytes);
        state->inFlight.remove(url);
        co_return bytes;
    } catch (...) {
        // Clearing the entry on failure lets the next load start a new fetch; the callers sharing
        // this one get the exception.
        state->inFlight.remove(url);
        throw;
    }
}

QCoro::Task<QByteArray> SupabaseImageBytes::fetch(std::shared_ptr<State> state, QString url)
{
    const QString signedUrl = co_await state->dependencies.resolve(url);
    // Accepts the stored URL itself or another URL of the same object; an answer naming a
    // different object must not be cached under this key.
    if (!signedUrlMatchesInput(signedUrl, url))
        throw StateError(QStringLiteral("sign failed"));
    // The key comes from the stored URL, because the signed one changes and would miss the file
    // next time.
    const QString key = cacheKeyFor(url);
    std::optional<QByteArray> file;
    if (state->dependencies.diskCache)
        file = state->dependencies.diskCache->read(key);
    if (!file) {
        file = co_await state->dependencies.download(signedUrl);
        if (state->dependencies.diskCache)
            state->dependencies.diskCache->write(key, *file);
    }
    // The conversion runs after the disk write, so the disk keeps the downloaded bytes and a disk
    // hit is converted again, while memory holds the converted result.
    co_return toDisplayableImageBytes(bytesFromStorage(*file));
}
