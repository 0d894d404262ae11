// The record's photos, videos and documents against the embedded backend and the encrypted local mirror:
// what the gallery upload makes of a file by its extension, the one-at-a-time upload flag, the failure
// toasts, renaming and deleting, and the patient's picture.
#include <chrono>

#include <gtest/gtest.h>

#include "app/data/crypto/file_crypto.h"
#include "app/data/crypto/storage_crypto.h"
#include "tests/app/patients/record/patient_record_media_world.h"

using namespace patient_record_test;
using namespace std::chrono_literals;
using patient_detail::MediaKind;

namespace {

// Short text with a PDF header and end marker, which is enough for the document upload to take it.
const QByteArray kPdf("%PDF-1.7\n1 0 obj << /Type /Catalog >> endobj\n%%EOF\n");

// A picture that really decodes. Image uploads are refused when no codec can read the bytes, so
// filler bytes like those used for the videos would not do here.
QByteArray jpeg()
{
    return media_test::encoded(media_test::noiseImage(80, 60), "JPEG");
}

// Fetches the object as it lies in the bucket, without decrypting it. That lets a caller test the
// encryption itself, or turn the bytes into plain content with bytesFromStorage.
QByteArray storedBytes(MediaRecordWorld& world, const PatientImage& item)
{
    return world.await(world.client->download(PatientImageService::kBucket, item.imagePath));
}

} // namespace

