// Practice image uploads into the public bucket "branding": picking, trimming, shrinking, the format check
// and the stored object, against the embedded backend.
#include <gtest/gtest.h>

#include <QPainter>
#include <QRegularExpression>

#include "app/data/services/office/office_image_uploader.h"
#include "tests/app/sync/media_world.h"
#include "tests/app/sync/sync_world.h"

using namespace Qt::StringLiterals;
using media_test::FakeImagePicker;
using media_test::FakeOfficeIds;
using media_test::encoded;
using media_test::imageSize;
using media_test::noiseImage;

namespace {

// The base class is built first, so the client and practice id exist when these members use them.
// The tests keep the same fakes the uploader holds and change them between calls: clearing the
// office id or setting the picker's next file affects the following call.
struct UploadWorld : sync_test::SyncWorld {
    std::shared_ptr<FakeOfficeIds> office = std::make_shared<FakeOfficeIds>(officeA);
    std::shared_ptr<FakeImagePicker> picker = std::make_shared<FakeImagePicker>();
    OfficeImageUploader uploader{client, office, picker};

    std::vector<Row> uploads() const { return media_test::storageUploads(controls); }
};

// A noisy picture inside a plain frame of `border` pixels (transparent when `alpha`).
QImage framed(int width, int height, int border, bool alpha)
{
    // The noise fills what the border leaves, so trimming has a known result: 400 x 300 with a
    // border of 40 gives 320 x 220.
    QImage image(width, height, alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    image.fill(alpha ? QColor(Qt::transparent) : QColor(Qt::white));
    QPainter painter(&image);
    painter.drawImage(border, border, noiseImage(width - 2 * border, height - 2 * border));
    return image;
}

} // namespace

TEST(OfficeImageUpload, MimeTypeByExtension)
{
    // Case does not matter, and an unknown or empty extension falls back to image/png.
    const std::pair<const char*, const char*> cases[] = {
        {"jpg", "image/jpeg"}, {"JPEG", "image/jpeg"}, {"png", "image/png"}, {"WebP", "image/webp"},
        {"gif", "image/gif"},  {"heic", "image/heic"}, {"bmp", "image/png"}, {"", "image/png"},
    };
    for (const auto& [extension, type] : cases) {
        SCOPED_TRACE(extension);
        EXPECT_EQ(OfficeImageUploader::mimeForExtension(QString::fromLatin1(extension)), QString::fromLatin1(type));
    }
}

// Runs different pictures through one uploader and checks the upload request as well as the object
// read back, so the name, the type and the real content are compared separately.
TEST(OfficeImageUpload, PicturesAreTrimmedShrunkAndStoredPubliclyUnderThePractice)
{
    struct Case {
        const char* name;
        QByteArray bytes;
        QString extension;
        QString wantExtension;
        QString wantType;
        QSize wantSize;
    };
    // Both frames are cut off, but only the picture with transparency remains a PNG; the opaque
    // PNGs and the TIFF become JPEG. The large photo is scaled with its proportions kept: 4000 x
    // 3000 becomes 1024 x 768, a factor of 0.256. A JPEG keeps its own extension in lower case, so
    // JPG is stored as jpg and jpeg stays jpeg.
    const Case cases[] = {
        {"plain white frame", encoded(framed(400, 300, 40, false), "png"), u"png"_s, u"jpg"_s, u"image/jpeg"_s, {320, 220}},
        {"transparent frame", encoded(framed(400, 300, 40, true), "png"), u"png"_s, u"png"_s, u"image/png"_s, {320, 220}},
        {"large photo", encoded(noiseImage(4000, 3000), "jpeg", 90), u"JPG"_s, u"jpg"_s, u"image/jpeg"_s, {1024, 768}},
        {"large PNG without frame", encoded(noiseImage(800, 600), "png"), u"png"_s, u"jpg"_s, u"image/jpeg"_s, {800, 600}},
        {"small photo", encoded(noiseImage(200, 100), "jpeg", 90), u"jpeg"_s, u"jpeg"_s, u"image/jpeg"_s, {200, 100}},
        {"TIFF", encoded(noiseImage(120, 80), "tiff"), u"tif"_s, u"jpg"_s, u"image/jpeg"_s, {120, 80}},
    };
    // Shared by all cases, so that the paths collected at the end come from the same practice and
    // can be checked for repeats.
    UploadWorld world;
    QStringList paths;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_FALSE(c.bytes.isEmpty());
        const std::optional<QString> url = world.run(world.uploader.upload(c.bytes, c.extension));
        ASSERT_TRUE(url);
        const Row upload = world.uploads().back();
        const QString path = rowString(upload["path"]);
        // The name is the practice id as folder, then 36 characters of lower-case hex digits and
        // dashes, then the extension of the stored format, which can differ from the one passed
        // in.
        EXPECT_TRUE(QRegularExpression(u"^%1/[0-9a-f-]{36}\\.%2$"_s.arg(world.officeA).arg(c.wantExtension)).match(path).hasMatch())
            << path.toStdString();
        EXPECT_EQ(rowString(upload["contentType"]), c.wantType);
        EXPECT_EQ(upload["cacheControl"], "604800");
        EXPECT_EQ(upload["upsert"], true);
        EXPECT_EQ(*url, world.client->publicUrl(u"branding"_s, path));
        // Fetched by URL and decoded again, so the size is that of the stored bytes and not of a
        // value the uploader reports.
        const QByteArray stored = world.run(world.client->downloadUrl(*url));
        EXPECT_EQ(imageSize(stored), c.wantSize) << "readable through its public URL, not encrypted";
        paths << path;
    }
    EXPECT_EQ(QSet<QString>(paths.begin(), paths.end()).size(), paths.size()) << "a new object every time";
}

