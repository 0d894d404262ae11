// Patient photos, videos and documents against the embedded backend's storage and tables and the encrypted
// local mirror: paths, content types, encryption of the stored objects, the listing with pruning, and the
// failure answers.
#include <gtest/gtest.h>

#include <QRegularExpression>

#include "app/data/crypto/file_crypto.h"
#include "app/data/crypto/storage_crypto.h"
#include "app/data/documents/pdf_flatten_service.h"
#include "app/data/services/media/patient_image_service.h"
#include "tests/app/sync/media_world.h"
#include "tests/app/sync/sync_world.h"

using namespace Qt::StringLiterals;
using media_test::FakeOfficeIds;
using media_test::encoded;
using media_test::imageSize;
using media_test::noiseImage;

namespace {

// The tests run the photo, video and document calls of one service against a test backend and then
// compare three views of the result: the item returned, the raw backend row or stored object, and
// the local mirror. MediaWorld wires the service to the backend, the mirror and a practice id that
// can be changed, and seeds the patient the items belong to. Failures are queued with failNext
// before the call they should hit, and the request kind and name decide which request takes them.
// The same PDF bytes serve as input and as the expected original wherever flattening gives no
// result.
const QByteArray kPdf("%PDF-1.7\n1 0 obj << /Type /Catalog >> endobj\n%%EOF\n");

// Members are initialised in the order they are declared, so office and dao must stay above
// images, which is built from them. The client, database and clock come from the base class and
// exist before either.
struct MediaWorld : sync_test::SyncWorld {
    std::shared_ptr<FakeOfficeIds> office = std::make_shared<FakeOfficeIds>(officeA);
    std::shared_ptr<PatientImageDao> dao = sync_test::daoOf(database.db, &AppDatabase::patientImageDao);
    PatientImageServiceImpl images{client, dao, office, std::make_shared<PdfFlattenService>(client), clock};
    qint64 patientId = 0;

    MediaWorld()
    {
        patientId = seed(u"patient"_s, Row{{"first_name", "Erika"}, {"last_name", "Muster"}, {"office_id", officeA}})
                        .front()["id"]
                        .get<qint64>();
        // Empties the request log after seeding, so the upload counts in the tests cover only what
        // the tests themselves send.
        controls.clearRequests();
    }

    // The uploads this client sent: path, content type, cache control, overwrite.
    std::vector<Row> uploads() const { return media_test::storageUploads(controls); }

    // Returns the bytes as stored, without decrypting, so a test can check the encryption first
    // and then open them with bytesFromStorage.
    QByteArray storedObject(const QString& path) { return run(client->download(PatientImageService::kBucket, path)); }
    // Reads the row past the service, so title and note show up in their stored form with the
    // enc1: prefix, while the returned item and the mirror give plain text.
    Row backendRow(qint64 id)
    {
        return run(service.from(u"patient_images"_s).select().eq(u"id"_s, Row(id)).single());
    }
    std::vector<PatientImage> local() { return run(dao->getByPatientId(patientId)); }
};

} // namespace

