// Storage object URLs: the URL rules, and signing with the cache against the embedded backend's storage on
// the fake clock.
#include <gtest/gtest.h>

#include "app/data/services/storage/storage_object_urls.h"
#include "tests/app/sync/sync_world.h"

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

// A sync world with one picture already in the images bucket. The resolver is built from client
// and clock of the SyncWorld base, which exist before any member here, so cache ages follow the
// fake clock.
struct UrlWorld : sync_test::SyncWorld {
    StorageUrlResolver resolver{client, clock};
    QString path = u"patients/%1/4711/bild.jpg"_s.arg(officeA);
    QString stored;

    UrlWorld()
    {
        // The upload has to be through before a test begins, because the backend signs only
        // objects it holds. The log is then emptied, so that signingRequests() starts at zero in
        // every test.
        run(client->upload(u"images"_s, path, QByteArray("bild"), UploadOptions{}));
        stored = client->publicUrl(u"images"_s, path);
        controls.clearRequests();
    }

    // Counts from the backend's request log, so a signing that failed counts as well as one that
    // succeeded, and a cached answer does not.
    int signingRequests() const
    {
        int count = 0;
        for (const LoggedRequest& request : controls.requests())
            count += request.operation == u"createSignedUrl" ? 1 : 0;
        return count;
    }
};

} // namespace

