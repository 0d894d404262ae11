#pragma once

// Storage buckets of the embedded backend as a folder tree: <root>/<bucket>/<object path>. Object paths
// are checked segment by segment (no "..", ".", empty segments, absolute paths or backslashes) and the
// resolved file must stay inside its bucket folder after symbolic links are followed.
//
// URLs, stable across runs (the signing key is kept in the database):
//   public:  <base>/storage/v1/object/public/<bucket>/<path>
//   signed:  <base>/storage/v1/object/sign/<bucket>/<path>?token=<expiry seconds>.<HMAC-SHA256, Base64url>
// with every path segment percent-encoded. Only "branding" is public.
//
// An object belongs to the practice named by its first path segment when that is a number
// ("7/logo.png"), else by its second ("patients/7/4711/x.jpg"); a signed-in user reads and writes only
// objects of its own practices and those that name no practice.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include "backend/caller.h"
#include "backend/sqlite_database.h"
#include "platform/backend/backend_client.h"
#include "platform/time/clock.h"

class LocalStorage {
public:
    LocalStorage(SqliteDatabase& database, const Clock& clock, QString rootDirectory, QString urlBase);
    void createSchema();

    void upload(const Caller& caller, const QString& bucket, const QString& path, const QByteArray& bytes,
                const UploadOptions& options);
    QString publicUrl(const QString& bucket, const QString& path) const;
    const QString& urlBase() const { return urlBase_; }
    QString signedUrl(const Caller& caller, const QString& bucket, const QString& path, int expiresInSeconds);
    QByteArray download(const Caller& caller, const QString& bucket, const QString& path);
    QByteArray downloadUrl(const Caller& caller, const QString& url);
    QStringList remove(const Caller& caller, const QString& bucket, const QStringList& paths);

    // The object's content type and cache control as uploaded; empty when there is no such object.
    std::pair<QString, QString> metadata(const QString& bucket, const QString& path);
    const QString& rootDirectory() const { return root_; }

private:
    QString objectFile(const QString& bucket, const QString& normalisedPath, bool forWriting) const;
    bool mayAccess(const Caller& caller, const QString& bucket, const QString& normalisedPath, bool writing) const;
    QString signature(const QString& bucket, const QString& path, qint64 expiresAtSeconds) const;
    QByteArray readObject(const QString& bucket, const QString& path) const;

    SqliteDatabase& db_;
    const Clock& clock_;
    QString root_;
    QString urlBase_;
    QByteArray signingKey_;
};

// The object path in its checked form; BackendError "InvalidKey" when it is not acceptable.
QString normalisedObjectPath(const QString& path);

// The buckets and URL shapes every backend of this program shares.
// BackendError "404" for a bucket that does not exist.
void checkStorageBucket(const QString& bucket);
bool isPublicStorageBucket(const QString& bucket);
// <base>/storage/v1/object/<access>/<bucket>/<path>, every segment percent-encoded.
QString storageObjectUrl(const QString& base, const QString& access, const QString& bucket, const QString& path);
struct StorageUrl {
    QString access; // "public", "sign", ...
    QString bucket;
    QString path;   // checked (normalisedObjectPath)
    QString token;  // of a signed URL
};
// BackendError "400" for a URL of another backend, "404" / "InvalidKey" as above.
StorageUrl parseStorageUrl(const QString& base, const QString& url);
// <base>/functions/v1/<path>.
QString functionObjectUrl(const QString& base, const QString& path);
// A server function's URL under `base` is never served as a file: throws the function's "not available"
// error (or "404" for an unknown one). Other URLs pass.
void refuseFunctionUrl(const QString& base, const QString& url);
