// The record's photos, videos and documents, and the patient's picture.
//
// Decided: one upload flag serves every media upload, so a second start while one runs does nothing; the
// flag is a guard object, so it is cleared on every way out, exceptions included.

#include <exception>
#include <utility>

#include "app/data/services/media/patient_image_service.h"
#include "app/data/services/office/image_picker.h"
#include "app/data/services/office/file_picker.h"
#include "app/data/services/patients/patient_service.h"
#include "app/ui/office/screens/patients/detail/patient_detail_view_model.h"
#include "app/utils/image_bytes.h"
#include "platform/errors/error_hook.h"
#include "platform/log/dev_log.h"

using namespace Qt::StringLiterals;

namespace {

// Shown by both uploadPatientImageBytes and uploadAvatar when hasReadableImageHeader rejects the
// bytes, so the picture and the avatar path tell the user the same thing.
const QString kUnreadableImageFormat = u"Dieses Bildformat kann hier nicht gelesen werden. Bitte als JPG oder PNG speichern."_s;

// Sets a flag for its lifetime and notifies on both ends, unless the view model is gone.
class MediaFlag {
public:
    // The flag is taken by reference and must be a member of the view model that the token
    // watches. The callback may capture `this`, because it is called only here and, in the
    // destructor, after the token was tested.
    MediaFlag(bool& flag, LifeGuard::Token alive, std::function<void()> notify)
        : flag_(flag), alive_(std::move(alive)), notify_(std::move(notify))
    {
        flag_ = true;
        notify_();
    }
    ~MediaFlag()
    {
        // Both the flag and the callback belong to the view model. A coroutine can outlive it
        // while waiting on a service, and clearing the flag then would write into freed memory.
        if (!alive_)
            return;
        flag_ = false;
        notify_();
    }
    // A copy would clear the flag as soon as it died, while the upload or load that set it was
    // still running.
    MediaFlag(const MediaFlag&) = delete;
    MediaFlag& operator=(const MediaFlag&) = delete;

private:
    bool& flag_;
    LifeGuard::Token alive_;
    std::function<void()> notify_;
};

// Lower case only, and the lookup is case-sensitive, so uploadPatientMediaFromGallery lowers the
// file's extension before it asks.
const QStringList& videoExtensions()
{
    // "mkv" and "3gp" are never offered by the picker but take this branch all the same.
    static const QStringList extensions{u"mp4"_s, u"mov"_s, u"avi"_s, u"mkv"_s, u"webm"_s, u"m4v"_s, u"3gp"_s};
    return extensions;
}

// Whatever is neither a video nor a document counts as an image. deletePatientImage picks its
// toast by this word.
QString kindOf(const PatientImage& image)
{
    return image.isVideo() ? u"video"_s : image.isDocument() ? u"document"_s : u"image"_s;
}

} // namespace

QStringList PatientDetailViewModel::mediaExtensions()
{
    // The picker's filter. An extension listed here that is neither "pdf" nor in videoExtensions()
    // ends up in the image branch, so a new file type also needs a branch in
    // uploadPatientMediaFromGallery. "heic" and "heif" can be picked, but uploadPatientImageBytes
    // still judges them by their header.
    return {u"jpg"_s, u"jpeg"_s, u"png"_s, u"gif"_s, u"webp"_s, u"heic"_s,
            u"heif"_s, u"mp4"_s, u"mov"_s, u"webm"_s, u"avi"_s, u"pdf"_s};
}

// None in two cases that callers treat alike: no patient is loaded, or the loaded one has no id
// yet. The uploads, the reload and the avatar methods do nothing then.
std::optional<qint64> PatientDetailViewModel::patientId() const
{
    const auto& patient = state().patient;
    return patient ? patient->patient.id : std::nullopt;
}

// Fills patientImages_ from the service's stream. On a stream error the last list stays in place
// and only a toast appears.
void PatientDetailViewModel::listenForImages(qint64 patientId)
{
    if (!d_.images)
        return;
    listenTo(
        d_.images->observeImagesForPatient(patientId),
        [this](const std::vector<PatientImage>& images) {
            patientImages_ = images;
            notifyListeners();
        },
        [this](std::exception_ptr) { toastService().logError(context(), u"Fehler beim Laden der Bilder."_s); });
}

