/*
 * Keeps each object as a file under root/bucket/path, with a row in "_storage_objects" for its
 * type, size, times and owner. Calls made for a caller check the bucket, then the path, then the
 * rights in mayAccess(), and only then let objectFile() turn the key into a file name. Reading
 * goes by the file: without it an object counts as missing, whatever the row says. Signed URLs are
 * the other way in, where the token made by signature() takes the place of the caller's rights.
 * createSchema() must run first, as it creates the table and loads the signing key.
 */
#include "backend/local_storage.h"

#include <algorithm>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMessageAuthenticationCode>
#include <QSaveFile>
#include <QUrl>
#include <QUrlQuery>
#include <openssl/crypto.h>

#include "backend/function_registry.h"
#include "backend/password_hash.h"
#include "platform/errors/errors.h"

using namespace Qt::StringLiterals;

namespace {

// A bucket must be in one of these two lists to exist at all. The public list opens reading to
// everybody; writing there still goes through the other rules of mayAccess().
const QStringList publicBuckets{u"branding"_s};
const QStringList privateBuckets{u"documents"_s, u"images"_s, u"signatures"_s};

void checkBucket(const QString& bucket)
{
    checkStorageBucket(bucket);
}

// Used for objects that are missing and for those the caller may not read, so the answer does not
// reveal which of the two it was.
BackendError objectNotFound()
{
    return BackendError(u"Object not found"_s, u"404"_s);
}

// Looks for a number in the first two folders and leaves out the last segment, which is the file
// name. "12/a.pdf" and "invoices/12/a.pdf" both give 12, "3/7/a.pdf" gives 3, while "12" and
// "a/b/12/x.pdf" give nothing.
std::optional<qint64> practiceOfPath(const QString& path)
{
    const QStringList segments = path.split(u'/');
    for (int i = 0; i < std::min<int>(2, int(segments.size()) - 1); ++i) {
        bool ok = false;
        const qint64 office = segments[i].toLongLong(&ok);
        if (ok)
            return office;
    }
    return std::nullopt;
}

// Segments are encoded one by one so that the slashes between them survive: "a b/c#1.png" becomes
// "a%20b/c%231.png".
QString encodedPath(const QString& path)
{
    QStringList segments;
    for (const QString& segment : path.split(u'/'))
        segments << QString::fromLatin1(QUrl::toPercentEncoding(segment));
    return segments.join(u'/');
}

// The added slash keeps "/s/images2/x" from counting as inside "/s/images". The directory itself
// is not inside either, so objectFile() compares for equality separately.
bool isInside(const QString& file, const QString& directory)
{
    return file.startsWith(directory + u'/');
}

} // namespace

// Bucket names become folder names in objectFile(), so a name from outside has to pass here first.
// The message quotes at most 80 characters of it.
void checkStorageBucket(const QString& bucket)
{
    if (!publicBuckets.contains(bucket) && !privateBuckets.contains(bucket))
        throw BackendError(u"Bucket not found"_s, u"404"_s, u"bucket \"%1\""_s.arg(bucket.left(80)));
}

bool isPublicStorageBucket(const QString& bucket)
{
    return publicBuckets.contains(bucket);
}

// With access "public", bucket "branding" and path "7/logo.png" the result is the base followed by
// "/storage/v1/object/public/branding/7/logo.png". parseStorageUrl() takes the same form apart, so
// both must change together.
QString storageObjectUrl(const QString& base, const QString& access, const QString& bucket, const QString& path)
{
    return base + u"/storage/v1/object/"_s + access + u'/' + QString::fromLatin1(QUrl::toPercentEncoding(bucket)) + u'/'
           + encodedPath(path);
}

QString functionObjectUrl(const QString& base, const QString& path)
{
    return base + u"/functions/v1/"_s + path;
}

// Returns only for URLs that do not point at a function. For the others it throws: 503 with a
// message if unavailableFunctionMessage() knows the name, otherwise 404.
void refuseFunctionUrl(const QString& base, const QString& url)
{
    const QString prefix = functionObjectUrl(base, QString());
    const QString withoutQuery = url.section(u'?', 0, 0);
    if (!withoutQuery.startsWith(prefix))
        return;
    // The name ends at the next slash, so "report/x" after the prefix gives "report".
    const QString name = withoutQuery.mid(prefix.size()).section(u'/', 0, 0);
    if (const std::optional<QString> message = unavailableFunctionMessage(name))
        throw BackendError(*message, u"503"_s);
    throw BackendError(u"Function not found"_s, u"404"_s);
}

