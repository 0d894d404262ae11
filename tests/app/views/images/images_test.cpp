// Pictures from storage: the byte store against the embedded backend and its request log (signing, one
// download per address, the memory bound, the disk cache, failures), the disk cache's bounds, and the
// image widgets built on the store.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QImageWriter>
#include <QTemporaryDir>

#include "app/data/services/storage/image_file_cache.h"
#include "app/data/services/storage/storage_object_urls.h"
#include "app/data/services/storage/supabase_image_bytes.h"
#include "app/ui/shared/theme/theme_helpers.h"
#include "app/ui/shared/views/images/editable_image.h"
#include "app/ui/shared/views/images/image_network.h"
#include "app/ui/shared/views/images/supabase_image.h"
#include "platform/log/dev_log.h"
#include "tests/app/backend/backend_world.h"
#include "tests/app/views/kit_support.h"

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

// Makes a one-coloured square. PNG is lossless, so tests can compare single pixels exactly, and
// they compare loaded bytes with a second call using the same colour and size.
QByteArray pngOf(QColor color, int size = 8)
{
    QImage image(size, size, QImage::Format_RGB32);
    image.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter(&buffer, "png").write(image);
    return bytes;
}

// The error text each built error view was given.
struct ErrorViews {
    // An empty list at the end of a test means that no error view was built. The builder captures
    // `this`, so the object has to stay where it is and outlive the widgets that use it; the tests
    // declare it before them.
    QStringList errors;
    std::function<QWidget*(const QString&)> builder()
    {
        return [this](const QString& error) -> QWidget* {
            errors << error;
            return new QWidget;
        };
    }
};

// The members depend on their order: the resolver needs the client, and dependencies() reads
// resolver, client and disk while the store is being initialised. Moving the store up would hand
// it pointers that aren't set yet. Resolver and disk cache run on the same fake clock.
struct ImageWorld : backend_test::BackendWorld {
    QTemporaryDir cacheFolder;
    // Points at the backend in the base class without owning it; the base is destroyed after the
    // members, so the pointer stays valid.
    std::shared_ptr<BackendClient> client{std::shared_ptr<BackendClient>(), &a};
    std::shared_ptr<StorageUrlResolver> resolver = std::make_shared<StorageUrlResolver>(client, clock);
    std::shared_ptr<ImageFileCache> disk = std::make_shared<ImageFileCache>(cacheFolder.path(), ImageFileCache::Limits{}, clock);
    SupabaseImageBytes store{dependencies()};

    SupabaseImageBytes::Dependencies dependencies()
    {
        // The lambdas hold their own shared pointers instead of `this`, so they keep resolver and
        // client alive for as long as the store keeps the lambdas.
        return {.resolve = [resolver = resolver](QString url) { return resolver->resolve(std::move(url)); },
                .download = [client = client](QString url) { return client->downloadUrl(std::move(url)); },
                .diskCache = disk};
    }

    // Uploads a picture to the private bucket; answers the address rows keep.
    QString stored(const QString& name, const QByteArray& bytes = pngOf(QColor(30, 90, 160)))
    {
        // The name becomes part of the path, so requests() can later pick out one picture by it.
        // By default the pictures have the same bytes and differ in their address alone.
        const QString path = u"patients/%1/4711/%2.png"_s.arg(officeA).arg(name);
        backend_test::await(scheduler, a.upload(u"images"_s, path, bytes, UploadOptions{}));
        return a.publicUrl(u"images"_s, path);
    }

    // Counts logged requests of one operation. A urlPart is searched in the whole parameters
    // dumped as JSON, so a distinctive name such as "erstes" is enough; an empty one counts them
    // all.
    int requests(const QString& operation, const QString& urlPart = {})
    {
        int count = 0;
        for (const LoggedRequest& request : a.controls().requests()) {
            if (request.operation != operation)
                continue;
            if (urlPart.isEmpty() || QString::fromStdString(request.params.dump()).contains(urlPart))
                ++count;
        }
        return count;
    }

    // Asks the store directly, without a widget. A failed load comes out of here as an exception.
    QByteArray load(const QString& url) { return backend_test::await(scheduler, store.load(url)); }