// Asks the service to load again. The list it returns is dropped here; the pictures on show are
// the ones listenForImages receives from the stream.
QCoro::Task<void> PatientDetailViewModel::loadPatientImages()
{
    const std::optional<qint64> id = patientId();
    // A load that is already running makes a second call return at once, without waiting for the
    // first to finish.
    if (!id || isLoadingImages_ || !d_.images)
        co_return;
    const LifeGuard::Token alive = lifeToken();
    const MediaFlag loading(isLoadingImages_, alive, [this] { notifyListeners(); });
    try {
        QCoro::Task<std::vector<PatientImage>> refreshing = d_.images->loadImagesForPatient(*id);
        co_await refreshing;
    } catch (...) {
        // The toast service and the context are reached through `this`, so they may be touched
        // after a wait only while the token holds.
        if (alive)
            toastService().logError(context(), u"Bilder konnten nicht geladen werden."_s);
    }
}

// Picks one file and sends it down the document, video or image path by its extension. The name
// alone decides here; the content is looked at only in the image path.
QCoro::Task<void> PatientDetailViewModel::uploadPatientMediaFromGallery()
{
    if (!patientId() || isUploadingMedia_ || !d_.filePicker)
        co_return;
    // Taken before the first wait, since asking `this` for a token afterwards would already need
    // the view model to be alive.
    const LifeGuard::Token alive = lifeToken();
    QCoro::Task<std::optional<PickedImageFile>> picking = d_.filePicker->pickFile(mediaExtensions());
    const std::optional<PickedImageFile> picked = co_await picking;
    // No file picked ends silently. A picked file without bytes is a different case and gets an
    // error toast below.
    if (!alive || !picked)
        co_return;
    if (!picked->bytes || picked->bytes->isEmpty()) {
        toastService().logError(context(), u"Datei konnte nicht gelesen werden."_s);
        co_return;
    }
    // Only the part after the last dot counts: "scan.v2.PDF" gives "pdf". A name without a dot
    // gives an empty extension and goes to the image path, where the header check decides.
    const qsizetype dot = picked->name.lastIndexOf(u'.');
    const QString extension = dot >= 0 ? picked->name.mid(dot + 1).toLower() : QString();
    if (extension == u"pdf")
        co_await uploadDocument(*picked->bytes, picked->name);
    else if (videoExtensions().contains(extension))
        co_await uploadVideo(*picked->bytes, extension, true);
    else
        co_await uploadPatientImageBytes(*picked->bytes);
}

// Bytes and name are taken by value, so they live in the coroutine's own frame and stay valid
// across its waits.
QCoro::Task<void> PatientDetailViewModel::uploadDocument(QByteArray bytes, QString name)
{
    const std::optional<qint64> id = patientId();
    if (!id || isUploadingMedia_ || !d_.images)
        co_return;
    const LifeGuard::Token alive = lifeToken();
    const MediaFlag uploading(isUploadingMedia_, alive, [this] { notifyListeners(); });
    QString title = name;
    // Drops the four characters of ".pdf" in any case, so "Befund.PDF" is stored with the title
    // "Befund". Other names are kept whole.
    if (title.endsWith(u".pdf"_s, Qt::CaseInsensitive))
        title.chop(4);
    std::optional<PatientImage> created;
    try {
        QCoro::Task<std::optional<PatientImage>> creating
            = d_.images->createDocument(std::move(bytes), *id, {.title = title});
        created = co_await creating;
    } catch (...) {
        // A thrown error leaves `created` empty, so it ends in the same failure toast as a service
        // that returns none; only the developer log tells the two apart.
        devLog(u"❌ uploadPatientMediaFromGallery document error: "_s + describeError(std::current_exception()));
    }
    // The guard above is still in scope, so the upload flag stays set until the reload has ended
    // and the toast was sent.
    QCoro::Task<void> finishing = finishMediaUpload(created.has_value(), alive, u"Dokument konnte nicht hochgeladen werden."_s, u"Dokument hochgeladen."_s);
    co_await finishing;
}