StorageUrl parseStorageUrl(const QString& base, const QString& url)
{
    const QString prefix = base + u"/storage/v1/object/"_s;
    const QString withoutQuery = url.section(u'?', 0, 0);
    if (!withoutQuery.startsWith(prefix))
        throw BackendError(u"Not a storage URL of this backend"_s, u"400"_s);
    QStringList segments = withoutQuery.mid(prefix.size()).split(u'/');
    // At least an access word, a bucket and one path segment are needed.
    if (segments.size() < 3)
        throw objectNotFound();
    // Decoding comes after the split, so an encoded slash cannot shift the access word or the
    // bucket. It comes before normalisedObjectPath(), so "%2e%2e" is judged as "..". For example
    // "sign/images/7/a%20b.png" yields access "sign", bucket "images" and path "7/a b.png". The
    // access word is not checked here; downloadUrl() decides what it allows.
    for (QString& segment : segments)
        segment = QUrl::fromPercentEncoding(segment.toUtf8());
    StorageUrl parsed;
    parsed.access = segments.takeFirst();
    parsed.bucket = segments.takeFirst();
    checkStorageBucket(parsed.bucket);
    parsed.path = normalisedObjectPath(segments.join(u'/'));
    parsed.token = QUrlQuery(QUrl(url)).queryItemValue(u"token"_s, QUrl::FullyDecoded);
    return parsed;
}

// Validates and returns the path unchanged. Variants such as "a//b", "a/./b" or "a/" are refused,
// not tidied up, so an object has one spelling and the text can serve as its key in the table. The
// length limit counts UTF-16 units, and 1024 is still accepted.
QString normalisedObjectPath(const QString& path)
{
    auto invalid = [&](const QString& why) {
        return BackendError(u"Invalid key: %1"_s.arg(path.left(120)), u"InvalidKey"_s, why);
    };
    if (path.isEmpty() || path.size() > 1024)
        throw invalid(u"the path is empty or too long"_s);
    if (path.startsWith(u'/'))
        throw invalid(u"the path must not be absolute"_s);
    // A backslash separates folders on Windows, and a NUL could cut a file name short. Refusing
    // the line break also lets signature() use it as a separator.
    for (const QChar c : path) {
        if (c.unicode() < 0x20 || c == u'\\' || c.unicode() == 0x7f)
            throw invalid(u"the path contains a control character or a backslash"_s);
    }
    for (const QString& segment : path.split(u'/')) {
        if (segment.isEmpty() || segment == u"." || segment == u"..")
            throw invalid(u"the path has an empty, \".\" or \"..\" segment"_s);
    }
    return path;
}

// The database and the clock are kept by reference and must outlive this object. Nothing is
// written before createSchema().
LocalStorage::LocalStorage(SqliteDatabase& database, const Clock& clock, QString rootDirectory, QString urlBase)
    : db_(database), clock_(clock), root_(std::move(rootDirectory)), urlBase_(std::move(urlBase))
{
}

// Can run on every start: what already exists is left in place.
void LocalStorage::createSchema()
{
    db_.exec(u"CREATE TABLE IF NOT EXISTS \"_storage_objects\" (\"bucket\" TEXT NOT NULL, \"path\" TEXT NOT NULL, "
             "\"content_type\" TEXT, \"cache_control\" TEXT, \"size\" INTEGER NOT NULL, \"created_at\" INTEGER NOT NULL, "
             "\"updated_at\" INTEGER NOT NULL, \"owner_id\" TEXT, PRIMARY KEY (\"bucket\", \"path\"))"_s);
    // Stores made before objects recorded their account.
    if (!db_.query(u"SELECT 1 FROM pragma_table_info('_storage_objects') WHERE \"name\" = 'owner_id'"_s).next())
        db_.exec(u"ALTER TABLE \"_storage_objects\" ADD COLUMN \"owner_id\" TEXT"_s);
    // The signing key is stored so that signed URLs stay valid after a restart; a new key would
    // void those already handed out. It is kept as Base64 because the column holds text.
    db_.exec(u"CREATE TABLE IF NOT EXISTS \"_meta\" (\"key\" TEXT PRIMARY KEY, \"value\" TEXT NOT NULL)"_s);
    SqliteQuery read = db_.query(u"SELECT \"value\" FROM \"_meta\" WHERE \"key\" = 'storage_signing_key'"_s);
    if (read.next()) {
        signingKey_ = QByteArray::fromBase64(read.text(0).toLatin1());
    } else {
        signingKey_ = secureRandomBytes(32);
        SqliteQuery write = db_.query(u"INSERT INTO \"_meta\" (\"key\", \"value\") VALUES ('storage_signing_key', ?)"_s);
        write.bind(1, QString::fromLatin1(signingKey_.toBase64()));
        write.run();
    }
    if (!QDir().mkpath(root_))
        throw StateError(u"cannot create the storage folder %1"_s.arg(root_));
}

