/*
 * Runs the storage API end to end: upload, overwrite, download, removal, and the public and signed
 * URLs made from a bucket and a path. The BackendStorage tests are parameterised and ask
 * world.isPostgres() where the expected text differs, while LocalBackendStorage also looks at the
 * folder tree on disk. Each test stores its own objects first, then wraps calls meant to succeed
 * in await and calls meant to fail in errorOf, whose code it compares. Clients from newClient()
 * stand for a caller without a session.
 */
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "tests/app/backend/backend_world.h"
#include "tests/app/backend/conformance_world.h"

using namespace Qt::StringLiterals;
using namespace backend_test;

namespace {

class BackendStorage : public ConformanceTest {
protected:
    // The practice id is the second path segment: with officeA 7, "scan.jpg" becomes
    // "patients/7/4711/scan.jpg". The file name is filled in last, so a percent sign in it is
    // never taken for a place marker.
    QString patientPath(const QString& file) const { return u"patients/%1/4711/%2"_s.arg(world.officeA).arg(file); }
};

// The embedded backend keeps objects in a folder tree; the server in a table.
class LocalBackendStorage : public ::testing::Test {
protected:
    BackendWorld world;
};

} // namespace

LUMRIK_BACKEND_CONFORMANCE(BackendStorage);

TEST_P(BackendStorage, UploadDownloadOverwriteAndRemove)
{
    const QString path = patientPath(u"scan.jpg"_s);
    world.await(world.a.upload(u"images"_s, path, QByteArray("erste"), UploadOptions{u"image/jpeg"_s, u"3600"_s, false}));
    EXPECT_EQ(world.await(world.a.download(u"images"_s, path)), QByteArray("erste"));

    // Same path and same bytes as the upload after it, so the upsert flag alone decides between a
    // 409 and an overwrite.
    const auto duplicate = world.errorOf(world.a.upload(u"images"_s, path, QByteArray("zweite"), UploadOptions{}));
    ASSERT_TRUE(duplicate);
    EXPECT_EQ(duplicate->code, u"409"_s);
    world.await(world.a.upload(u"images"_s, path, QByteArray("zweite"), UploadOptions{.upsert = true}));
    EXPECT_EQ(world.await(world.a.download(u"images"_s, path)), QByteArray("zweite"));

    // Removing answers with the paths it really removed. The missing file is no error, it is just
    // left out: two paths go in, one comes back.
    EXPECT_EQ(world.await(world.a.remove(u"images"_s, {path, patientPath(u"fehlt.jpg"_s)})), QStringList{path});
    EXPECT_EQ(world.errorOf(world.a.download(u"images"_s, path))->code, u"404"_s);
    EXPECT_EQ(world.errorOf(world.a.upload(u"avatars"_s, path, QByteArray("x"), UploadOptions{}))->code, u"404"_s)
        << "unknown bucket";
}

TEST_P(BackendStorage, PublicUrlsOpenOnlyThePublicBucket)
{
    const QString logo = u"%1/office/logo.png"_s.arg(world.officeA);
    world.await(world.a.upload(u"branding"_s, logo, QByteArray("png"), UploadOptions{u"image/png"_s, u"604800"_s, true}));
    const QString url = world.a.publicUrl(u"branding"_s, logo);
    const QString base = world.isPostgres() ? u"lumrik-server://127.0.0.1/"_s + world.database() : u"lumrik-local://backend"_s;
    // arg() binds to the literal only, so nothing in the base is searched for place markers.
    EXPECT_EQ(url, base + u"/storage/v1/object/public/branding/%1/office/logo.png"_s.arg(world.officeA));
    // Anyone may fetch it, also without a session.
    std::unique_ptr<BackendClient> anonymous = world.newClient();
    EXPECT_EQ(world.await(anonymous->downloadUrl(url)), QByteArray("png"));

    // Building a public URL is a plain string step that also works for a bucket that is not
    // public. The refusal comes when the URL is fetched, as 404.
    const QString scan = patientPath(u"scan.jpg"_s);
    world.await(world.a.upload(u"images"_s, scan, QByteArray("jpg"), UploadOptions{}));
    const auto refused = world.errorOf(anonymous->downloadUrl(world.a.publicUrl(u"images"_s, scan)));
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->code, u"404"_s);
}

TEST_P(BackendStorage, SignedUrlsWorkUntilTheyExpireAndOnlyForTheirObject)
{
    // The space in both names makes the URL carry an escape, which the checks below depend on.
    const QString scan = patientPath(u"scan 1.jpg"_s);
    const QString other = patientPath(u"scan 2.jpg"_s);
    world.await(world.a.upload(u"images"_s, scan, QByteArray("eins"), UploadOptions{}));
    world.await(world.a.upload(u"images"_s, other, QByteArray("zwei"), UploadOptions{}));
    const QString url = world.await(world.a.createSignedUrl(u"images"_s, scan, 3600));
    // arg() replaces the lowest-numbered marker only. That is %1 here, so the %20 of the escaped
    // space stays; a second arg() call would replace it.
    EXPECT_TRUE(url.contains(u"/storage/v1/object/sign/images/patients/%1/4711/scan%201.jpg?token="_s.arg(world.officeA)))
        << url.toStdString();

    std::unique_ptr<BackendClient> anonymous = world.newClient();
    EXPECT_EQ(world.await(anonymous->downloadUrl(url)), QByteArray("eins"));

    // Keeps the token of the first scan and changes only the path. The second scan exists, so the
    // refusal comes from the token and not from a missing object.
    QString forged = url;
    forged.replace(u"scan%201.jpg"_s, u"scan%202.jpg"_s);
    EXPECT_EQ(world.errorOf(anonymous->downloadUrl(forged))->code, u"InvalidJWT"_s);

    // The URL that worked above is refused now. A wrong object and a late call share the code
    // InvalidJWT, so the message is compared as well.
    world.expireSignedUrls();
    const auto expired = world.errorOf(anonymous->downloadUrl(url));
    ASSERT_TRUE(expired);
    EXPECT_EQ(expired->code, u"InvalidJWT"_s);
    EXPECT_EQ(expired->message(), u"\"exp\" claim timestamp check failed"_s);
}