    // Runs the fake time until `done` holds (at most 10 s of it).
    void runUntil(const std::function<bool()>& done)
    {
        // Pending events are handled before the time moves, so a condition that needs no waiting
        // costs no fake time. With an answer delay of 100 ms, signing followed by download takes
        // at least two steps. Running out of steps isn't reported here; the caller's next check
        // has to notice it.
        for (int i = 0; i < 100 && !done(); ++i) {
            lumrik::test::drainEvents();
            if (done())
                break;
            scheduler.advance(100ms);
        }
        lumrik::test::drainEvents();
    }
};

} // namespace

// Two widgets ask for one address before any answer has come, then a third asks once the bytes are
// in memory.
TEST(SupabaseImageBytes, WidgetsAskingTogetherShareOneSigningAndOneDownload)
{
    ImageWorld world;
    const QString url = world.stored(u"anna"_s);
    // Storing the picture was a request as well; the counts below are to cover the widgets alone.
    world.a.controls().clearRequests();
    // Keeps the first load under way while the second widget is built and the loading phase is
    // checked.
    world.a.controls().setAnswerDelay(100ms);
    ErrorViews errors;
    SupabaseImage first(url, {.errorBuilder = errors.builder(), .store = &world.store});
    SupabaseImage second(url, {.errorBuilder = errors.builder(), .store = &world.store});
    EXPECT_EQ(first.phase(), SupabaseImage::Phase::loading);
    EXPECT_NE(first.shownChild(), nullptr) << "the progress indicator";
    EXPECT_TRUE(world.store.isLoading(url));
    world.runUntil([&] { return first.phase() != SupabaseImage::Phase::loading && second.phase() != SupabaseImage::Phase::loading; });
    world.a.controls().setAnswerDelay(0ms);
    EXPECT_EQ(first.phase(), SupabaseImage::Phase::picture);
    EXPECT_EQ(second.phase(), SupabaseImage::Phase::picture);
    EXPECT_EQ(first.picture().size(), QSize(8, 8));
    EXPECT_EQ(world.requests(u"createSignedUrl"_s), 1);
    EXPECT_EQ(world.requests(u"downloadUrl"_s), 1);
    EXPECT_FALSE(world.store.isLoading(url));

    // Built after the download: drawn from memory at once, without a request.
    SupabaseImage third(url, {.errorBuilder = errors.builder(), .store = &world.store});
    // Checked right after the constructor, with no events handled in between, so the picture must
    // have come from memory synchronously. A null shownChild() means the widget needs neither an
    // indicator nor an error view.
    EXPECT_EQ(third.phase(), SupabaseImage::Phase::picture);
    EXPECT_EQ(third.shownChild(), nullptr);
    EXPECT_EQ(world.requests(u"downloadUrl"_s), 1);
    EXPECT_TRUE(errors.errors.isEmpty());
}

// The deleted widget has an error list of its own, so a late reaction from it would not be mixed
// up with one from the widget that remains.
TEST(SupabaseImageBytes, AWidgetGoneWhileItsPictureLoadsIsNotTouchedWhenItArrives)
{
    ImageWorld world;
    const QString url = world.stored(u"anna"_s);
    world.a.controls().setAnswerDelay(100ms);
    ErrorViews goneErrors;
    ErrorViews errors;
    auto* gone = new SupabaseImage(url, {.errorBuilder = goneErrors.builder(), .store = &world.store});
    ASSERT_EQ(gone->phase(), SupabaseImage::Phase::loading);
    // No fake time has passed, so the load is still running when its widget goes. The next widget
    // asks for the same address meanwhile and must still get its picture.
    delete gone;
    SupabaseImage shown(url, {.errorBuilder = errors.builder(), .store = &world.store});
    world.runUntil([&] { return shown.phase() != SupabaseImage::Phase::loading; });
    world.a.controls().setAnswerDelay(0ms);
    EXPECT_EQ(shown.phase(), SupabaseImage::Phase::picture);
    EXPECT_TRUE(goneErrors.errors.isEmpty());
    EXPECT_TRUE(errors.errors.isEmpty());
}

