/*
 * Lets the user pick a picture and stores it under the practice's folder in a public bucket,
 * returning its URL. An upload first resolves the practice, then trims, shrinks if needed and
 * checks the bytes, and only then sends them. Bytes and extension are replaced together along the
 * way, because the object's name and content type both come from the extension.
 */
#include "app/data/services/office/office_image_uploader.h"

#include <utility>

#include <QUuid>

#include "app/data/services/office/image_picker.h"
#include "app/data/services/office/office_id_source.h"
#include "app/utils/image_bytes.h"
#include "platform/backend/backend_client.h"
#include "platform/errors/error_hook.h"
#include "platform/log/dev_log.h"

using namespace Qt::StringLiterals;

const QString OfficeImageUploader::kBucket = u"branding"_s;

OfficeImageUploader::OfficeImageUploader(std::shared_ptr<BackendClient> client, std::shared_ptr<OfficeIdSource> office,
                                         std::shared_ptr<ImagePicker> picker)
    : client_(std::move(client)), office_(std::move(office)), picker_(std::move(picker))
{
}

// Lower-cased first, so "JPG" and "jpg" give the same type.
QString OfficeImageUploader::mimeForExtension(const QString& extension)
{
    const QString lower = extension.toLower();
    if (lower == u"jpg" || lower == u"jpeg")
        return u"image/jpeg"_s;
    if (lower == u"png")
        return u"image/png"_s;
    if (lower == u"webp")
        return u"image/webp"_s;
    if (lower == u"gif")
        return u"image/gif"_s;
    if (lower == u"heic")
        return u"image/heic"_s;
    return u"image/png"_s;
}

QCoro::Task<std::optional<PickedImage>> OfficeImageUploader::pickImage()
{
    const std::optional<PickedImageFile> file = co_await picker_->pickImageFile();
    if (!file)
        co_return std::nullopt;
    if (!file->bytes)
        devLog(u"❌ Bildauswahl: keine Bytes (Plattform nicht unterstuetzt?)"_s);
    // The extension as the dialog reports it: after the name's last dot, case unchanged.
    const qsizetype dot = file->name.lastIndexOf(u'.');
    // "photo.JPG" gives "JPG"; a name without a dot gives no extension, one ending in a dot an
    // empty one. Unreadable bytes become an empty array, so the caller can tell this from a
    // cancelled dialog.
    co_return PickedImage{file->bytes.value_or(QByteArray()),
                          dot < 0 ? std::nullopt : std::optional<QString>(file->name.mid(dot + 1))};
}

// The arguments are taken by value so that the coroutine owns them across its suspensions and can
// overwrite them.
QCoro::Task<std::optional<QString>> OfficeImageUploader::upload(QByteArray bytes, QString extension)
{
    try {
        // Asked for before any image work: without a practice this throws, and the handler below
        // turns that into an empty result.
        const qint64 officeId = co_await office_->getOfficeId();
        if (auto trimmed = trimAvatarBorder(bytes)) {
            bytes = std::move(trimmed->first);
            extension = std::move(trimmed->second);
        }
        // Exactly 524288 bytes still pass unshrunk. If shrinking yields nothing, the bytes stay as
        // they are: a large but drawable picture is uploaded in full, an undrawable one stops at
        // the next check.
        if (!isFlutterDecodableImage(bytes) || bytes.size() > kShrinkAboveBytes) {
            if (std::optional<QByteArray> shrunk = shrinkToJpeg(bytes, kMaxSide)) {
                bytes = std::move(*shrunk);
                extension = u"jpg"_s;
            }
        }
        if (!isFlutterDecodableImage(bytes)) {
            devLog(u"❌ Bildformat wird nicht unterstuetzt — kein Upload."_s);
            co_return std::nullopt;
        }
        // A fresh UUID per upload gives each picture its own URL, so a cached older picture cannot
        // appear in its place. Without WithoutBraces the name would contain curly braces.
        const QString path
            = QString::number(officeId) + u'/' + QUuid::createUuid().toString(QUuid::WithoutBraces) + u'.' + extension;
        UploadOptions options;
        options.contentType = mimeForExtension(extension);
        options.cacheControl = u"604800"_s;
        options.upsert = true;
        co_await client_->upload(kBucket, path, bytes, options);
        co_return client_->publicUrl(kBucket, path);
    } catch (...) {
        devLog(u"Bild konnte nicht hochgeladen werden: "_s + describeError(std::current_exception()));
        co_return std::nullopt;
    }
}