TEST(PatientRecordMedia, GalleryFilesGoUpByTheirExtension)
{
    // The extension decides the kind whatever its case. Only the document takes a title from its
    // file name, "Befund.PDF" becoming "Befund". Documents and photos are stored encrypted, the
    // video is not, and ".jpeg" ends up as ".jpg" in the path.
    const struct {
        const char* name;
        QString file;
        QByteArray bytes;
        MediaKind kind;
        std::optional<QString> title;
        QString pathEnd;
        bool encrypted;
        QString toast;
    } cases[] = {
        {"upper-case PDF", u"Befund.PDF"_s, kPdf, MediaKind::document, u"Befund"_s, u".pdf"_s, true, u"info: Dokument hochgeladen."_s},
        {"upper-case MOV", u"clip.MOV"_s, QByteArray(2000, 'v'), MediaKind::video, std::nullopt, u".mov"_s, false, u"info: Video hochgeladen."_s},
        {"photo", u"Knie.jpeg"_s, jpeg(), MediaKind::image, std::nullopt, u".jpg"_s, true, u"info: Bild hochgeladen."_s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MediaRecordWorld world;
        PatientDetailViewModel& model = world.openMiaWithMedia();
        // The fake picker hands out this file at the next request, so it must be set before the
        // upload starts.
        world.files->next = PickedImageFile{c.file, c.bytes};
        world.await(model.uploadPatientMediaFromGallery());
        // The picker is opened exactly once, and with the view model's own list of extensions as
        // its filter.
        ASSERT_EQ(world.files->asked.size(), 1u);
        EXPECT_EQ(world.files->asked[0], PatientDetailViewModel::mediaExtensions());
        EXPECT_EQ(world.shownToasts(), QStringList{c.toast});
        // The list must hold an item before front() may be called on it.
        ASSERT_EQ(model.patientImages().size(), 1u);
        const PatientImage item = model.patientImages().front();
        EXPECT_EQ(patient_detail::mediaKindOf(item), c.kind);
        EXPECT_EQ(item.title, c.title);
        EXPECT_TRUE(item.imagePath.endsWith(c.pathEnd)) << item.imagePath.toStdString();
        EXPECT_EQ(FileCrypto::isEncrypted(storedBytes(world, item)), c.encrypted);
        EXPECT_FALSE(model.isUploadingMedia());
    }
}

TEST(PatientRecordMedia, PicturesNoCodecHereReadsAreRefusedBeforeAnyUpload)
{
    const QImage noise = media_test::noiseImage(64, 48);
    // The readable flag follows the contents, not the name: plain text called "Knie.jpg" is
    // refused just as the HEIC bytes are.
    const struct {
        const char* name;
        QString file;
        QByteArray bytes;
        bool readable;
    } pictures[] = {
        {"png", u"Knie.png"_s, media_test::encoded(noise, "PNG"), true},
        {"jpg", u"Knie.jpg"_s, media_test::encoded(noise, "JPEG"), true},
        {"webp", u"Knie.webp"_s, media_test::encoded(noise, "WEBP"), true},
        {"text under a picture's name", u"Knie.jpg"_s, QByteArray("keine Bilddaten, nur Text"), false},
        {"HEIC (no decoder here)", u"IMG_0042.HEIC"_s, media_test::heicBytes(), false},
    };
    // Only the gallery passes a file name. The other two routes hand over bare bytes, so the
    // refusal there can rest on nothing but the contents.
    enum class Route { gallery, captured, avatar };
    const struct {
        const char* name;
        Route route;
        QString stored;
    } routes[] = {
        {"gallery", Route::gallery, u"info: Bild hochgeladen."_s},
        {"camera", Route::captured, u"info: Bild hochgeladen."_s},
        {"avatar", Route::avatar, u"info: Profilbild aktualisiert."_s},
    };
    const QString refused = u"error: Dieses Bildformat kann hier nicht gelesen werden. Bitte als JPG oder PNG speichern."_s;
    // Every picture goes through every route, five times three worlds, because each route has to
    // refuse on its own.
    for (const auto& picture : pictures) {
        for (const auto& route : routes) {
            SCOPED_TRACE(std::string(picture.name) + " via " + route.name);
            MediaRecordWorld world;
            PatientDetailViewModel& model = world.openMiaWithMedia();
            // Opening the record sends requests of its own. They are dropped so that the uploads
            // counted below belong to this picture.
            world.controls.clearRequests();
            // Copied before the upload, so that a refused avatar can be compared with the address
            // the patient had before.
            const std::optional<QString> avatarBefore = model.state().patient->patient.imageUrl;
            switch (route.route) {
            case Route::gallery:
                world.files->next = PickedImageFile{picture.file, picture.bytes};
                world.await(model.uploadPatientMediaFromGallery());
                break;
            case Route::captured: world.await(model.uploadPatientImageFromBytes(picture.bytes)); break;
            case Route::avatar: world.await(model.uploadAvatarFromBytes(picture.bytes)); break;
            }
            EXPECT_EQ(world.shownToasts(), QStringList{picture.readable ? route.stored : refused});
            // The count shows when the refusal comes: an unreadable picture must not reach the
            // storage at all, not even to be removed again.
            EXPECT_EQ(media_test::storageUploadRequests(world.controls).size(), picture.readable ? 1u : 0u);
            EXPECT_FALSE(model.isUploadingMedia());
            if (!picture.readable) {
                EXPECT_TRUE(world.storedMedia().empty());
                // A refused avatar must not leave its bytes behind as the pending picture either.
                EXPECT_FALSE(model.pendingAvatarBytes().has_value());
                EXPECT_EQ(model.state().patient->patient.imageUrl, avatarBefore);
            } else if (route.route != Route::avatar) {
                ASSERT_EQ(model.patientImages().size(), 1u);
                // The stored bytes are encrypted, so they are first turned back into the plain
                // picture.
                const QByteArray stored = bytesFromStorage(storedBytes(world, model.patientImages().front()));
                // FF D8 opens a JPEG file. The PNG and WEBP inputs must show it too, so they were
                // converted on the way, and the next check shows that the size of 64 by 48 was
                // kept.
                EXPECT_TRUE(stored.startsWith("\xFF\xD8")) << "stored as JPEG";
                EXPECT_EQ(media_test::imageSize(stored), QSize(64, 48));
            }
        }
    }
}

TEST(PatientRecordMedia, NothingPickedOrNoBytesOrNoPatient)
{
    MediaRecordWorld world;
    PatientDetailViewModel& model = world.openMiaWithMedia();
    // No file means that the user closed the picker. That is not an error, so no toast may appear.
    world.files->next = std::nullopt;
    world.await(model.uploadPatientMediaFromGallery());
    EXPECT_TRUE(world.shownToasts().isEmpty());

    // Here a file was chosen but its bytes are missing, which does need a message.
    world.files->next = PickedImageFile{u"leer.jpg"_s, std::nullopt};
    world.await(model.uploadPatientMediaFromGallery());
    EXPECT_EQ(world.shownToasts(), QStringList{u"error: Datei konnte nicht gelesen werden."_s});
    EXPECT_TRUE(world.storedMedia().empty());

    // A record not saved yet has nowhere to put files: the picker does not even open.
    PatientDetailViewModel& fresh = world.open({});
    // The two earlier picks are still listed, so the list is emptied to make a new request
    // visible. open() has destroyed the first view model by now, and the reference model must not
    // be used any more.
    world.files->asked.clear();
    world.await(fresh.uploadPatientMediaFromGallery());
    EXPECT_TRUE(world.files->asked.empty());
}

TEST(PatientRecordMedia, ASecondUploadWhileOneRunsDoesNothing)
{
    MediaRecordWorld world;
    PatientDetailViewModel& model = world.openMiaWithMedia();
    // Answers come later, so that the first upload is still under way when the second starts.
    world.controls.setAnswerDelay(10ms);
    // A QCoro task runs at once up to its first suspension, so the upload is already waiting for
    // the delayed answer when this call returns and the flag can be checked right away.
    QCoro::Task<void> first = model.uploadPatientImageFromBytes(jpeg());
    ASSERT_TRUE(model.isUploadingMedia());
    // The second upload is a video, so the one stored item shows which of the two went through.
    QCoro::Task<void> second = model.uploadPatientVideoFromBytes(QByteArray(500, 'v'), u"mp4"_s);
    world.await(std::move(second));
    world.await(std::move(first));
    const std::vector<PatientImage> stored = world.storedMedia();
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_FALSE(stored.front().isVideo());
    EXPECT_FALSE(model.isUploadingMedia());
}

TEST(PatientRecordMedia, FailingCallsToastAndClearTheFlag)
{
    const struct {
        const char* name;
        std::function<QCoro::Task<void>(PatientDetailViewModel&)> act;
        QString toast;
    } cases[] = {
        {"photo", [](PatientDetailViewModel& m) { return m.uploadPatientImageFromBytes(jpeg()); },
         u"error: Bild konnte nicht hochgeladen werden."_s},
        {"video", [](PatientDetailViewModel& m) { return m.uploadPatientVideoFromBytes(QByteArray(100, 'v'), u"mp4"_s); },
         u"error: Video konnte nicht hochgeladen werden."_s},
        {"avatar", [](PatientDetailViewModel& m) { return m.uploadAvatarFromBytes(jpeg()); },
         u"error: Profilbild konnte nicht hochgeladen werden."_s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MediaRecordWorld world;
        PatientDetailViewModel& model = world.openMiaWithMedia();
        // The failures are set up after the record is open, so that opening it does not use them
        // up. No request is named, so they hit whichever ones the upload sends next.
        world.controls.failNext(5, BackendError{u"Speicher voll"_s});
        world.await(c.act(model));
        EXPECT_EQ(world.shownToasts(), QStringList{c.toast});
        // A flag left set after a failure would block later uploads, because an upload that finds
        // it set does nothing.
        EXPECT_FALSE(model.isUploadingMedia());
        EXPECT_TRUE(world.storedMedia().empty());
    }
}

TEST(PatientRecordMedia, RenameToBlanksStoresNoTitleAndDeleteSaysWhatWent)
{
    MediaRecordWorld world;
    PatientDetailViewModel& model = world.openMiaWithMedia();
    world.await(model.uploadPatientVideoFromBytes(QByteArray(800, 'v'), u"mp4"_s));
    ASSERT_EQ(model.patientImages().size(), 1u);
    // The item is taken from the list anew for each call, so the rename to blanks starts from the
    // one that already carries "Gangbild".
    world.await(model.updatePatientImageTitle(model.patientImages().front(), u"Gangbild"_s));
    EXPECT_EQ(model.patientImages().front().title, u"Gangbild"_s);
    world.await(model.updatePatientImageTitle(model.patientImages().front(), u"   "_s));
    // Accepts a missing title as well as an empty one. What counts is that the blanks are gone and
    // the list falls back to "Ohne Titel".
    EXPECT_TRUE(model.patientImages().front().title.value_or(QString()).isEmpty());
    EXPECT_EQ(patient_detail::mediaListTitle(model.patientImages().front()), u"Ohne Titel"_s);

    // Drops the toast of the upload, so that the list compared below holds the deletion's message
    // alone. That message names the kind of the deleted item.
    world.clearToasts();
    world.await(model.deletePatientImage(model.patientImages().front()));
    EXPECT_EQ(world.shownToasts(), QStringList{u"info: Video gelöscht."_s});
    EXPECT_TRUE(model.patientImages().empty());
}

TEST(PatientRecordMedia, AvatarBytesShowAtOnceAndGoWithTheRemoval)
{
    MediaRecordWorld world;
    PatientDetailViewModel& model = world.openMiaWithMedia();
    // Kept in a variable because the pending bytes must equal exactly what was handed in, not the
    // form in which the picture is stored.
    const QByteArray picture = jpeg();
    world.await(model.uploadAvatarFromBytes(picture));
    EXPECT_EQ(model.pendingAvatarBytes(), picture);
    EXPECT_FALSE(model.state().patient->patient.imageUrl.value_or(QString()).isEmpty());
    EXPECT_EQ(world.shownToasts(), QStringList{u"info: Profilbild aktualisiert."_s});

    world.clearToasts();
    // Removal has to clear both the pending bytes and the stored address. If either stayed, the
    // record would still have a picture to show.
    world.await(model.removeAvatar());
    EXPECT_FALSE(model.pendingAvatarBytes().has_value());
    EXPECT_TRUE(model.state().patient->patient.imageUrl.value_or(QString()).isEmpty());
    EXPECT_EQ(world.shownToasts(), QStringList{u"info: Profilbild gelöscht."_s});
}