// Works with 129 addresses: one that is watched and 128 that push others out of memory.
TEST(SupabaseImageBytes, KeepsTheSixtyFourMostRecentInMemoryAndFindsOlderOnesOnDisk)
{
    ImageWorld world;
    const QString first = world.stored(u"erstes"_s);
    QStringList others;
    for (int i = 0; i < 128; ++i)
        others << world.stored(u"bild-%1"_s.arg(i));
    world.a.controls().clearRequests();

    world.load(first);
    // The watched picture and others 0 to 62 make 64 entries, which is exactly the limit.
    for (int i = 0; i < 63; ++i)
        world.load(others[i]);
    EXPECT_EQ(world.store.memoryEntryCount(), 64);
    // Used again in between: it becomes the most recent and outlives the next addition.
    EXPECT_TRUE(world.store.sync(first));
    // The 65th address. The sync() before it moved the watched picture to the recent end, so
    // others[0] is now the oldest and has to go.
    world.load(others[63]);
    EXPECT_TRUE(world.store.sync(first));
    EXPECT_FALSE(world.store.sync(others[0])) << "the least recently used left memory";

    // The sync() above made the watched picture the most recent of the 64 once more, so it takes
    // 64 further addresses to push it out; with 63 it would still be there.
    for (int i = 64; i < 128; ++i)
        world.load(others[i]);
    EXPECT_EQ(world.store.memoryEntryCount(), 64);
    EXPECT_FALSE(world.store.sync(first));
    // Taken before the reload, so the comparison at the end shows whether that reload signed
    // again.
    const int signings = world.requests(u"createSignedUrl"_s);
    EXPECT_EQ(world.requests(u"downloadUrl"_s, u"erstes"_s), 1);
    EXPECT_EQ(world.load(first), pngOf(QColor(30, 90, 160)));
    EXPECT_EQ(world.requests(u"downloadUrl"_s, u"erstes"_s), 1) << "read again from the disk cache";
    EXPECT_EQ(world.requests(u"createSignedUrl"_s), signings) << "the signature is reused";
}

// No load in this test may cause a request, which the last check confirms for all of them
// together.
TEST(SupabaseImageBytes, AssetAndDataAddressesNeedNoNetwork)
{
    ImageWorld world;
    // That last check wants an empty log, so anything logged while the world was set up has to go.
    world.a.controls().clearRequests();
    ErrorViews errors;
    SupabaseImage asset(u"asset://assets/images/lumriklogo.webp"_s, {.errorBuilder = errors.builder(), .store = &world.store});
    EXPECT_EQ(asset.phase(), SupabaseImage::Phase::picture);
    EXPECT_FALSE(asset.picture().isNull());
    EXPECT_EQ(world.store.memoryEntryCount(), 0) << "assets never reach the byte store";

    // Only the compiled-in resources: a path climbing out of them is refused.
    for (const QString& outside : {u"asset://../app/assets/images/lumriklogo.webp"_s,
                                   u"asset://assets/../../etc/passwd"_s, u"asset:///etc/passwd"_s,
                                   u"asset://assets/images/fehlt.webp"_s}) {
        // The addresses stand for a climb at the start, a climb from inside the folder, an
        // absolute path and a file that doesn't exist. They end in the same kind of error,
        // available as soon as the widget is built.
        SCOPED_TRACE(outside.toStdString());
        SupabaseImage refused(outside, {.errorBuilder = errors.builder(), .store = &world.store});
        EXPECT_EQ(refused.phase(), SupabaseImage::Phase::error);
        EXPECT_TRUE(refused.errorText().startsWith(u"Unable to load asset"_s));
    }

    const QString data = u"data:image/png;base64,"_s + QString::fromLatin1(pngOf(QColor(200, 40, 40)).toBase64());
    SupabaseImage fromData(data, {.errorBuilder = errors.builder(), .store = &world.store});
    EXPECT_EQ(fromData.phase(), SupabaseImage::Phase::picture);
    EXPECT_EQ(fromData.picture().pixelColor(2, 2), QColor(200, 40, 40));
    // Without a base64 marker the content is percent-decoded: %20 becomes a space.
    EXPECT_EQ(decodeDataUrl(u"data:text/plain,Hallo%20Welt"_s), QByteArray("Hallo Welt"));

    DevLogCapture log;
    SupabaseImage broken(u"data:image/png;base64,***"_s, {.errorBuilder = errors.builder(), .store = &world.store});
    // The failure is given a turn of the event loop before it is checked, unlike the valid data
    // address above, which shows its picture straight from the constructor.
    lumrik::test::drainEvents();
    EXPECT_EQ(broken.phase(), SupabaseImage::Phase::error);
    EXPECT_EQ(broken.errorText(), u"invalid data url"_s);
    EXPECT_TRUE(log.contains(u"🖼️ SupabaseImage load failed url=data:image/png;base64,*** error=invalid data url"_s));

    // A missing address and an empty one give the same message.
    SupabaseImage none(std::nullopt, {.errorBuilder = errors.builder(), .store = &world.store});
    SupabaseImage empty(u""_s, {.errorBuilder = errors.builder(), .store = &world.store});
    EXPECT_EQ(none.errorText(), u"empty url"_s);
    EXPECT_EQ(empty.errorText(), u"empty url"_s);
    EXPECT_TRUE(world.a.controls().requests().empty());
}

