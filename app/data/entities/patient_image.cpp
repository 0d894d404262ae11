#include "app/data/entities/patient_image.h"

#include "app/data/crypto/entity_json_crypto.h"
#include "app/data/entities/clearable.h"
#include "app/data/entities/row_rules.h"

namespace {

const QString kTable = QStringLiteral("patient_images");

} // namespace

PatientImage PatientImage::fromJson(const Row& encryptedRow, const Clock& clock)
{
    const Row row = decryptEntityJson(kTable, encryptedRow);
    PatientImage i;
    i.id = rd::lenientInt(row, "id").get();
    i.officeId = rd::lenientInt(row, "office_id").orDefaultAlsoWhenUnparsable(0);
    i.patientId = rd::lenientInt(row, "patient_id").orDefaultAlsoWhenUnparsable(0);
    i.createdAt = rd::lenientTimestamp(row, "created_at").orDefaultAlsoWhenUnparsable(DateTime::now(clock));
    i.title = rd::anyText(row, "title").get();
    i.note = rd::anyText(row, "note").get();
    i.imagePath = rd::anyText(row, "image_path").orDefault(QString());
    i.imageUrl = rd::anyText(row, "image_url").get();
    i.mediaType = rd::anyText(row, "media_type").orDefault(QStringLiteral("image"));
    i.deleted = rd::flagWithDefault(row, "deleted", false);
    return i;
}

Row PatientImage::toJson() const
{
    Row row = Row::object();
    row["id"] = wr::asIs(id);
    row["office_id"] = wr::asIs(officeId);
    row["patient_id"] = wr::asIs(patientId);
    row["created_at"] = wr::utcTimestamp(createdAt);
    row["title"] = wr::asIs(title);
    row["note"] = wr::asIs(note);
    row["image_path"] = wr::asIs(imagePath);
    row["image_url"] = wr::asIs(imageUrl);
    row["media_type"] = wr::asIs(mediaType);
    row["deleted"] = wr::asIs(deleted);
    return encryptEntityJson(kTable, std::move(row));
}

PatientImage PatientImage::copyWith(const Changes& c) const
{
    PatientImage i = *this;
    i.deleted = keepOnNull(deleted, c.deleted);
    i.imageUrl = keepOnNull(imageUrl, c.imageUrl);
    i.title = keepOnNull(title, c.title);
    return i;
}

bool PatientImage::isDocument() const
{
    return mediaType == u"document" || imagePath.toLower().endsWith(u".pdf");
}

bool PatientImage::isVideo() const
{
    if (mediaType == u"video")
        return true;
    const QString path = imagePath.toLower();
    return path.endsWith(u".mp4") || path.endsWith(u".mov") || path.endsWith(u".webm") || path.endsWith(u".avi");
}
