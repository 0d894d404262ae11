/*
 * Stores a patient's photos, videos and documents as objects in a bucket, with a backend row and a
 * local copy for each. New items share one path: optional flattening, upload, row insert, local
 * write. Screens observe the local copies, so changes reach them through the writes made here
 * after the backend has accepted them. Row fields pass through the entity encryption before an
 * insert or a title change. Most backend failures come back as none, false or an empty list
 * instead of an exception.
 */
#include "app/data/services/media/patient_image_service.h"

#include <set>
#include <utility>

#include <QUuid>

#include "app/data/crypto/entity_json_crypto.h"
#include "app/data/crypto/storage_crypto.h"
#include "app/data/database/daos/patient_image_dao.h"
#include "app/data/documents/pdf_flatten_service.h"
#include "app/data/entities/row_rules.h"
#include "app/data/services/office/office_id_source.h"
#include "app/utils/image_bytes.h"
#include "platform/backend/backend_client.h"
#include "platform/errors/error_hook.h"
#include "platform/log/dev_log.h"

using namespace Qt::StringLiterals;

const QString PatientImageService::kBucket = u"images"_s;

namespace {

const QString kTable = u"patient_images"_s;

UploadOptions uploadOptions(const QString& contentType)
{
    UploadOptions options;
    options.contentType = contentType;
    options.cacheControl = u"3600"_s;
    // An upload to a path that is already taken is refused instead of replacing the object there.
    options.upsert = false;
    return options;
}

} // namespace

QByteArray PatientImageService::compressImage(const QByteArray& bytes)
{
    return compressAvatarImage(bytes, kMaxPhotoSide);
}

// Office 7 and patient 42 give "patients/7/42", without a slash at the end.
QString PatientImageService::basePath(qint64 officeId, qint64 patientId)
{
    return u"patients/"_s + QString::number(officeId) + u'/' + QString::number(patientId);
}

// Compares exactly, so the extension must already be lower case and without its dot, as
// createVideo prepares it. Anything but "mov" is labelled as MP4.
QString PatientImageService::videoContentType(const QString& extension)
{
    return extension == u"mov" ? u"video/quicktime"_s : u"video/mp4"_s;
}

PatientImageServiceImpl::PatientImageServiceImpl(std::shared_ptr<BackendClient> client,
                                                 std::shared_ptr<PatientImageDao> dao,
                                                 std::shared_ptr<OfficeIdSource> office,
                                                 std::shared_ptr<PdfFlattenService> flattener, const Clock& clock)
    : client_(std::move(client)), dao_(std::move(dao)), office_(std::move(office)), flattener_(std::move(flattener)),
      clock_(clock)
{
}

Stream<std::vector<PatientImage>> PatientImageServiceImpl::observeImagesForPatient(qint64 patientId)
{
    // Nothing is fetched here: the stream shows what the local table holds, which
    // loadImagesForPatient brings up to date.
    return dao_->observeByPatientId(patientId);
}

// Tries the insert with the media type first and, if that throws, once more without it. An
// exception from the last insert goes on to the caller.
QCoro::Task<Row> PatientImageServiceImpl::insertRow(Row encrypted, std::optional<QString> mediaType)
{
    if (mediaType) {
        // A copy, because the row without the type is still needed for the second try.
        Row typed = encrypted;
        typed["media_type"] = mediaType->toStdString();
        try {
            co_return co_await client_->from(kTable).insert(std::move(typed)).single();
        } catch (...) {
            // A backend without the column (or any other refusal): the row once more without it.
        }
    }
    co_return co_await client_->from(kTable).insert(std::move(encrypted)).single();
}