TEST(PatientImages, CompressImageShrinksToTheLongerSideAndNeverToZeroPixels)
{
    struct Case {
        const char* name;
        QSize size;
        QSize want;
    };
    // The factor is 1600 divided by the longer side, and sizes within the limit stay as they are.
    // For 4000x3000 it is 0.4, giving 1600x1200. For 1601x10 the short side becomes 9.99 and must
    // end as 10, so cutting off the fraction would fail. For 4000x1 it becomes 0.4 and must be
    // held at 1, since an image with no height can't be encoded.
    const Case cases[] = {
        {"landscape photo", {4000, 3000}, {1600, 1200}},
        {"portrait within the limit", {1200, 1600}, {1200, 1600}},
        {"just over the limit", {1601, 10}, {1600, 10}},
        {"a thin strip", {4000, 1}, {1600, 1}},
        {"square", {2000, 2000}, {1600, 1600}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The input is a PNG, so the JPEG marker FF D8 in the result proves a re-encoding even for
        // the portrait that keeps its size.
        const QByteArray png = encoded(noiseImage(c.size.width(), c.size.height()), "png");
        const QByteArray result = PatientImageService::compressImage(png);
        EXPECT_TRUE(result.startsWith("\xFF\xD8")) << "always re-encoded as JPEG";
        EXPECT_EQ(imageSize(result), c.want);
    }
    const QByteArray garbage("keine Bilddaten, nur Text");
    // Unreadable bytes come back unchanged, so a caller can't tell from this result alone that
    // nothing was compressed; createImage has to refuse them itself, as the next test checks.
    EXPECT_EQ(PatientImageService::compressImage(garbage), garbage);
}

TEST(PatientImages, APhotoIsStoredEncryptedUnderThePatientsFolderAndMirrored)
{
    MediaWorld world;
    const std::optional<PatientImage> created
        = world.run(world.images.createImage(encoded(noiseImage(4000, 3000), "jpeg", 95), world.patientId));
    ASSERT_TRUE(created);
    // The file name has the form of a random version 4 UUID, whose third group starts with 4. The
    // two placeholders become the practice id and the patient id, so each patient has a folder of
    // their own inside the practice.
    const QString pattern = u"^patients/%1/%2/[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[0-9a-f]{4}-[0-9a-f]{12}\\.jpg$"_s
                                .arg(world.officeA)
                                .arg(world.patientId);
    EXPECT_TRUE(QRegularExpression(pattern).match(created->imagePath).hasMatch()) << created->imagePath.toStdString();
    EXPECT_EQ(created->imageUrl, world.client->publicUrl(u"images"_s, created->imagePath));
    EXPECT_EQ(created->mediaType, u"image"_s);

    const std::vector<Row> uploads = world.uploads();
    ASSERT_EQ(uploads.size(), 1u);
    EXPECT_EQ(uploads[0]["contentType"], "image/jpeg");
    EXPECT_EQ(uploads[0]["cacheControl"], "3600");
    EXPECT_EQ(uploads[0]["upsert"], false);

    const QByteArray stored = world.storedObject(created->imagePath);
    EXPECT_TRUE(FileCrypto::isEncrypted(stored)) << "photos are stored encrypted";
    // The decrypted object already has the reduced size, 1600x1200 from 4000x3000, so shrinking
    // comes before encryption.
    EXPECT_EQ(imageSize(bytesFromStorage(stored)), QSize(1600, 1200));

    const Row row = world.backendRow(*created->id);
    EXPECT_TRUE(row["title"].is_null());
    EXPECT_TRUE(row["note"].is_null());
    // The returned item reported the type image above although the column is null, so code that
    // reads these rows must not take null for an unknown type.
    EXPECT_TRUE(row["media_type"].is_null()) << "photos send no media type";
    ASSERT_EQ(world.local().size(), 1u);
    EXPECT_EQ(world.local()[0].imagePath, created->imagePath);

    // Bytes no codec here reads (an HEIC photo, text) are refused: nothing is uploaded, no row is written.
    for (const QByteArray& unreadable : {QByteArray("keine Bilddaten, nur Text"), media_test::heicBytes()}) {
        // The count stays at 1 from the photo before, which shows the refusal comes before the
        // upload and not after it.
        EXPECT_FALSE(world.run(world.images.createImage(unreadable, world.patientId)));
        EXPECT_EQ(world.uploads().size(), 1u);
        EXPECT_EQ(world.local().size(), 1u);
    }
}

TEST(PatientImages, VideosKeepTheirBytesPlainWithTheTypeOfTheirExtension)
{
    MediaWorld world;
    const QByteArray movie("....ftypqt  video bytes");
    struct Case {
        const char* extension;
        const char* suffix;
        const char* contentType;
    };
    // The extension may come in capitals and with or without its dot: ".MOV" ends as ".mov" and
    // "webm" as ".webm". The webm file keeps its suffix but is sent as video/mp4, the same type as
    // mp4.
    const Case cases[] = {{".MOV", ".mov", "video/quicktime"}, {"webm", ".webm", "video/mp4"}, {"mp4", ".mp4", "video/mp4"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.extension);
        const std::optional<PatientImage> video
            = world.run(world.images.createVideo(movie, world.patientId, QString::fromLatin1(c.extension)));
        ASSERT_TRUE(video);
        EXPECT_TRUE(video->imagePath.endsWith(QString::fromLatin1(c.suffix)));
        EXPECT_EQ(world.uploads().back()["contentType"], c.contentType);
        EXPECT_EQ(world.storedObject(video->imagePath), movie) << "videos are not encrypted";
        EXPECT_EQ(video->mediaType, u"video"_s);
        EXPECT_TRUE(video->isVideo());
    }

    // A backend that refuses the media type: the row is written once more without it.
    world.controls.failNext(1, BackendError(u"column patient_images.media_type does not exist"_s, u"42703"_s),
                            RequestMatch{RequestKind::Table, u"patient_images"_s});
    // The single queued failure hits the first insert only, so the second one, without the type,
    // goes through. The upload is a storage request and doesn't use the failure up.
    const std::optional<PatientImage> fallback = world.run(world.images.createVideo(movie, world.patientId, u"mp4"_s));
    ASSERT_TRUE(fallback);
    EXPECT_TRUE(world.backendRow(*fallback->id)["media_type"].is_null());
    EXPECT_TRUE(fallback->isVideo()) << "known as a video by its path";

    // Both inserts refused: no item, the upload stays, the error is logged.
    world.log.clear();
    // Two failures are needed to cover the insert and its retry; with one, the retry would succeed
    // as it did just above.
    world.controls.failNext(2, BackendError(u"kaputt"_s), RequestMatch{RequestKind::Table, u"patient_images"_s});
    EXPECT_FALSE(world.run(world.images.createVideo(movie, world.patientId, u"mp4"_s)));
    EXPECT_TRUE(world.log.contains(u"❌ createVideo error: kaputt"_s));
}

TEST(PatientImages, DocumentsAreFlattenedWhereTheBackendCanAndStoredEncryptedWithTitleAndNote)
{
    MediaWorld world;
    // No flatten_pdf function is registered yet, so this call takes the path where flattening
    // fails and the original PDF is uploaded.
    const std::optional<PatientImage> original = world.run(world.images.createDocument(
        kPdf, world.patientId, {.note = u"Automatisch abgelegt"_s, .title = u"Befund Knie"_s}));
    ASSERT_TRUE(original);
    EXPECT_TRUE(world.log.contains(u"⚠️ flatten_pdf fehlgeschlagen: "_s)) << "not available locally";
    EXPECT_TRUE(original->imagePath.endsWith(u".pdf"_s));
    EXPECT_EQ(world.uploads().back()["contentType"], "application/pdf");
    const QByteArray stored = world.storedObject(original->imagePath);
    EXPECT_TRUE(FileCrypto::isEncrypted(stored));
    // Byte equality after decryption shows that the failed flattening left the document untouched.
    EXPECT_EQ(bytesFromStorage(stored), kPdf);
    EXPECT_EQ(original->title, u"Befund Knie"_s);
    EXPECT_EQ(original->mediaType, u"document"_s);
    const Row row = world.backendRow(*original->id);
    EXPECT_TRUE(rowString(row["title"]).startsWith(u"enc1:"_s)) << "title and note go encrypted";
    EXPECT_TRUE(rowString(row["note"]).startsWith(u"enc1:"_s));
    EXPECT_EQ(row["media_type"], "document");

    const QByteArray flat("%PDF-1.7 flach");
    // From here on the backend can flatten. The handler checks that the original arrives as base64
    // in pdf_base64, and it holds its own copy of the answer because it runs later, inside
    // createDocument.
    world.backend.registerServerFunction(u"flatten_pdf"_s, [flat](FunctionContext&, const Row& body) {
        EXPECT_EQ(QByteArray::fromBase64(QByteArray::fromStdString(body["pdf_base64"].get<std::string>())), kPdf);
        return FunctionResponse{200, Row{{"pdf_base64", flat.toBase64().toStdString()}}};
    });
    const std::optional<PatientImage> flattened = world.run(world.images.createDocument(kPdf, world.patientId));
    ASSERT_TRUE(flattened);
    EXPECT_EQ(bytesFromStorage(world.storedObject(flattened->imagePath)), flat);
    // A document created without a title has no title at all, not an empty one.
    EXPECT_FALSE(flattened->title);
}

TEST(PatientImages, FlatteningFallsBackToTheOriginal)
{
    sync_test::SyncWorld world;
    PdfFlattenService flattener(world.client);
    struct Case {
        const char* name;
        FunctionResponse answer;
        const char* logged;
    };
    // The first four answers have status 200 but yield no PDF, and they share one log line. "%%%"
    // has no base64 characters, so it ends like the empty text. Only the 500 answer logs the error
    // text from its body.
    const Case cases[] = {
        {"no pdf in the answer", {200, Row{{"ok", true}}}, "⚠️ flatten_pdf: keine Antwort, Original wird hochgeladen"},
        {"empty text", {200, Row{{"pdf_base64", ""}}}, "⚠️ flatten_pdf: keine Antwort, Original wird hochgeladen"},
        {"a list", {200, Row::array()}, "⚠️ flatten_pdf: keine Antwort, Original wird hochgeladen"},
        {"not base64", {200, Row{{"pdf_base64", "%%%"}}}, "⚠️ flatten_pdf: keine Antwort, Original wird hochgeladen"},
        {"refused", {500, Row{{"error", "Absturz"}}}, "⚠️ flatten_pdf fehlgeschlagen: Absturz"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Registering the same name again replaces the answer of the round before; the handler
        // captures its own copy of the answer.
        world.backend.registerServerFunction(u"flatten_pdf"_s, [answer = c.answer](FunctionContext&, const Row&) { return answer; });
        // Four cases expect the same line, so without clearing the log an earlier round could
        // satisfy a later one.
        world.log.clear();
        EXPECT_EQ(world.run(flattener.flatten(kPdf)), kPdf);
        EXPECT_TRUE(world.log.contains(QString::fromUtf8(c.logged))) << world.log.lines().join(u'\n').toStdString();
    }
    // Here the request itself fails and the function gives no answer; the result must still be the
    // original, not an exception.
    world.controls.failNext(1, BackendError(u"offline"_s), RequestMatch{RequestKind::ServerFunction, u"flatten_pdf"_s});
    EXPECT_EQ(world.run(flattener.flatten(kPdf)), kPdf);
    EXPECT_TRUE(world.log.contains(u"⚠️ flatten_pdf fehlgeschlagen: offline"_s));
}

TEST(PatientImages, WithoutAPracticeACreateFailsAndOtherFailuresGiveNothing)
{
    MediaWorld world;
    // The service holds the same office object, so clearing the id here takes effect on its next
    // call.
    world.office->id.reset();
    const QByteArray photo = encoded(noiseImage(40, 30), "jpeg");
    // A missing practice id throws, while a backend failure further down gives an empty result;
    // callers have to handle both. The throw comes before any upload.
    EXPECT_THROW(world.run(world.images.createImage(photo, world.patientId)), StateError);
    EXPECT_THROW(world.run(world.images.createDocument(kPdf, world.patientId)), StateError);
    EXPECT_TRUE(world.uploads().empty());

    world.office->id = world.officeA;
    // Each queued failure serves one request, so it is set again for the document. Flattening is a
    // server function request and can't use up a failure meant for storage.
    world.controls.failNext(1, BackendError(u"offline"_s), RequestMatch{RequestKind::Storage, u"images"_s});
    EXPECT_FALSE(world.run(world.images.createImage(photo, world.patientId)));
    world.controls.failNext(1, BackendError(u"offline"_s), RequestMatch{RequestKind::Storage, u"images"_s});
    EXPECT_FALSE(world.run(world.images.createDocument(kPdf, world.patientId)));
    EXPECT_TRUE(world.log.contains(u"❌ createDocument error: offline"_s));
    EXPECT_TRUE(world.local().empty());
}

TEST(PatientImages, ACompleteListingPrunesLocalItemsTheBackendNoLongerHas)
{
    struct Case {
        const char* name;
        int backendItems;
        bool pruned;
    };
    // The listing asks for at most 200 rows. With 150 the answer is complete, so a local item
    // missing from it is gone from the backend. With exactly 200 there may be more rows beyond the
    // limit, and pruning could drop items that still exist.
    const Case cases[] = {{"150 items", 150, true}, {"exactly 200 items", 200, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MediaWorld world;
        Row rows = Row::array();
        for (int i = 0; i < c.backendItems; ++i) {
            Row row{{"office_id", world.officeA}, {"patient_id", world.patientId},
                    {"image_path", "patients/1/x/" + std::to_string(i) + ".jpg"}};
            // Even items carry a stored address and odd ones none, so one listing covers both the
            // given address and the one made from the path.
            if (i % 2 == 0)
                row["image_url"] = "https://cdn.example.de/" + std::to_string(i) + ".jpg";
            rows.push_back(row);
        }
        world.seed(u"patient_images"_s, std::move(rows));
        PatientImage stale;
        stale.id = 999'999;
        stale.officeId = world.officeA;
        stale.patientId = world.patientId;
        stale.imagePath = u"patients/1/x/alt.jpg"_s;
        // Written straight through the dao, so only the mirror knows this item; it has the same
        // patient, which puts it within reach of pruning.
        world.run(world.dao->insertOrUpdate(stale));

        const std::vector<PatientImage> items = world.run(world.images.loadImagesForPatient(world.patientId));
        ASSERT_EQ(items.size(), std::size_t(c.backendItems));
        // The slash in "/1.jpg" keeps 11.jpg and 21.jpg from matching. Item 1 is odd and so was
        // seeded without an address.
        const auto withoutUrl = std::find_if(items.begin(), items.end(),
                                             [](const PatientImage& i) { return i.imagePath.endsWith(u"/1.jpg"_s); });
        ASSERT_NE(withoutUrl, items.end());
        EXPECT_EQ(withoutUrl->imageUrl, world.client->publicUrl(u"images"_s, withoutUrl->imagePath));
        const std::vector<PatientImage> local = world.local();
        const bool staleKept = std::any_of(local.begin(), local.end(), [](const PatientImage& i) { return i.id == 999'999; });
        EXPECT_EQ(staleKept, !c.pruned);
        // With 150 items the stale one is gone and 150 remain; with 200 it stays and makes 201.
        EXPECT_EQ(local.size(), std::size_t(c.backendItems) + (c.pruned ? 0 : 1));
        const std::vector<TableRequest> sent = world.requestsTo(u"patient_images"_s);
        ASSERT_FALSE(sent.empty());
        EXPECT_EQ(sent.back().limit, 200);
    }

    MediaWorld world;
    world.controls.failNext(1, BackendError(u"offline"_s), RequestMatch{RequestKind::Table, u"patient_images"_s});
    EXPECT_TRUE(world.run(world.images.loadImagesForPatient(world.patientId)).empty());
}

TEST(PatientImages, DeleteAndRenameWriteTheBackendFirstThenTheMirror)
{
    MediaWorld world;
    const std::optional<PatientImage> photo
        = world.run(world.images.createImage(encoded(noiseImage(40, 30), "png"), world.patientId));
    ASSERT_TRUE(photo);

    // The backend row must hold the title encrypted, while the mirror gives it back readable.
    EXPECT_TRUE(world.run(world.images.updateTitle(*photo, u"Knie links"_s)));
    EXPECT_TRUE(rowString(world.backendRow(*photo->id)["title"]).startsWith(u"enc1:"_s));
    EXPECT_EQ(world.local()[0].title, u"Knie links"_s);
    EXPECT_TRUE(world.run(world.images.updateTitle(*photo, QString())));
    EXPECT_TRUE(world.backendRow(*photo->id)["title"].is_null()) << "an empty title is stored as none";
    EXPECT_FALSE(world.local()[0].title.has_value());

    // The failure hits the table write of the delete. As the backend is written first, the mirror
    // must still have its row afterwards.
    world.controls.failNext(1, BackendError(u"offline"_s), RequestMatch{RequestKind::Table, u"patient_images"_s});
    EXPECT_FALSE(world.run(world.images.deleteImage(*photo)));
    EXPECT_EQ(world.local().size(), 1u) << "neither side changed";

    EXPECT_TRUE(world.run(world.images.deleteImage(*photo)));
    // Deleting marks the backend row and keeps it, so it can still be read here, while the mirror
    // loses its row and storage loses the object.
    EXPECT_EQ(world.backendRow(*photo->id)["deleted"], true);
    EXPECT_TRUE(world.local().empty());
    EXPECT_THROW(world.storedObject(photo->imagePath), BackendError) << "the object is removed";

    // An item without a path has no stored object to remove, so the delete must succeed without a
    // storage request. The log is cleared first because the delete above did send one. The row is
    // already marked deleted, and marking it again still counts as success.
    PatientImage withoutPath = *photo;
    withoutPath.imagePath.clear();
    world.controls.clearRequests();
    EXPECT_TRUE(world.run(world.images.deleteImage(withoutPath)));
    EXPECT_TRUE(std::none_of(world.controls.requests().begin(), world.controls.requests().end(),
                             [](const LoggedRequest& r) { return r.kind == RequestKind::Storage; }));
    // Without an id there is no backend row to address, so both calls answer false and don't
    // throw.
    PatientImage withoutId = *photo;
    withoutId.id.reset();
    EXPECT_FALSE(world.run(world.images.deleteImage(withoutId)));
    EXPECT_FALSE(world.run(world.images.updateTitle(withoutId, u"x"_s)));
}
