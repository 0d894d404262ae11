#pragma once

// A patient's photos, videos and PDF documents: objects in the storage bucket "images" under
// "patients/<practice>/<patient>/", described by rows of "patient_images". Unlike the generic table
// services this one writes the backend directly and then the returned row into the local mirror itself,
// so the mirror is current as soon as a call returns. Photos and PDFs are stored encrypted (bytesForUpload);
// videos stay plain. Failures end in an absent result or false; only a missing practice fails a create.

#include <memory>
#include <optional>
#include <vector>

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QString>

#include "app/data/entities/patient_image.h"
#include "platform/reactive/stream.h"
#include "platform/time/clock.h"
#include "platform/values/row.h"

class BackendClient;
class OfficeIdSource;
class PatientImageDao;
class PdfFlattenService;

class PatientImageService {
public:
    static const QString kBucket; // "images"
    static constexpr int kPageSize = 200;
    static constexpr int kMaxPhotoSide = 1600;

    struct DocumentDetails {
        std::optional<QString> note;
        std::optional<QString> title;
    };

    virtual ~PatientImageService() = default;

    // The patient's items from the backend, newest first, also stored locally; when the listing is
    // complete (fewer than 200) the local items it no longer has are removed. Empty on any failure.
    virtual QCoro::Task<std::vector<PatientImage>> loadImagesForPatient(qint64 patientId) = 0;
    // The local items of the patient, live, newest first, without deleted ones.
    virtual Stream<std::vector<PatientImage>> observeImagesForPatient(qint64 patientId) = 0;
    // A photo, shrunk and re-encoded as JPEG; none, and nothing stored, for bytes that do not decode.
    virtual QCoro::Task<std::optional<PatientImage>> createImage(QByteArray bytes, qint64 patientId) = 0;
    // A video under the given extension ("MOV", ".mp4", ...), unchanged.
    virtual QCoro::Task<std::optional<PatientImage>> createVideo(QByteArray bytes, qint64 patientId, QString extension) = 0;
    // A PDF, flattened first where the backend can.
    virtual QCoro::Task<std::optional<PatientImage>> createDocument(QByteArray bytes, qint64 patientId,
                                                                    DocumentDetails details = {}) = 0;
    // Marks the item deleted (backend, then local) and removes its object; false without id or when the
    // backend refused.
    virtual QCoro::Task<bool> deleteImage(PatientImage image) = 0;
    // Renames the item (sent encrypted, kept plain locally); false without id or when the backend refused.
    virtual QCoro::Task<bool> updateTitle(PatientImage image, QString title) = 0;

    // A photo as JPEG of quality 80, shrunk to 1600 pixels on its longer side where larger (never below
    // 1 pixel on the other); bytes that do not decode come back unchanged.
    static QByteArray compressImage(const QByteArray& bytes);
    // "patients/<officeId>/<patientId>".
    static QString basePath(qint64 officeId, qint64 patientId);
    // "video/quicktime" for "mov", "video/mp4" for every other extension (lower case, without dots).
    static QString videoContentType(const QString& extension);
};

class PatientImageServiceImpl final : public PatientImageService {
public:
    PatientImageServiceImpl(std::shared_ptr<BackendClient> client, std::shared_ptr<PatientImageDao> dao,
                            std::shared_ptr<OfficeIdSource> office, std::shared_ptr<PdfFlattenService> flattener,
                            const Clock& clock = Clock::system());

    QCoro::Task<std::vector<PatientImage>> loadImagesForPatient(qint64 patientId) override;
    Stream<std::vector<PatientImage>> observeImagesForPatient(qint64 patientId) override;
    QCoro::Task<std::optional<PatientImage>> createImage(QByteArray bytes, qint64 patientId) override;
    QCoro::Task<std::optional<PatientImage>> createVideo(QByteArray bytes, qint64 patientId, QString extension) override;
    QCoro::Task<std::optional<PatientImage>> createDocument(QByteArray bytes, qint64 patientId,
                                                            DocumentDetails details = {}) override;
    QCoro::Task<bool> deleteImage(PatientImage image) override;
    QCoro::Task<bool> updateTitle(PatientImage image, QString title) override;

private:
    struct NewItem {
        QString extension;
        QByteArray bytes;
        QString contentType;
        std::optional<QString> mediaType;
        DocumentDetails details;
        // A PDF goes through the flattener first.
        bool flatten = false;
    };

    // The item stored for the current practice; a missing practice fails, any later failure gives none
    // (logged as "❌ <loggedAs> error: …" when a name is given).
    QCoro::Task<std::optional<PatientImage>> create(qint64 patientId, NewItem item, std::optional<QString> loggedAs);
    // Uploads the object and inserts its row; with a media type, once more without it when the backend
    // refuses the first insert. The stored item, mirrored locally.
    QCoro::Task<PatientImage> store(qint64 officeId, qint64 patientId, NewItem item);
    QCoro::Task<Row> insertRow(Row encrypted, std::optional<QString> mediaType);

    std::shared_ptr<BackendClient> client_;
    std::shared_ptr<PatientImageDao> dao_;
    std::shared_ptr<OfficeIdSource> office_;
    std::shared_ptr<PdfFlattenService> flattener_;
    const Clock& clock_;
};