QCoro::Task<PatientImage> PatientImageServiceImpl::store(qint64 officeId, qint64 patientId, NewItem item)
{
    // The random UUID gives each upload its own name, so two files for the same patient do not
    // meet on one path.
    const QString path = basePath(officeId, patientId) + u'/' + QUuid::createUuid().toString(QUuid::WithoutBraces)
                         + u'.' + item.extension;
    // The upload comes before the insert, so a row is written only once its object is stored. If
    // it throws, neither table is touched.
    co_await client_->upload(kBucket, path, bytesForUpload(kBucket, path, item.bytes), uploadOptions(item.contentType));
    const QString url = client_->publicUrl(kBucket, path);
    Row row = Row::object();
    row["office_id"] = officeId;
    row["patient_id"] = patientId;
    row["title"] = wr::asIs(item.details.title);
    row["note"] = wr::asIs(item.details.note);
    row["image_path"] = path.toStdString();
    row["image_url"] = url.toStdString();
    // The media type travels beside the row and is added after the encryption, so it is stored as
    // plain text.
    const Row inserted = co_await insertRow(encryptEntityJson(kTable, std::move(row)), std::move(item.mediaType));
    // Built from the backend's answer and not from the row sent, so the local copy carries what
    // the backend filled in, such as the id.
    const PatientImage stored = PatientImage::fromJson(inserted, clock_);
    co_await dao_->insertOrUpdate(stored);
    co_return stored;
}

QCoro::Task<std::optional<PatientImage>> PatientImageServiceImpl::create(qint64 patientId, NewItem item,
                                                                        std::optional<QString> loggedAs)
{
    // Outside the try: a failure to find the office reaches the caller as an exception, while
    // later failures become none.
    const qint64 officeId = co_await office_->getOfficeId();
    try {
        if (item.flatten)
            item.bytes = co_await flattener_->flatten(std::move(item.bytes));
        co_return co_await store(officeId, patientId, std::move(item));
    } catch (...) {
        // Photos pass no name here, so their failures are not logged; videos and documents are
        // logged under theirs.
        if (loggedAs)
            devLog(u"❌ "_s + *loggedAs + u" error: "_s + describeError(std::current_exception()));
        co_return std::nullopt;
    }
}

QCoro::Task<std::optional<PatientImage>> PatientImageServiceImpl::createImage(QByteArray bytes, qint64 patientId)
{
    // Bytes no codec here reads (HEIC, a broken file) are refused: stored as ".jpg" they would show nothing.
    std::optional<QByteArray> jpeg = shrinkToJpeg(bytes, kMaxPhotoSide);
    if (!jpeg)
        co_return std::nullopt;
    // Named before the await: g++ 12 destroys an aggregate temporary of a co_await twice.
    NewItem item{u"jpg"_s, std::move(*jpeg), u"image/jpeg"_s, std::nullopt, {}};
    co_return co_await create(patientId, std::move(item), std::nullopt);
}

QCoro::Task<std::optional<PatientImage>> PatientImageServiceImpl::createVideo(QByteArray bytes, qint64 patientId,
                                                                              QString extension)
{
    // ".MOV" becomes "mov", which both the object's name and the content type rely on.
    const QString normalised = extension.toLower().remove(u'.');
    return create(patientId, NewItem{normalised, std::move(bytes), videoContentType(normalised), u"video"_s, {}},
                  u"createVideo"_s);
}

QCoro::Task<std::optional<PatientImage>> PatientImageServiceImpl::createDocument(QByteArray bytes, qint64 patientId,
                                                                                 DocumentDetails details)
{
    // The closing true asks for flattening, which create does before the upload; photos and videos
    // leave it off.
    return create(patientId,
                  NewItem{u"pdf"_s, std::move(bytes), u"application/pdf"_s, u"document"_s, std::move(details), true},
                  u"createDocument"_s);
}