TEST(OfficeImageUpload, AnUnreadableFormatIsNotUploadedAndFailuresAreLogged)
{
    // Three ways to fail, each ending in an empty result and a log line instead of an exception: a
    // format that cannot be decoded, a refused storage request and a missing practice.
    UploadWorld world;
    EXPECT_FALSE(world.run(world.uploader.upload(media_test::heicBytes(), u"heic"_s)));
    EXPECT_TRUE(world.log.contains(u"❌ Bildformat wird nicht unterstuetzt — kein Upload."_s));
    EXPECT_TRUE(world.uploads().empty());

    // Limited to storage requests on this bucket, so another kind of request cannot use up the one
    // failure.
    world.controls.failNext(1, BackendError(u"offline"_s), RequestMatch{RequestKind::Storage, u"branding"_s});
    EXPECT_FALSE(world.run(world.uploader.upload(encoded(noiseImage(20, 20), "png"), u"png"_s)));
    EXPECT_TRUE(world.log.contains(u"Bild konnte nicht hochgeladen werden: offline"_s));

    // Without an id the fake throws its StateError, and that text must appear after the uploader's
    // own prefix.
    world.office->id.reset();
    world.log.clear();
    EXPECT_FALSE(world.run(world.uploader.upload(encoded(noiseImage(20, 20), "png"), u"png"_s)));
    EXPECT_TRUE(world.log.contains(u"Bild konnte nicht hochgeladen werden: Keine Praxis gefunden."_s));
}

TEST(OfficeImageUpload, PickingGivesTheBytesWithTheExtensionAfterTheLastDotAndNoneWhenCancelled)
{
    UploadWorld world;
    // The picker starts with no file set, which stands for a user who cancels.
    EXPECT_FALSE(world.run(world.uploader.pickImage())) << "cancelled";

    world.picker->next = PickedImageFile{u"logo.final.PNG"_s, QByteArray("png-bytes")};
    const std::optional<PickedImage> picked = world.run(world.uploader.pickImage());
    ASSERT_TRUE(picked);
    EXPECT_EQ(picked->bytes, QByteArray("png-bytes"));
    // The extension is handed on as written; upload and the type lookup accept capitals.
    EXPECT_EQ(picked->extension, u"PNG"_s);

    world.picker->next = PickedImageFile{u"ohne-endung"_s, QByteArray("x")};
    EXPECT_EQ(world.run(world.uploader.pickImage())->extension, std::nullopt);

    // A file without bytes is still a pick, unlike a cancel: the result exists but its bytes are
    // empty, so callers have to look at both.
    world.picker->next = PickedImageFile{u"unlesbar.jpg"_s, std::nullopt};
    const std::optional<PickedImage> unreadable = world.run(world.uploader.pickImage());
    ASSERT_TRUE(unreadable) << "picked, though not read";
    EXPECT_TRUE(unreadable->bytes.isEmpty());
    EXPECT_TRUE(world.log.contains(u"❌ Bildauswahl: keine Bytes (Plattform nicht unterstuetzt?)"_s));
}