// Maps a key to its file and throws if links lead out of the bucket. An empty result means that
// the parent folder does not exist, which can happen only when `forWriting` is false. The key must
// have passed normalisedObjectPath().
QString LocalStorage::objectFile(const QString& bucket, const QString& normalisedPath, bool forWriting) const
{
    const QString bucketDir = root_ + u'/' + bucket;
    // canonicalFilePath() returns an empty string for a path that does not exist, so the bucket
    // folder is created even for a read; otherwise there would be nothing to compare with.
    if (!QDir().mkpath(bucketDir))
        throw StateError(u"cannot create the storage folder of bucket %1"_s.arg(bucket));
    const QString bucketRoot = QFileInfo(bucketDir).canonicalFilePath();
    const QString file = bucketDir + u'/' + normalisedPath;
    const QString parent = QFileInfo(file).absolutePath();
    if (forWriting && !QDir().mkpath(parent))
        throw StateError(u"cannot create the storage folder for %1"_s.arg(normalisedPath));
    // A symbolic link inside the tree must not lead out of the bucket.
    const QString canonicalParent = QFileInfo(parent).canonicalFilePath();
    if (canonicalParent.isEmpty())
        return {};
    if (canonicalParent != bucketRoot && !isInside(canonicalParent, bucketRoot))
        throw BackendError(u"Invalid key: %1"_s.arg(normalisedPath), u"InvalidKey"_s,
                           u"the path leads out of the bucket"_s);
    // The parent check does not cover the last step: the file itself may be a link to a place
    // outside, so an existing one is resolved as well.
    const QFileInfo info(file);
    if (info.exists()) {
        const QString canonical = info.canonicalFilePath();
        if (!isInside(canonical, bucketRoot))
            throw BackendError(u"Invalid key: %1"_s.arg(normalisedPath), u"InvalidKey"_s,
                               u"the path leads out of the bucket"_s);
    }
    return file;
}

// The first rule that applies decides. A practice number in the path settles the matter alone: a
// member of practice 7 may write "7/a.png" but not "8/a.png", even after having stored it while a
// member there. The key must be normalised, since the folders are read from it as they stand.
bool LocalStorage::mayAccess(const Caller& caller, const QString& bucket, const QString& normalisedPath,
                             bool writing) const
{
    if (caller.service)
        return true;
    if (!writing && publicBuckets.contains(bucket))
        return true;
    if (!caller.isSignedIn())
        return false;
    if (const std::optional<qint64> office = practiceOfPath(normalisedPath))
        return caller.officeIds.contains(*office);
    // A path that names no practice ("feedback/<uuid>.png") belongs to the account that stored it; one stored
    // without an account is the backend's alone. A new one may be stored by anybody signed in.
    SqliteQuery owner = db_.query(u"SELECT \"owner_id\" FROM \"_storage_objects\" WHERE \"bucket\" = ? AND \"path\" = ?"_s);
    owner.bind(1, bucket);
    owner.bind(2, normalisedPath);
    if (owner.next())
        return !owner.isNull(0) && owner.text(0) == *caller.userId;
    // Without a row, a new object may be written, but a read is refused and download() reports it
    // as not found.
    return writing;
}