// Covers three stages at which a load can fail: signing, download and decoding.
TEST(SupabaseImageBytes, FailuresAreShownAndNotRemembered)
{
    ImageWorld world;
    const QString url = world.stored(u"anna"_s);
    const QString other = world.stored(u"bernd"_s);

    // A signature for another object is refused.
    SupabaseImageBytes misled({.resolve = [&world, other](QString) { return world.resolver->resolve(other); },
                               .download = [client = world.client](QString u) { return client->downloadUrl(u); }});
    try {
        backend_test::await(world.scheduler, misled.load(url));
        ADD_FAILURE() << "a foreign signature was accepted";
    } catch (const StateError& error) {
        EXPECT_EQ(error.message(), u"sign failed"_s);
    }

    // A failed download: shown by the widget, logged, and the next widget downloads again.
    backend_test::await(world.scheduler, world.resolver->resolve(url));
    // The address was signed just before, so the widget needs the download alone. Otherwise the
    // signing could use up the one planned failure, and the download count at the end would not be
    // 2.
    world.a.controls().clearRequests();
    world.a.controls().failNext(1, BackendError(u"offline"_s), RequestMatch{RequestKind::Storage});
    DevLogCapture log;
    ErrorViews errors;
    SupabaseImage failed(url, {.errorBuilder = errors.builder(), .store = &world.store});
    world.runUntil([&] { return failed.phase() != SupabaseImage::Phase::loading; });
    EXPECT_EQ(failed.phase(), SupabaseImage::Phase::error);
    EXPECT_EQ(errors.errors, QStringList{u"offline"_s});
    EXPECT_TRUE(log.contains(u"🖼️ SupabaseImage load failed url="_s + url + u" error=offline"_s));
    // A failed load must not stay registered as running, or the next widget would wait for it
    // instead of starting its own.
    EXPECT_FALSE(world.store.isLoading(url));
    SupabaseImage again(url, {.errorBuilder = errors.builder(), .store = &world.store});
    world.runUntil([&] { return again.phase() != SupabaseImage::Phase::loading; });
    EXPECT_EQ(again.phase(), SupabaseImage::Phase::picture);
    // The failed attempt is logged too, so it counts beside the successful one.
    EXPECT_EQ(world.requests(u"downloadUrl"_s), 2);

    // Bytes that are no picture: the decode line and the error view.
    const QString text = world.stored(u"notiz"_s, QByteArray("kein Bild, nur Text"));
    SupabaseImage undecodable(text, {.errorBuilder = errors.builder(), .store = &world.store});
    world.runUntil([&] { return undecodable.phase() != SupabaseImage::Phase::loading; });
    EXPECT_EQ(undecodable.phase(), SupabaseImage::Phase::error);
    // The line is checked up to "error=" because the reason after it comes from decoding. It says
    // "decode failed" where the cases above say "load failed": the bytes did arrive.
    EXPECT_TRUE(log.contains(u"🖼️ SupabaseImage decode failed url="_s + text + u" error="_s));
}

// Files of 40 bytes against a limit of 100: two fit with 80, and the third makes 120.
TEST(ImageFileCache, KeepsFilesByKeyWithinItsAgeAndSizeBounds)
{
    QTemporaryDir folder;
    FakeClock clock;
    ImageFileCache cache(folder.path(), {.maxBytes = 100, .maxAge = std::chrono::hours(24)}, clock);
    cache.write(u"v2|https://x/a.png"_s, QByteArray(40, 'a'));
    EXPECT_EQ(cache.read(u"v2|https://x/a.png"_s), QByteArray(40, 'a'));
    EXPECT_FALSE(cache.read(u"v2|https://x/b.png"_s));
    EXPECT_FALSE(QFileInfo(cache.pathFor(u"v2|https://x/a.png"_s)).fileName().contains(u"x"_s))
        << "stored under a hash of the key";

    // Over the size bound the oldest files go first.
    clock.advanceMicros(60'000'000);
    // The clock moves 60 s before each further write, which gives the files distinct ages and
    // makes it certain which one is the oldest.
    cache.write(u"b"_s, QByteArray(40, 'b'));
    clock.advanceMicros(60'000'000);
    cache.write(u"c"_s, QByteArray(40, 'c'));
    // Dropping this one file brings 120 bytes down to 80, so the other two have to stay.
    EXPECT_FALSE(cache.read(u"v2|https://x/a.png"_s));
    EXPECT_TRUE(cache.read(u"b"_s));
    EXPECT_TRUE(cache.read(u"c"_s));

    // Past the age bound a file counts as gone.
    clock.advanceMicros(std::chrono::microseconds(std::chrono::hours(24)).count() - 59'000'000);
    // The clock has moved on by 24 h less 59 s. "b" was written 60 s before "c", so it is now 24 h
    // and 1 s old and expired, while "c" is 59 s short of the limit. Reading "b" above didn't
    // renew it: age counts from the write.
    EXPECT_FALSE(cache.read(u"b"_s));
    EXPECT_TRUE(cache.read(u"c"_s));
}