// Shared by the gallery and by uploadPatientVideoFromBytes. `logErrors` only switches the
// developer log; the user sees the failure toast either way.
QCoro::Task<void> PatientDetailViewModel::uploadVideo(QByteArray bytes, QString extension, bool logErrors)
{
    const std::optional<qint64> id = patientId();
    if (!id || isUploadingMedia_ || !d_.images)
        co_return;
    const LifeGuard::Token alive = lifeToken();
    const MediaFlag uploading(isUploadingMedia_, alive, [this] { notifyListeners(); });
    std::optional<PatientImage> created;
    try {
        QCoro::Task<std::optional<PatientImage>> creating = d_.images->createVideo(std::move(bytes), *id, extension);
        created = co_await creating;
    } catch (...) {
        if (logErrors)
            devLog(u"❌ uploadPatientMediaFromGallery video error: "_s + describeError(std::current_exception()));
    }
    QCoro::Task<void> finishing = finishMediaUpload(created.has_value(), alive, u"Video konnte nicht hochgeladen werden."_s, u"Video hochgeladen."_s);
    co_await finishing;
}

QCoro::Task<void> PatientDetailViewModel::uploadPatientImageBytes(QByteArray bytes)
{
    const std::optional<qint64> id = patientId();
    if (!id || !d_.images)
        co_return;
    // No HEIF decoder here: such a picture (or a broken file) would be stored as a ".jpg" nobody can open.
    if (!hasReadableImageHeader(bytes)) {
        toastService().logError(context(), kUnreadableImageFormat);
        co_return;
    }
    const LifeGuard::Token alive = lifeToken();
    const MediaFlag uploading(isUploadingMedia_, alive, [this] { notifyListeners(); });
    // Stays empty both when the service returns none and when it throws; the swallowed exception
    // is reported through the failure toast.
    std::optional<PatientImage> created;
    try {
        QCoro::Task<std::optional<PatientImage>> creating = d_.images->createImage(std::move(bytes), *id);
        created = co_await creating;
    } catch (...) {
    }
    QCoro::Task<void> finishing = finishMediaUpload(created.has_value(), alive, u"Bild konnte nicht hochgeladen werden."_s, u"Bild hochgeladen."_s);
    co_await finishing;
}

// Common end of the three media uploads. The token comes from the caller, which took it before its
// own wait; a fresh one taken here would come too late.
QCoro::Task<void> PatientDetailViewModel::finishMediaUpload(bool created, LifeGuard::Token alive, QString failure,
                                                          QString success)
{
    if (!alive)
        co_return;
    if (!created) {
        toastService().logError(context(), failure);
        co_return;
    }
    // Reloading uses isLoadingImages_, not the upload flag, so it runs although the calling upload
    // still holds its flag. The success toast follows even if the reload failed, because the
    // upload itself succeeded.
    co_await loadPatientImages();
    if (alive)
        toastService().logInfo(context(), success);
}

QCoro::Task<void> PatientDetailViewModel::uploadPatientImageFromBytes(QByteArray bytes)
{
    if (isUploadingMedia_)
        co_return;
    co_await uploadPatientImageBytes(std::move(bytes));
}

QCoro::Task<void> PatientDetailViewModel::uploadPatientVideoFromBytes(QByteArray bytes, QString extension)
{
    // uploadVideo tests the patient, the upload flag and the service itself, so nothing is checked
    // here. The extension is passed on as given, without lowering its case.
    co_await uploadVideo(std::move(bytes), std::move(extension), false);
}

// The image is a copy, because its kind is still needed for the toast after the reload may have
// replaced patientImages_.
QCoro::Task<void> PatientDetailViewModel::deletePatientImage(PatientImage image)
{
    if (!d_.images)
        co_return;
    const LifeGuard::Token alive = lifeToken();
    bool deleted = false;
    try {
        QCoro::Task<bool> deleting = d_.images->deleteImage(image);
        deleted = co_await deleting;
    } catch (...) {
    }
    if (!alive)
        co_return;
    if (!deleted) {
        toastService().logError(context(), u"Löschen fehlgeschlagen."_s);
        co_return;
    }
    co_await loadPatientImages();
    if (!alive)
        co_return;
    const QString kind = kindOf(image);
    toastService().logInfo(context(), kind == u"document" ? u"Dokument gelöscht."_s
                                      : kind == u"video"  ? u"Video gelöscht."_s
                                                          : u"Bild gelöscht."_s);
}