// Fetches the newest rows that are not deleted, copies them to the local table and then drops
// local items the backend no longer lists.
QCoro::Task<std::vector<PatientImage>> PatientImageServiceImpl::loadImagesForPatient(qint64 patientId)
{
    try {
        const std::vector<Row> rows = co_await client_->from(kTable)
                                          .select()
                                          .eq(u"patient_id"_s, Row(patientId))
                                          .eq(u"deleted"_s, Row(false))
                                          .order(u"created_at"_s, false)
                                          .limit(kPageSize)
                                          .list();
        std::vector<PatientImage> items;
        items.reserve(rows.size());
        for (const Row& row : rows) {
            PatientImage item = PatientImage::fromJson(row, clock_);
            // Rows without a stored address get the public one derived from their path, so the
            // local copy has it too.
            if (!item.imageUrl)
                item = item.copyWith({.imageUrl = client_->publicUrl(kBucket, item.imagePath)});
            items.push_back(std::move(item));
        }
        if (!items.empty())
            co_await dao_->insertAll(items);
        // Only a complete listing tells which local items the backend no longer has.
        if (items.size() < std::size_t(kPageSize)) {
            // A full page may have been cut off, and items beyond it would look deleted. An empty
            // listing is complete, so it clears all the patient's local items that have an id.
            std::set<qint64> listed;
            for (const PatientImage& item : items) {
                if (item.id)
                    listed.insert(*item.id);
            }
            const std::vector<PatientImage> local = co_await dao_->getByPatientId(patientId);
            std::vector<qint64> stale;
            for (const PatientImage& item : local) {
                // An item without an id cannot be compared with the listing and stays.
                if (item.id && !listed.contains(*item.id))
                    stale.push_back(*item.id);
            }
            if (!stale.empty())
                co_await dao_->deleteByIds(std::move(stale));
        }
        co_return items;
    } catch (...) {
        // Callers cannot tell this from a patient without images. It also follows a failed local
        // write, even when the backend had answered.
        co_return std::vector<PatientImage>();
    }
}

// Marks the row as deleted in the backend, then locally, and removes the object last. If either
// mark fails the answer is false and the object stays, so a row that is still shown keeps its
// picture.
QCoro::Task<bool> PatientImageServiceImpl::deleteImage(PatientImage image)
{
    if (!image.id)
        co_return false;
    try {
        Row deleted = Row::object();
        deleted["deleted"] = true;
        co_await client_->from(kTable).update(std::move(deleted)).eq(u"id"_s, Row(*image.id)).execute();
        // Named before the await: g++ 12 destroys an aggregate temporary of a co_await twice.
        const PatientImage deletedImage = image.copyWith({.deleted = true});
        co_await dao_->insertOrUpdate(deletedImage);
    } catch (...) {
        co_return false;
    }
    // Without a path there is no object to remove, and the deletion still counts as done.
    if (!image.imagePath.isEmpty()) {
        try {
            const QStringList paths{image.imagePath};
            co_await client_->remove(kBucket, paths);
        } catch (...) {
            // The row is gone for the user; an object left behind costs only storage.
        }
    }
    co_return true;
}

QCoro::Task<bool> PatientImageServiceImpl::updateTitle(PatientImage image, QString title)
{
    if (!image.id)
        co_return false;
    // An empty title is stored as none, in the backend and in the local copy alike.
    const std::optional<QString> stored = title.isEmpty() ? std::nullopt : std::optional<QString>(title);
    try {
        Row changed = Row::object();
        // An explicit null is sent to clear the title; leaving the key out would keep the old one.
        // Only this column is in the update.
        changed["title"] = stored ? Row(stored->toStdString()) : Row(nullptr);
        co_await client_->from(kTable)
            .update(encryptEntityJson(kTable, std::move(changed)))
            .eq(u"id"_s, Row(*image.id))
            .execute();
        // The local copy takes the readable title, not the encrypted fields sent to the backend,
        // and is written only after the backend update succeeded.
        PatientImage retitled = image;
        retitled.title = stored;
        co_await dao_->insertOrUpdate(retitled);
    } catch (...) {
        co_return false;
    }
    co_return true;
}
