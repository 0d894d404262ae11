#pragma once

// Storage object URLs: rows keep an object's URL (…/object/<access>/<bucket>/<path>), but apart from the
// practice branding the buckets are private, so whoever loads an object first asks for a signed URL. A
// signed URL is valid for one hour and reused for 55 minutes; concurrent callers share one request. A
// signing that failed is not kept: the caller gets the stored URL back for this once, and the next call
// asks again.

#include <chrono>
#include <memory>
#include <optional>

#include <QCoro/QCoroTask>
#include <QHash>
#include <QString>
#include <QStringList>

#include "platform/async/shared_task.h"
#include "platform/time/clock.h"

class BackendClient;

// The path has the segment "object" with at least three segments after it, the first of them "public"
// and the second (the bucket) "branding". An unparsable URL is not public.
bool isPublicStorageUrl(const QString& url);
struct StorageObject {
    QString bucket;
    QString path;
};
// The bucket (the second segment after "object") and the object path (all segments after the bucket) of a
// storage object URL; none without an "object" segment, with fewer than three segments after it, or for an
// unparsable URL.
std::optional<StorageObject> storageObjectOf(const QString& url);
// The object a URL names behind a marker segment: for each marker in turn, its first segment of that text
// followed by at least two more; the next segment is the bucket, the rest joined with "/" the object path,
// and both must be non-empty, else the next marker is tried. Path segments are taken as a web address has
// them (decoded, empty ones kept). None when no marker gives an object, or for an unparsable URL.
std::optional<StorageObject> storageObjectAfterMarker(const QString& url, const QStringList& markers);
// storageObjectOf as one text: bucket and object path ("images/patients/7/4711/x.jpg").
std::optional<QString> storageObjectPathOf(const QString& url);
// Equal texts, or two URLs of the same object (a signed URL and the stored one match).
bool signedUrlMatchesInput(const QString& url, const QString& other);
// The key of the image-bytes cache: "v2|" + the URL.
QString cacheKeyFor(const QString& url);

class StorageUrlResolver {
public:
    static constexpr int kSignedUrlSeconds = 3600;
    static constexpr std::chrono::seconds kReuseFor{3300};

    explicit StorageUrlResolver(std::shared_ptr<BackendClient> client, const Clock& clock = Clock::system());

    // The URL to load: empty and public URLs unchanged; others signed (from the cache while it may be
    // reused). A URL that names no storage object is its own answer (and kept like a signed one); a failed
    // signing answers the URL unchanged and is asked again next time.
    QCoro::Task<QString> resolve(QString url);

private:
    struct Signing {
        bool failed = false;
    };
    struct CachedUrl {
        SharedTask<QString> url;
        qint64 reuseUntilMicros = 0;
        std::shared_ptr<const Signing> signing;
    };

    // `after`: the URL's segments after "object", as segmentsAfterObject gives them.
    static QCoro::Task<QString> signNow(std::shared_ptr<BackendClient> client, QString url,
                                        std::optional<QStringList> after, std::shared_ptr<Signing> signing);

    std::shared_ptr<BackendClient> client_;
    const Clock& clock_;
    QHash<QString, CachedUrl> cache_;
};

// The client the application's resolver uses, bound by the service registration (null unbinds). A new
// client (after the services were set up again) gets a new resolver and cache, so no request goes out on a
// client that was replaced.
void bindStorageUrlClient(std::shared_ptr<BackendClient> client);
// The client bound now; null when none is.
std::shared_ptr<BackendClient> boundStorageUrlClient();

// The URL to load for a stored object URL, through the application's one resolver (one cache for the
// whole process) over the bound client; throws StateError when none is bound.
QCoro::Task<QString> resolveSupabaseImageUrl(QString url);
