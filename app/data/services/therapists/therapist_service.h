#pragma once

// The read side of therapists with three small writes: every therapist joined with what the scheduling
// rules need (absences, offered treatments, weekly hours, dated shifts and the practice's meetings),
// whether one therapist runs the practice alone, which therapists may be chosen for appointments, and a
// therapist's colour and picture. The writes never throw; they answer false, and the screens tell the user.

#include <memory>
#include <optional>
#include <vector>

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QString>

#include "app/data/entities/therapist_with_details.h"
#include "platform/reactive/stream.h"

class OfficeImageUploader;
class UniversalAssociationService;
class UniversalDetailsService;
class UniversalEntityService;
class UniversalOneToManyService;

class TherapistService {
public:
    virtual ~TherapistService() = default;

    // One aggregate per therapist that is not deleted, in the therapist table's order, with all meetings.
    virtual Stream<std::vector<TherapistWithDetails>> observeTherapistsWithDetails() = 0;
    // The live aggregate of one therapist (none while the row is missing or deleted); its treatments in
    // the treatment table's order.
    virtual Stream<std::optional<TherapistWithDetails>> observeTherapistWithDetailsById(qint64 therapistId) = 0;
    // Whether exactly one therapist is not deleted; a value only when it changes.
    virtual Stream<bool> observeIsSingleTherapistPractice() = 0;

    // The only therapist that is not deleted; none for zero or several.
    static std::optional<Therapist> soleActiveTherapist(const std::vector<Therapist>& therapists);
    // The active therapists, and the one of `keepId` even when inactive, in list order.
    static std::vector<Therapist> selectableTherapists(const std::vector<Therapist>& therapists,
                                                       std::optional<qint64> keepId);

    // Writes "color"; the write's result.
    virtual QCoro::Task<bool> updateTherapistColor(qint64 therapistId, int colorIndex) = 0;
    // Stores the picture and writes its address as "image_url"; false when either fails.
    virtual QCoro::Task<bool> uploadImageFromBytes(qint64 therapistId, QByteArray bytes,
                                                   QString extension = QStringLiteral("png")) = 0;
    // As uploadImageFromBytes with a picture the user picks; none when nothing was picked.
    virtual QCoro::Task<std::optional<bool>> pickAndUploadImage(qint64 therapistId) = 0;
    // Clears "image_url"; the stored file stays.
    virtual QCoro::Task<bool> removeImage(qint64 therapistId) = 0;
};

class TherapistServiceImpl final : public TherapistService {
public:
    struct Dependencies {
        std::shared_ptr<UniversalEntityService> entities;
        std::shared_ptr<UniversalOneToManyService> children;
        std::shared_ptr<UniversalAssociationService> links;
        std::shared_ptr<UniversalDetailsService> details;
        std::shared_ptr<OfficeImageUploader> images;
    };
    explicit TherapistServiceImpl(Dependencies dependencies);
    ~TherapistServiceImpl() override;

    Stream<std::vector<TherapistWithDetails>> observeTherapistsWithDetails() override;
    Stream<std::optional<TherapistWithDetails>> observeTherapistWithDetailsById(qint64 therapistId) override;
    Stream<bool> observeIsSingleTherapistPractice() override;
    QCoro::Task<bool> updateTherapistColor(qint64 therapistId, int colorIndex) override;
    QCoro::Task<bool> uploadImageFromBytes(qint64 therapistId, QByteArray bytes,
                                           QString extension = QStringLiteral("png")) override;
    QCoro::Task<std::optional<bool>> pickAndUploadImage(qint64 therapistId) override;
    QCoro::Task<bool> removeImage(qint64 therapistId) override;

private:
    Dependencies dependencies_;
};
