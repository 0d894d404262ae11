/*
 * Reads, writes and copies the media records of a patient through one encrypted table description,
 * and tells documents and videos by media type or file ending. Defaults in the table let rows with
 * missing columns still load; the clock passed to fromJson serves the creation time.
 */
#include "app/data/entities/patient_image.h"

#include "app/data/entities/clearable.h"
#include "app/data/entities/entity_tables.h"
#include "app/data/entities/table_spec.h"

template<>
const TableSpec<PatientImage>& tableOf<PatientImage>()
{
    // Only title, image_url and deleted carry a copiedFrom, matching the three fields of Changes,
    // so a copy takes the other columns from the original.
    static const TableSpec<PatientImage> description{QStringLiteral("patient_images"), {
        col(&PatientImage::id, "id", u"id", ReadAs::lenientInt),
        col(&PatientImage::officeId, "office_id", u"office_id", ReadAs::lenientInt.orNumber(0).alsoWhenUnparsable()),
        col(&PatientImage::patientId, "patient_id", u"patient_id", ReadAs::lenientInt.orNumber(0).alsoWhenUnparsable()),
        col(&PatientImage::createdAt, "created_at", u"created_at", ReadAs::lenientTimestamp.orNow().alsoWhenUnparsable(), WriteAs::utcTimestamp),
        col(&PatientImage::title, "title", u"title", ReadAs::anyText, copiedFrom<&PatientImage::Changes::title>),
        col(&PatientImage::note, "note", u"note", ReadAs::anyText),
        col(&PatientImage::imagePath, "image_path", u"image_path", ReadAs::anyText.orEmpty()),
        col(&PatientImage::imageUrl, "image_url", u"image_url", ReadAs::anyText,
            copiedFrom<&PatientImage::Changes::imageUrl>),
        col(&PatientImage::mediaType, "media_type", u"media_type", ReadAs::anyText.orText(u"image")),
        col(&PatientImage::deleted, "deleted", u"deleted", ReadAs::flagOr(false),
            copiedFrom<&PatientImage::Changes::deleted>),
    }, {.crypto = RowCrypto::Encrypted}};
    return description;
}

PatientImage PatientImage::fromJson(const Row& row, const Clock& clock)
{
    return tableOf<PatientImage>().fromJson(row, clock);
}

Row PatientImage::toJson() const
{
    return tableOf<PatientImage>().toJson(*this);
}

PatientImage PatientImage::copyWith(const Changes& c) const
{
    return tableOf<PatientImage>().copyWith(*this, c);
}

bool PatientImage::isDocument() const
{
    // The type must match exactly, but the path is compared in lower case: "Scan.PDF" stored under
    // the default type "image" counts as a document.
    return mediaType == u"document" || imagePath.toLower().endsWith(u".pdf");
}

// Independent of isDocument: type "video" with a path ending in ".pdf" answers yes to both, so the
// order in which a caller asks matters.
bool PatientImage::isVideo() const
{
    if (mediaType == u"video")
        return true;
    const QString path = imagePath.toLower();
    return path.endsWith(u".mp4") || path.endsWith(u".mov") || path.endsWith(u".webm") || path.endsWith(u".avi");
}