// The rights are checked before objectFile(), because that call creates folders. The file is
// written before the row, so the row describes bytes that are already on disk.
void LocalStorage::upload(const Caller& caller, const QString& bucket, const QString& path, const QByteArray& bytes,
                          const UploadOptions& options)
{
    checkBucket(bucket);
    const QString key = normalisedObjectPath(path);
    if (!mayAccess(caller, bucket, key, true))
        throw BackendError(u"new row violates row-level security policy"_s, u"403"_s, u"Unauthorized"_s);
    const QString file = objectFile(bucket, key, true);
    SqliteQuery existing = db_.query(u"SELECT 1 FROM \"_storage_objects\" WHERE \"bucket\" = ? AND \"path\" = ?"_s);
    existing.bind(1, bucket);
    existing.bind(2, key);
    // A file without a row counts as existing too, so it is not replaced unless upsert is set.
    const bool exists = existing.next() || QFileInfo::exists(file);
    if (exists && !options.upsert)
        throw BackendError(u"The resource already exists"_s, u"409"_s, u"Duplicate"_s);

    // QSaveFile writes to a temporary file and puts it in place on commit(), so a failed write
    // leaves the previous object as it was.
    QSaveFile out(file);
    if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size() || !out.commit())
        throw StateError(u"cannot write the object %1/%2"_s.arg(bucket, key));
    const qint64 now = clock_.nowMicros();
    // Replacing an object keeps "created_at" and "owner_id": whoever overwrites it does not become
    // its owner.
    SqliteQuery write = db_.query(
        u"INSERT INTO \"_storage_objects\" (\"bucket\", \"path\", \"content_type\", \"cache_control\", \"size\", "
        "\"created_at\", \"updated_at\", \"owner_id\") VALUES (?, ?, ?, ?, ?, ?, ?, ?) ON CONFLICT (\"bucket\", \"path\") DO UPDATE SET "
        "\"content_type\" = excluded.\"content_type\", \"cache_control\" = excluded.\"cache_control\", "
        "\"size\" = excluded.\"size\", \"updated_at\" = excluded.\"updated_at\""_s);
    write.bind(1, bucket);
    write.bind(2, key);
    write.bind(3, options.contentType);
    write.bind(4, options.cacheControl);
    write.bind(5, std::int64_t(bytes.size()));
    write.bind(6, std::int64_t(now));
    write.bind(7, std::int64_t(now));
    write.bind(8, caller.userId ? SqlValue(*caller.userId) : SqlValue(std::monostate{}));
    write.run();
}

// Only builds the text. Whether the bucket is public and the object exists is found out when
// downloadUrl() is called with it.
QString LocalStorage::publicUrl(const QString& bucket, const QString& path) const
{
    return storageObjectUrl(urlBase_, u"public"_s, bucket, path);
}

// Signs bucket, path and expiry together, so a token fits one object and one end time. The line
// breaks keep the parts apart: "ab" with "c" and "a" with "bc" give different messages. The 32
// bytes of the HMAC become 43 characters that need no escaping in a URL.
QString LocalStorage::signature(const QString& bucket, const QString& path, qint64 expiresAtSeconds) const
{
    const QByteArray message = (bucket + u'\n' + path + u'\n' + QString::number(expiresAtSeconds)).toUtf8();
    return QString::fromLatin1(QMessageAuthenticationCode::hash(message, signingKey_, QCryptographicHash::Sha256)
                                   .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

QString LocalStorage::signedUrl(const Caller& caller, const QString& bucket, const QString& path, int expiresInSeconds)
{
    checkBucket(bucket);
    const QString key = normalisedObjectPath(path);
    if (expiresInSeconds <= 0)
        throw BackendError(u"expiresIn must be positive"_s, u"400"_s);
    // The caller's rights are checked here, once; later the URL alone is enough to read the object
    // until it expires.
    if (!mayAccess(caller, bucket, key, false) || readObject(bucket, key).isNull())
        throw objectNotFound();
    // The clock is cut to whole seconds, so at 1000.9 s a lifetime of 60 gives 1060, which is 59.1
    // s away.
    const qint64 expires = clock_.nowMicros() / 1'000'000 + expiresInSeconds;
    return storageObjectUrl(urlBase_, u"sign"_s, bucket, key) + u"?token="_s + QString::number(expires) + u'.'
           + signature(bucket, key, expires);
}

// A null result means there is no readable object, while an empty one that is not null is an
// object of zero bytes; callers must test isNull(), not isEmpty(). No rights are checked here.
QByteArray LocalStorage::readObject(const QString& bucket, const QString& path) const
{
    const QString file = objectFile(bucket, path, false);
    if (file.isEmpty())
        return {};
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly))
        return {};
    QByteArray bytes = in.readAll();
    if (bytes.isNull())
        bytes = QByteArray(""); // an empty object is still an object
    return bytes;
}

