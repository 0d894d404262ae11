/*
 * Checks how a patient image tells documents and videos apart, which values it takes from a sparse
 * row, and what copyWith does with fields it is not given. The first and last tests fill the
 * struct directly. The defaults test goes through fromJson, so it sets a master key and passes a
 * fixed clock.
 */
#include <gtest/gtest.h>

#include "app/data/entities/patient_image.h"
#include "platform/time/clock.h"
#include "tests/app/crypto/key_config_guard.h"
#include "tests/support/qt_printers.h"

using namespace Qt::StringLiterals;

namespace {

using lumrik::test::KeyConfigGuard;
using lumrik::test::kTestMasterKey;

} // namespace

TEST(PatientImageEntity, DocumentAndVideoByMediaTypeOrExtension)
{
    struct Case {
        const char* name;
        QString mediaType;
        QString path;
        bool document;
        bool video;
    };
    // The media type counts only in its exact spelling, the extension in any case but only at the
    // end of the path: "VIDEO" with a.jpg is neither kind, "scan.PDF" is a document. The two
    // answers are independent, so type "video" with clip.pdf is both.
    const Case cases[] = {
        {"photo", u"image"_s, u"12/4711/a.jpg"_s, false, false},
        {"pdf under image type", u"image"_s, u"scan.PDF"_s, true, false},
        {"video type with pdf path", u"video"_s, u"clip.pdf"_s, true, true},
        {"document type", u"document"_s, u"brief.docx"_s, true, false},
        {"MOV", u"image"_s, u"gang.MOV"_s, false, true},
        {"mp4", u"image"_s, u"gang.mp4"_s, false, true},
        {"webm", u"image"_s, u"gang.webm"_s, false, true},
        {"avi", u"image"_s, u"gang.Avi"_s, false, true},
        {"mkv", u"image"_s, u"gang.mkv"_s, false, false},
        {"type in capitals", u"VIDEO"_s, u"a.jpg"_s, false, false},
        {"pdf in the middle", u"image"_s, u"a.pdf.jpg"_s, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PatientImage image;
        image.mediaType = c.mediaType;
        image.imagePath = c.path;
        EXPECT_EQ(image.isDocument(), c.document);
        EXPECT_EQ(image.isVideo(), c.video);
    }
}

TEST(PatientImageEntity, DefaultsOfAPhotoRow)
{
    const KeyConfigGuard config(kTestMasterKey);
    const FakeClock clock(DateTime::utc(2025, 6, 1, 12).microsecondsSinceEpoch());
    // A patient_id that is no number becomes 0 instead of an error, and an empty created_at takes
    // the clock's time.
    const PatientImage image =
        PatientImage::fromJson(Row{{"patient_id", "x"}, {"image_path", "a.jpg"}, {"created_at", ""}}, clock);
    EXPECT_EQ(image.officeId, 0);
    EXPECT_EQ(image.patientId, 0);
    EXPECT_EQ(image.mediaType, u"image"_s);
    EXPECT_EQ(image.createdAt, DateTime::now(clock));
    EXPECT_EQ(image.title, std::nullopt);
}

TEST(PatientImageEntity, CopyWithKeepsOnNull)
{
    PatientImage image;
    image.title = u"Haltung"_s;
    image.imageUrl = u"https://a"_s;
    const PatientImage changed = image.copyWith({.deleted = true, .imageUrl = u"https://b"_s});
    EXPECT_TRUE(changed.deleted);
    EXPECT_EQ(changed.imageUrl, u"https://b"_s);
    EXPECT_EQ(changed.title, u"Haltung"_s);
    // Null means "not given" here, so copyWith cannot remove a title.
    EXPECT_EQ(changed.copyWith({.title = std::nullopt}).title, u"Haltung"_s);
    EXPECT_FALSE(image.deleted);
}