// The undecodable address makes both widgets fail without a request, so what is drawn is their
// fallback.
TEST(ImageWidgets, FailingPicturesShowTheirFallback)
{
    ImageWorld world;
    lumrik::test::KitWindow window(400, 400);
    auto* editable = window.add(new EditableImage(u"data:image/png;base64,***"_s,
                                                  {.fallbackIcon = Symbols::info, .store = &world.store}));
    auto* network = window.add(new ImageNetwork(u"data:image/png;base64,***"_s, Symbols::error,
                                                {.width = 80, .height = 80, .borderRadius = 16,
                                                 .errorColor = ThemeHelpers::statusRed(), .store = &world.store}));
    window.show();
    EXPECT_EQ(editable->fallbackColor(), ThemeHelpers::grey300());
    auto* box = qobject_cast<ImageFallbackBox*>(editable->image()->shownChild());
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->icon(), Symbols::info);
    const QImage shot = editable->grab().toImage();
    // Asks for at least 100 full rows of the fallback colour, with a small tolerance per pixel.
    EXPECT_GT(lumrik::test::countPixels(shot, ThemeHelpers::grey300(), 2), shot.width() * 100);
    // Searches a 40 by 40 field around the horizontal middle, from y = 58. The tolerance is wider
    // here because the edges of a symbol are blended with the background.
    EXPECT_GT(lumrik::test::countPixels(shot, ThemeHelpers::onPrimary(), 8, QRect(shot.width() / 2 - 20, 58, 40, 40)), 20)
        << "the fallback symbol in on-primary, centred";
    const QImage networkShot = network->grab().toImage();
    // The box has 80 × 80 = 6400 pixels; asking for more than 3000 leaves room for the rounded
    // corners and the symbol.
    EXPECT_GT(lumrik::test::countPixels(networkShot, ThemeHelpers::statusRed(), 2), 3000);
}

TEST(ImageWidgets, EditableImageShowsItsEditSymbolOnHoverAndReportsTaps)
{
    ImageWorld world;
    // The widget gets the fake scheduler for its fade, so the opacity can be checked at exact
    // moments.
    FakeScheduler& scheduler = world.scheduler;
    int taps = 0;
    lumrik::test::KitWindow window(400, 300);
    const QString data = u"data:image/png;base64,"_s + QString::fromLatin1(pngOf(QColor(30, 90, 160), 40).toBase64());
    auto* editable = window.add(new EditableImage(data, {.onTap = [&taps] { ++taps; }, .store = &world.store}, scheduler));
    window.show();
    EXPECT_EQ(editable->image()->phase(), SupabaseImage::Phase::picture);
    EXPECT_EQ(editable->editOpacity(), 0);
    // Enter and leave are sent by hand, so the test doesn't depend on where the real pointer is.
    QEnterEvent enter(QPointF(10, 10), QPointF(10, 10), QPointF(10, 10));
    QApplication::sendEvent(editable, &enter);
    scheduler.advance(250ms);
    EXPECT_EQ(editable->editOpacity(), 1);
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(editable, &leave);
    // Stops partway through the fade-out: a symbol that vanished at once would already be at 0.
    // The further 150 ms make up the same 250 ms that the fade-in was given.
    scheduler.advance(100ms);
    EXPECT_GT(editable->editOpacity(), 0);
    EXPECT_LT(editable->editOpacity(), 1);
    scheduler.advance(150ms);
    EXPECT_EQ(editable->editOpacity(), 0);
    lumrik::test::clickAt(editable);
    EXPECT_EQ(taps, 1);
}