QByteArray LocalStorage::download(const Caller& caller, const QString& bucket, const QString& path)
{
    checkBucket(bucket);
    const QString key = normalisedObjectPath(path);
    if (!mayAccess(caller, bucket, key, false))
        throw objectNotFound();
    QByteArray bytes = readObject(bucket, key);
    if (bytes.isNull())
        throw objectNotFound();
    return bytes;
}

// The access word picks the rule. "public" needs a public bucket, "sign" goes by the token and
// ignores the caller, and any other word falls back to the caller's own rights.
QByteArray LocalStorage::downloadUrl(const Caller& caller, const QString& url)
{
    refuseFunctionUrl(urlBase_, url);
    const StorageUrl parsed = parseStorageUrl(urlBase_, url);
    const QString& bucket = parsed.bucket;
    const QString& key = parsed.path;
    if (parsed.access == u"public") {
        if (!publicBuckets.contains(bucket))
            throw BackendError(u"Bucket not found"_s, u"404"_s, u"the bucket is not public"_s);
        return download(caller, bucket, key);
    }
    if (parsed.access != u"sign")
        return download(caller, bucket, key);

    const QString& token = parsed.token;
    // A token is the expiry in seconds, a dot and the signature. Without a dot, or with nothing
    // before it, `ok` stays false and the token is refused below whatever the comparison says.
    const qsizetype dot = token.indexOf(u'.');
    bool ok = false;
    const qint64 expires = dot > 0 ? token.left(dot).toLongLong(&ok) : 0;
    const QByteArray given = token.mid(dot + 1).toLatin1();
    // The signature is computed again from the expiry in the token, so a changed expiry no longer
    // matches.
    const QByteArray expected = signature(bucket, key, expires).toLatin1();
    // The sizes are compared first because CRYPTO_memcmp() reads the same number of bytes from
    // both sides. Its running time does not depend on where they differ.
    if (!ok || given.size() != expected.size() || CRYPTO_memcmp(given.constData(), expected.constData(), given.size()) != 0)
        throw BackendError(u"invalid signature"_s, u"InvalidJWT"_s, u"400"_s);
    // Tested after the signature, so `expires` is known to be a value that was signed here. The
    // end is exclusive: with 60, a clock at exactly 60,000,000 microseconds is too late.
    if (expires * 1'000'000 <= clock_.nowMicros())
        throw BackendError(u"\"exp\" claim timestamp check failed"_s, u"InvalidJWT"_s, u"the signed URL has expired"_s);
    QByteArray bytes = readObject(bucket, key);
    if (bytes.isNull())
        throw objectNotFound();
    return bytes;
}

// Returns the keys that were really removed; missing and forbidden ones are left out without an
// error. An invalid path throws and ends the loop, with the objects before it already gone.
QStringList LocalStorage::remove(const Caller& caller, const QString& bucket, const QStringList& paths)
{
    checkBucket(bucket);
    QStringList removed;
    for (const QString& path : paths) {
        const QString key = normalisedObjectPath(path);
        if (!mayAccess(caller, bucket, key, true))
            continue; // like the database's row policy: what may not be touched is not there
        // Passing false keeps a removal from creating the folders of an object that was never
        // there.
        const QString file = objectFile(bucket, key, false);
        if (file.isEmpty() || !QFileInfo::exists(file))
            continue;
        if (!QFile::remove(file))
            throw StateError(u"cannot remove the object %1/%2"_s.arg(bucket, key));
        SqliteQuery query = db_.query(u"DELETE FROM \"_storage_objects\" WHERE \"bucket\" = ? AND \"path\" = ?"_s);
        query.bind(1, bucket);
        query.bind(2, key);
        query.run();
        removed << key;
    }
    return removed;
}

// The path is compared as it stands, so it must be the normalised key. Neither the bucket nor any
// rights are checked, and an unknown object gives two empty strings.
std::pair<QString, QString> LocalStorage::metadata(const QString& bucket, const QString& path)
{
    SqliteQuery query = db_.query(u"SELECT \"content_type\", \"cache_control\" FROM \"_storage_objects\" "
                                  "WHERE \"bucket\" = ? AND \"path\" = ?"_s);
    query.bind(1, bucket);
    query.bind(2, path);
    if (!query.next())
        return {};
    return {query.text(0), query.text(1)};
}