QCoro::Task<void> PatientDetailViewModel::updatePatientImageTitle(PatientImage image, QString title)
{
    if (!d_.images)
        co_return;
    const LifeGuard::Token alive = lifeToken();
    // An empty title is stored as none.
    const QString trimmedTitle = title.trimmed();
    // False covers a refusal by the service as well as an exception. Success gives no toast of its
    // own; the reload is the only follow-up.
    bool saved = false;
    try {
        QCoro::Task<bool> saving = d_.images->updateTitle(image, trimmedTitle);
        saved = co_await saving;
    } catch (...) {
    }
    if (!alive)
        co_return;
    if (!saved) {
        toastService().logError(context(), u"Titel konnte nicht gespeichert werden."_s);
        co_return;
    }
    co_await loadPatientImages();
}

QCoro::Task<void> PatientDetailViewModel::pickAndUploadAvatarFromGallery()
{
    if (!patientId() || !d_.imagePicker)
        co_return;
    const LifeGuard::Token alive = lifeToken();
    QCoro::Task<std::optional<PickedImageFile>> picking = d_.imagePicker->pickImageFile();
    const std::optional<PickedImageFile> picked = co_await picking;
    if (!alive || !picked)
        co_return;
    if (!picked->bytes || picked->bytes->isEmpty()) {
        toastService().logError(context(), u"Datei konnte nicht gelesen werden."_s);
        co_return;
    }
    co_await uploadAvatar(*picked->bytes);
}

QCoro::Task<void> PatientDetailViewModel::uploadAvatarFromBytes(QByteArray bytes)
{
    if (!patientId())
        co_return;
    co_await uploadAvatar(std::move(bytes));
}

// Does not touch the media upload flag or the image list: the avatar belongs to the patient, so it
// goes through the patient service and ends in the patient's state.
QCoro::Task<void> PatientDetailViewModel::uploadAvatar(QByteArray bytes)
{
    const std::optional<qint64> id = patientId();
    if (!id || !d_.patients)
        co_return;
    if (!hasReadableImageHeader(bytes)) {
        toastService().logError(context(), kUnreadableImageFormat);
        co_return;
    }
    const LifeGuard::Token alive = lifeToken();
    std::optional<QString> url;
    try {
        // The bytes are copied rather than moved, since pendingAvatarBytes_ takes them once the
        // upload has succeeded.
        QCoro::Task<std::optional<QString>> uploading = d_.patients->uploadAvatar(bytes, *id);
        url = co_await uploading;
    } catch (...) {
    }
    if (!alive)
        co_return;
    if (!url) {
        toastService().logError(context(), u"Profilbild konnte nicht hochgeladen werden."_s);
        co_return;
    }
    // Set only after the service returned a URL, so a failed upload leaves the former picture and
    // its address untouched.
    pendingAvatarBytes_ = bytes;
    setPatientImageUrl(*url);
    toastService().logInfo(context(), u"Profilbild aktualisiert."_s);
}

QCoro::Task<void> PatientDetailViewModel::removeAvatar()
{
    const std::optional<qint64> id = patientId();
    if (!id || !d_.patients)
        co_return;
    const LifeGuard::Token alive = lifeToken();
    bool removed = false;
    try {
        QCoro::Task<bool> removing = d_.patients->removeAvatar(*id);
        removed = co_await removing;
    } catch (...) {
    }
    if (!alive)
        co_return;
    if (!removed) {
        toastService().logError(context(), u"Profilbild konnte nicht gelöscht werden."_s);
        co_return;
    }
    // The kept bytes and the address are cleared together; leaving the bytes would keep the
    // removed picture in the view model.
    pendingAvatarBytes_.reset();
    setPatientImageUrl(QString());
    toastService().logInfo(context(), u"Profilbild gelöscht."_s);
}

// Changes only the loaded state; the service has already done the storing. removeAvatar passes a
// null string to clear the address, and without a loaded patient nothing changes.
void PatientDetailViewModel::setPatientImageUrl(const QString& url)
{
    update([&](PatientDetailState& s) {
        if (s.patient)
            s.patient->patient.imageUrl = url;
    });
}