// Paths such as "feedback/<uuid>.png", written before a practice is known, name no practice: only the account
// that stored such an object sees and changes it.
TEST_P(BackendStorage, AnObjectOfNoPracticeBelongsToTheAccountThatStoredIt)
{
    const QString path = u"feedback/0b5c7e4e-2f6a-4c51-9a53-8a1d6f0e7c11.png"_s;
    world.await(world.b->upload(u"images"_s, path, QByteArray("von B"), UploadOptions{u"image/png"_s, u"3600"_s, false}));

    // The refusals differ by call: reading and signing answer 404 as if nothing were there,
    // overwriting answers 403, and removing is no error but returns an empty list.
    BackendClient& a = world.a;
    EXPECT_EQ(world.errorOf(a.download(u"images"_s, path))->code, u"404"_s);
    EXPECT_EQ(world.errorOf(a.createSignedUrl(u"images"_s, path, 3600))->code, u"404"_s);
    EXPECT_EQ(world.errorOf(a.upload(u"images"_s, path, QByteArray("von A"), UploadOptions{.upsert = true}))->code, u"403"_s);
    EXPECT_TRUE(world.await(a.remove(u"images"_s, {path})).isEmpty());
    std::unique_ptr<BackendClient> anonymous = world.newClient();
    EXPECT_EQ(world.errorOf(anonymous->download(u"images"_s, path))->code, u"404"_s);

    // Its own account still has it, unchanged, and may sign, overwrite and remove it.
    EXPECT_EQ(world.await(world.b->download(u"images"_s, path)), QByteArray("von B"));
    // The inner await signs as B, the outer one fetches without a session: the signature stands in
    // for the account.
    EXPECT_EQ(world.await(anonymous->downloadUrl(world.await(world.b->createSignedUrl(u"images"_s, path, 3600)))),
              QByteArray("von B"));
    world.await(world.b->upload(u"images"_s, path, QByteArray("wieder B"), UploadOptions{.upsert = true}));
    EXPECT_EQ(world.await(world.b->download(u"images"_s, path)), QByteArray("wieder B"));
    EXPECT_EQ(world.await(world.b->remove(u"images"_s, {path})), QStringList{path});

    // A path of no practice A stores is A's alone in turn.
    const QString ofA = u"feedback/a.png"_s;
    world.await(a.upload(u"images"_s, ofA, QByteArray("von A"), UploadOptions{}));
    EXPECT_EQ(world.await(a.download(u"images"_s, ofA)), QByteArray("von A"));
    EXPECT_EQ(world.errorOf(world.b->download(u"images"_s, ofA))->code, u"404"_s);
}

TEST_F(LocalBackendStorage, PathsThatLeaveTheBucketAreRefused)
{
    const QTemporaryDir outside;
    ASSERT_TRUE(outside.isValid());
    // A link inside the bucket folder that points outside of it.
    const QString bucketDir = world.a.storageDirectory() + u"/images"_s;
    // The folder has to exist before a link can be made in it.
    ASSERT_TRUE(QDir().mkpath(bucketDir + u"/patients/%1"_s.arg(world.officeA)));
    ASSERT_TRUE(QFile::link(outside.path(), bucketDir + u"/patients/%1/escape"_s.arg(world.officeA)));

    // Most entries can be told by their text, such as parent steps, a leading slash or
    // backslashes. The last is an ordinary looking path that only the link on disk leads outside.
    const QString cases[] = {
        u"../secret.txt"_s,
        u"patients/../../secret.txt"_s,
        u"/etc/passwd"_s,
        u"patients//1/x.jpg"_s,
        u"patients/./x.jpg"_s,
        u"patients\\1\\x.jpg"_s,
        u""_s,
        u"patients/%1/escape/secret.txt"_s.arg(world.officeA),
    };
    for (const QString& path : cases) {
        SCOPED_TRACE(path.toStdString());
        const auto error = world.errorOf(world.a.upload(u"images"_s, path, QByteArray("x"), UploadOptions{}));
        ASSERT_TRUE(error);
        EXPECT_EQ(error->code, u"InvalidKey"_s);
    }
    // An error alone would not show that nothing was written. From the images folder,
    // "../secret.txt" would land directly in the storage directory, and the linked path in the
    // outside folder, so both are looked at.
    EXPECT_TRUE(QDir(outside.path()).isEmpty());
    EXPECT_FALSE(QFile::exists(world.a.storageDirectory() + u"/secret.txt"_s));
}