TEST(StorageUrls, TellPublicObjectsAndObjectPathsFromTheUrl)
{
    const QString branding = u"https://db.example.de/storage/v1/object/public/branding/7/logo.png"_s;
    const QString image = u"https://db.example.de/storage/v1/object/public/images/patients/7/4711/a.jpg"_s;
    const QString signedImage = u"https://db.example.de/storage/v1/object/sign/images/patients/7/4711/a.jpg?token=x"_s;
    struct Case {
        const char* name;
        QString url;
        bool isPublic;
        std::optional<QString> objectPath;
    };
    // Only branding in its public form with an object behind the bucket counts as public. The
    // object path starts with the bucket, drops the query and is decoded: a%20b becomes "a b".
    // Without an object there is no path, not even for the branding bucket.
    const Case cases[] = {
        {"branding in public form", branding, true, u"branding/7/logo.png"_s},
        {"private bucket in public form", image, false, u"images/patients/7/4711/a.jpg"_s},
        {"signed form", signedImage, false, u"images/patients/7/4711/a.jpg"_s},
        {"bucket without object path", u"https://db.example.de/storage/v1/object/public/branding"_s, false, std::nullopt},
        {"branding signed", u"https://db.example.de/storage/v1/object/sign/branding/7/logo.png"_s, false, u"branding/7/logo.png"_s},
        {"no object segment", u"https://bilder.example.de/katze.png"_s, false, std::nullopt},
        {"not a URL", u"http://[kaputt"_s, false, std::nullopt},
        {"encoded segments", u"https://x.de/storage/v1/object/public/images/a%20b/c.jpg"_s, false, u"images/a b/c.jpg"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(isPublicStorageUrl(c.url), c.isPublic);
        EXPECT_EQ(storageObjectPathOf(c.url), c.objectPath);
    }
    // Two URLs match when they lead to the same object, whatever their form or token: both are
    // images/patients/7/4711/a.jpg here. Where neither has an object path, only equal strings
    // match.
    EXPECT_TRUE(signedUrlMatchesInput(signedImage, image));
    EXPECT_TRUE(signedUrlMatchesInput(u"kein url"_s, u"kein url"_s));
    EXPECT_FALSE(signedUrlMatchesInput(signedImage, u"https://db.example.de/storage/v1/object/public/images/patients/7/4711/b.jpg"_s));
    EXPECT_FALSE(signedUrlMatchesInput(u"https://a.de/x.png"_s, u"https://a.de/y.png"_s));
    EXPECT_EQ(cacheKeyFor(image), u"v2|"_s + image);
}

TEST(StorageUrls, APrivateUrlIsSignedOnceAndReusedFor55Minutes)
{
    UrlWorld world;
    const QString branding = world.client->publicUrl(u"branding"_s, u"%1/logo.png"_s.arg(world.officeA));
    // Branding is readable as it stands and an empty URL has nothing to sign, so both come back
    // unchanged without a request.
    EXPECT_EQ(world.run(world.resolver.resolve(branding)), branding);
    EXPECT_EQ(world.run(world.resolver.resolve(QString())), QString());
    EXPECT_EQ(world.signingRequests(), 0);

    // Two callers at once share one signing request.
    world.controls.setAnswerDelay(100ms);
    // A QCoro task starts running when it is called. The delay of 100 ms keeps the first request
    // under way while the second call arrives, which therefore has to join it instead of finding a
    // finished cache entry.
    QCoro::Task<QString> first = world.resolver.resolve(world.stored);
    QCoro::Task<QString> second = world.resolver.resolve(world.stored);
    const QString signedUrl = world.run(std::move(first));
    EXPECT_EQ(world.run(std::move(second)), signedUrl);
    world.controls.setAnswerDelay(0ms);
    EXPECT_EQ(world.signingRequests(), 1);
    EXPECT_TRUE(signedUrl.contains(u"/object/sign/images/"_s));
    EXPECT_TRUE(signedUrlMatchesInput(signedUrl, world.stored));
    EXPECT_EQ(world.run(world.client->downloadUrl(signedUrl)), QByteArray("bild"));
    const std::deque<LoggedRequest>& log = world.controls.requests();
    const auto signing = std::find_if(log.begin(), log.end(), [](const LoggedRequest& r) { return r.operation == u"createSignedUrl"; });
    // The backend signs for 3600 seconds, but the cache hands the URL out for 55 minutes only. A
    // URL taken from the cache at the last moment thus still works for about five minutes.
    EXPECT_EQ(signing->params["expiresIn"], 3600);
    EXPECT_EQ(signing->params["path"], world.path.toStdString());

    // Checks both sides of the limit: one second short of 55 minutes the cached URL is still the
    // answer, and one second later a second request is made.
    world.clock.advanceMicros(std::chrono::microseconds(55min - 1s).count());
    EXPECT_EQ(world.run(world.resolver.resolve(world.stored)), signedUrl);
    EXPECT_EQ(world.signingRequests(), 1);
    world.clock.advanceMicros(std::chrono::microseconds(1s).count());
    const QString renewed = world.run(world.resolver.resolve(world.stored));
    EXPECT_EQ(world.signingRequests(), 2);
    EXPECT_NE(renewed, signedUrl);
    EXPECT_EQ(world.run(world.client->downloadUrl(renewed)), QByteArray("bild"));
}

TEST(StorageUrls, AFailedSigningAnswersTheStoredUrlAndIsTriedAgainNextTime)
{
    UrlWorld world;
    // Just one storage request fails. The caller gets the unsigned URL instead of an error, and
    // since that answer is not cached, the next call signs again: one failure and one success make
    // two requests.
    world.controls.failNext(1, BackendError(u"offline"_s), RequestMatch{RequestKind::Storage, u"images"_s});
    EXPECT_EQ(world.run(world.resolver.resolve(world.stored)), world.stored);
    const QString signedUrl = world.run(world.resolver.resolve(world.stored));
    EXPECT_EQ(world.signingRequests(), 2);
    EXPECT_TRUE(signedUrl.contains(u"/object/sign/"_s));

    // The same when the failure arrives later (a delayed answer).
    const QString other = world.client->publicUrl(u"images"_s, u"patients/%1/4711/fehlt.jpg"_s.arg(world.officeA));
    // This object was never uploaded, so each of the two calls asks the backend and is refused,
    // which takes the count from 2 to 4.
    world.controls.setAnswerDelay(100ms);
    EXPECT_EQ(world.run(world.resolver.resolve(other)), other) << "a missing object cannot be signed";
    EXPECT_EQ(world.run(world.resolver.resolve(other)), other);
    EXPECT_EQ(world.signingRequests(), 4);

    // A URL that names no storage object is its own answer, kept like a signed one.
    const QString outside = u"https://bilder.example.de/katze.png"_s;
    EXPECT_EQ(world.run(world.resolver.resolve(outside)), outside);
    EXPECT_EQ(world.run(world.resolver.resolve(outside)), outside);
    EXPECT_EQ(world.signingRequests(), 4);
}

TEST(StorageUrls, TheApplicationResolverFollowsTheRegisteredClient)
{
    UrlWorld first;
    UrlWorld second;
    // From here on the test uses the resolver that the whole process shares, not the one inside
    // UrlWorld.
    bindStorageUrlClient(first.client);
    first.run(resolveSupabaseImageUrl(first.stored));
    first.run(resolveSupabaseImageUrl(first.stored));
    EXPECT_EQ(first.signingRequests(), 1) << "one process-wide cache";

    // The services were set up again over another client: its requests go there, none to the old one.
    bindStorageUrlClient(second.client);
    // An answer other than the stored URL means that the second client really signed it. The count
    // of the first world must stay at 1.
    const QString url = second.run(resolveSupabaseImageUrl(second.stored));
    EXPECT_NE(url, second.stored);
    EXPECT_EQ(second.signingRequests(), 1);
    EXPECT_EQ(first.signingRequests(), 1);
    // The shared resolver lives longer than the two worlds, so their client is taken from it
    // before they are destroyed.
    bindStorageUrlClient(nullptr);
}
