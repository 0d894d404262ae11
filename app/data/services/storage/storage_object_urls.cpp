/*
 * Takes storage URLs apart into bucket and object path, and turns stored URLs into ones that can
 * be loaded. The parsing functions work on the text alone. The resolver builds on them: it passes
 * public URLs through, and for others keeps one shared signing task per URL with a reuse limit. A
 * single process-wide slot holds the resolver and its client, so a client must be bound before the
 * free resolving function is called.
 */
#include "app/data/services/storage/storage_object_urls.h"

#include <utility>

#include <QStringList>
#include <QUrl>

#include "app/data/services/office/office_image_uploader.h"
#include "platform/backend/backend_client.h"
#include "platform/errors/errors.h"

using namespace Qt::StringLiterals;

namespace {

// The decoded path segments after the first "object" segment; none without one or for an invalid URL.
std::optional<QStringList> segmentsAfterObject(const QString& url)
{
    const QUrl parsed(url, QUrl::StrictMode);
    if (!parsed.isValid())
        return std::nullopt;
    QStringList segments;
    // The path is split while still encoded and each piece is decoded afterwards, so "a%2Fb" stays
    // one segment and does not shift the bucket's position.
    for (const QString& segment : parsed.path(QUrl::FullyEncoded).split(u'/', Qt::SkipEmptyParts))
        segments << QUrl::fromPercentEncoding(segment.toUtf8());
    const qsizetype object = segments.indexOf(u"object"_s);
    if (object < 0)
        return std::nullopt;
    return segments.mid(object + 1);
}

// Only the practice branding is public.
bool isPublicObject(const std::optional<QStringList>& after)
{
    return after && after->size() >= 3 && after->at(0) == u"public" && after->at(1) == OfficeImageUploader::kBucket;
}

} // namespace

bool isPublicStorageUrl(const QString& url)
{
    return isPublicObject(segmentsAfterObject(url));
}

std::optional<StorageObject> storageObjectOf(const QString& url)
{
    const std::optional<QStringList> after = segmentsAfterObject(url);
    if (!after || after->size() < 3)
        return std::nullopt;
    // For …/object/sign/images/patients/7/x.jpg the list is sign, images, patients, 7, x.jpg,
    // which gives bucket "images" and path "patients/7/x.jpg".
    return StorageObject{after->at(1), after->mid(2).join(u'/')};
}

std::optional<StorageObject> storageObjectAfterMarker(const QString& url, const QStringList& markers)
{
    const QUrl parsed(url);
    if (!parsed.isValid())
        return std::nullopt;
    QString path = parsed.path(QUrl::FullyEncoded);
    // Only the one leading slash goes, since it would otherwise yield an empty first segment.
    // Later empty segments stay and count as positions.
    if (path.startsWith(u'/'))
        path.remove(0, 1);
    if (path.isEmpty())
        return std::nullopt;
    QStringList segments;
    for (const QString& segment : path.split(u'/'))
        segments << QUrl::fromPercentEncoding(segment.toUtf8());
    for (const QString& marker : markers) {
        const qsizetype at = segments.indexOf(marker);
        // Bucket and path need two segments behind the marker: with five segments and the marker
        // at index 3 only one follows, so the next marker is tried.
        if (at < 0 || segments.size() - at - 1 < 2)
            continue;
        StorageObject object{segments.at(at + 1), segments.mid(at + 2).join(u'/')};
        if (!object.bucket.isEmpty() && !object.path.isEmpty())
            return object;
    }
    return std::nullopt;
}

std::optional<QString> storageObjectPathOf(const QString& url)
{
    const std::optional<StorageObject> object = storageObjectOf(url);
    if (!object)
        return std::nullopt;
    return object->bucket + u'/' + object->path;
}

bool signedUrlMatchesInput(const QString& url, const QString& other)
{
    if (url == other)
        return true;
    // The access segment and the query play no part in the comparison, so a signed URL with its
    // token matches the stored one. Two different URLs without an object path do not match.
    const std::optional<QString> path = storageObjectPathOf(url);
    return path && path == storageObjectPathOf(other);
}

QString cacheKeyFor(const QString& url)
{
    return u"v2|"_s + url;
}

StorageUrlResolver::StorageUrlResolver(std::shared_ptr<BackendClient> client, const Clock& clock)
    : client_(std::move(client)), clock_(clock)
{
}

QCoro::Task<QString> StorageUrlResolver::signNow(std::shared_ptr<BackendClient> client, QString url,
                                                 std::optional<QStringList> after, std::shared_ptr<Signing> signing)
{
    // No request is made here and the failed flag stays false, which is why resolve keeps this
    // answer like a signed one.
    if (!after || after->size() < 3)
        co_return url;
    try {
        co_return co_await client->createSignedUrl(after->at(1), after->mid(2).join(u'/'), kSignedUrlSeconds);
    } catch (...) {
        // The exception ends here, so callers sharing the task all get the stored URL. The flag is
        // how resolve learns that this answer must not be reused.
        signing->failed = true;
        co_return url;
    }
}

QCoro::Task<QString> StorageUrlResolver::resolve(QString url)
{
    if (url.isEmpty())
        co_return url;
    std::optional<QStringList> after = segmentsAfterObject(url);
    if (isPublicObject(after))
        co_return url;
    const qint64 now = clock_.nowMicros();
    const auto cached = cache_.constFind(url);
    // A signing can fail after its entry was stored, so the flag is checked on each lookup as well
    // as the time; such an entry is replaced below.
    if (cached != cache_.cend() && cached->reuseUntilMicros > now && !cached->signing->failed) {
        // A copy of the task, because the cache may change while this caller waits and the
        // iterator would then be invalid.
        const SharedTask<QString> shared = cached->url;
        co_return co_await shared.get();
    }
    auto signing = std::make_shared<Signing>();
    // The task starts running at once and may already be finished on the next line. It gets its
    // own client and flag, so it does not depend on the resolver's members.
    const SharedTask<QString> started(signNow(client_, url, std::move(after), signing));
    // Filled before the first suspension, so that a second caller now shares this request. A signing that
    // already failed (the backend answered at once) is not kept at all.
    if (signing->failed)
        cache_.remove(url);
    else
        cache_.insert(url, CachedUrl{started, now + std::chrono::microseconds(kReuseFor).count(), signing});
    co_return co_await started.get();
}

namespace {

// The application's one resolver and the client it was made for.
struct ApplicationResolver {
    std::shared_ptr<BackendClient> client;
    std::shared_ptr<StorageUrlResolver> resolver;
};

ApplicationResolver& applicationResolver()
{
    static ApplicationResolver slot;
    return slot;
}

} // namespace

void bindStorageUrlClient(std::shared_ptr<BackendClient> client)
{
    ApplicationResolver& slot = applicationResolver();
    // Binding the same client again keeps the resolver and the signed URLs it has cached.
    if (client == slot.client)
        return;
    // The resolver takes its copy of the client before the slot's own is moved in; the other order
    // would hand it an emptied pointer.
    slot.resolver = client ? std::make_shared<StorageUrlResolver>(client) : nullptr;
    slot.client = std::move(client);
}

std::shared_ptr<BackendClient> boundStorageUrlClient()
{
    return applicationResolver().client;
}

QCoro::Task<QString> resolveSupabaseImageUrl(QString url)
{
    // Held for the whole call: a replaced resolver stays alive until its requests have ended.
    const std::shared_ptr<StorageUrlResolver> current = applicationResolver().resolver;
    if (!current)
        throw StateError(QStringLiteral("No backend client is bound for stored image URLs."));
    co_return co_await current->resolve(std::move(url));
}
