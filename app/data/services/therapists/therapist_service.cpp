/*
 * Builds live therapist aggregates by giving the details service a stream of therapists, a tuple
 * of six related streams and a function that joins their current lists. The single-practice flag
 * is derived from the list of aggregates rather than from a query of its own. The writes go
 * through free functions that receive the shared services and the therapist id instead of this
 * object, and their outcome comes back as a plain bool, or none when no picture was picked.
 */
#include "app/data/services/therapists/therapist_service.h"

#include <algorithm>
#include <set>

#include "app/data/services/media/image_url_writes.h"
#include "app/data/services/therapists/sole_active_therapist.h"
#include "app/data/services/universal/universal_association_service.h"
#include "app/data/services/universal/universal_details_service.h"
#include "app/data/services/universal/universal_entity_service.h"
#include "app/data/services/universal/universal_one_to_many_service.h"

using namespace Qt::StringLiterals;

namespace {

// Owns what it writes with, so that it does not depend on the service outliving it.
QCoro::Task<bool> writeColor(std::shared_ptr<UniversalEntityService> entities, qint64 therapistId, int colorIndex)
{
    devLog(u"🎨 Updating therapist "_s + QString::number(therapistId) + u" color to index "_s
           + QString::number(colorIndex) + u"..."_s);
    // The update can fail in two ways, by answering false or by throwing; both reach the caller as
    // false. The task is awaited inside the try, since that is where an exception of the coroutine
    // surfaces.
    try {
        QCoro::Task<bool> writing = entities->updateFields<Therapist>(therapistId, Row{{"color", colorIndex}});
        const bool written = co_await writing;
        devLog(u"🎨 Updated color for therapist "_s + QString::number(therapistId) + u": "_s
               + (written ? u"true"_s : u"false"_s));
        co_return written;
    } catch (...) {
        devLog(u"Ändern der Farbe fehlgeschlagen"_s);
        co_return false;
    }
}

// Copies the rows of one therapist in their given order. It works for each row type with a
// `therapistId` member, and a therapist without rows gets an empty list.
template<class T>
std::vector<T> ofTherapist(const std::vector<T>& rows, qint64 therapistId)
{
    std::vector<T> found;
    for (const T& row : rows) {
        if (row.therapistId == therapistId)
            found.push_back(row);
    }
    return found;
}

} // namespace

std::optional<Therapist> TherapistService::soleActiveTherapist(const std::vector<Therapist>& therapists)
{
    // The leading `::` selects the free function. Without it the name would resolve to this static
    // member, which would then call itself without end.
    return ::soleActiveTherapist(therapists);
}

std::vector<Therapist> TherapistService::selectableTherapists(const std::vector<Therapist>& therapists,
                                                              std::optional<qint64> keepId)
{
    std::vector<Therapist> selectable;
    for (const Therapist& therapist : therapists) {
        // Without a `keepId` the `active` flag alone decides. With `keepId` 7, the list 3
        // (active), 7 (inactive), 9 (inactive) gives 3 and 7, so a therapist already chosen stays
        // selectable after being deactivated.
        if (therapist.active || (keepId && therapist.id == keepId))
            selectable.push_back(therapist);
    }
    return selectable;
}

TherapistServiceImpl::TherapistServiceImpl(Dependencies dependencies) : dependencies_(std::move(dependencies)) {}

TherapistServiceImpl::~TherapistServiceImpl() = default;

Stream<std::vector<TherapistWithDetails>> TherapistServiceImpl::observeTherapistsWithDetails()
{
    UniversalEntityService& entities = *dependencies_.entities;
    UniversalOneToManyService& children = *dependencies_.children;
    // The tuple and the parameters of the function below correspond by position: a stream added to
    // or moved in one has to be added or moved in the other at the same place.
    return dependencies_.details->observeList<TherapistWithDetails>(
        entities.observe<Therapist>(),
        std::make_tuple(children.observe<TherapistAbsence>(), dependencies_.links->observe<TherapistTreatment>(),
                        children.observe<TherapistWorkingHour>(), entities.observeAllIncludingDeleted<Treatment>(),
                        children.observe<TherapistShift>(), children.observe<TherapistMeeting>()),
        [](const std::vector<Therapist>& therapists, const std::vector<TherapistAbsence>& absences,
           const std::vector<TherapistTreatment>& treatmentLinks, const std::vector<TherapistWorkingHour>& hours,
           const std::vector<Treatment>& treatments, const std::vector<TherapistShift>& shifts,
           const std::vector<TherapistMeeting>& meetings) {
            // This argument order is not that of the enclosing function: links and treatments come
            // before absences here.
            return combineTherapistsWithDetails(therapists, treatmentLinks, treatments, absences, hours, shifts,
                                                meetings);
        });
}

Stream<std::optional<TherapistWithDetails>> TherapistServiceImpl::observeTherapistWithDetailsById(qint64 therapistId)
{
    UniversalEntityService& entities = *dependencies_.entities;
    UniversalOneToManyService& children = *dependencies_.children;
    return dependencies_.details->observeSingle<TherapistWithDetails>(
        entities.observeById<Therapist>(therapistId),
        std::make_tuple(children.observe<TherapistAbsence>(), dependencies_.links->observe<TherapistTreatment>(),
                        children.observe<TherapistWorkingHour>(), entities.observeAllIncludingDeleted<Treatment>(),
                        children.observe<TherapistShift>(), children.observe<TherapistMeeting>()),
        [therapistId](const std::optional<Therapist>& therapist, const std::vector<TherapistAbsence>& absences,
                      const std::vector<TherapistTreatment>& treatmentLinks,
                      const std::vector<TherapistWorkingHour>& hours, const std::vector<Treatment>& treatments,
                      const std::vector<TherapistShift>& shifts,
                      const std::vector<TherapistMeeting>& meetings) -> std::optional<TherapistWithDetails> {
            if (!therapist)
                return std::nullopt;
            // Collecting the ids first lets the loop below run over the treatments, which keeps
            // their table order and yields each treatment row once even if a link is repeated.
            // Links to 5, 2 and 5 with treatments 2, 3 and 5 give 2 and 5.
            std::set<qint64> offered;
            for (const TherapistTreatment& link : treatmentLinks) {
                if (link.therapistId == therapistId)
                    offered.insert(link.treatmentId);
            }
            TherapistWithDetails details;
            details.therapist = *therapist;
            // The treatments stream includes deleted ones, so a link to a deleted treatment still
            // resolves here. A treatment without an id cannot be linked and is passed over.
            for (const Treatment& treatment : treatments) {
                if (treatment.id && offered.contains(*treatment.id))
                    details.treatments.push_back(treatment);
            }
            details.absences = ofTherapist(absences, therapistId);
            details.workingHours = ofTherapist(hours, therapistId);
            details.shifts = ofTherapist(shifts, therapistId);
            // Meetings belong to the practice, so they are passed on whole instead of being
            // filtered by therapist.
            details.meetings = meetings;
            return details;
        });
}

Stream<bool> TherapistServiceImpl::observeIsSingleTherapistPractice()
{
    // The source also emits when an absence, shift or meeting changes, although the answer depends
    // on the therapists alone. distinct() drops those repeated values.
    return observeTherapistsWithDetails()
        .map([](const std::vector<TherapistWithDetails>& therapists) {
            std::vector<Therapist> rows;
            rows.reserve(therapists.size());
            for (const TherapistWithDetails& details : therapists)
                rows.push_back(details.therapist);
            return soleActiveTherapist(rows).has_value();
        })
        .distinct();
}

QCoro::Task<bool> TherapistServiceImpl::updateTherapistColor(qint64 therapistId, int colorIndex)
{
    return writeColor(dependencies_.entities, therapistId, colorIndex);
}

QCoro::Task<bool> TherapistServiceImpl::uploadImageFromBytes(qint64 therapistId, QByteArray bytes, QString extension)
{
    return uploadImageUrl<Therapist>(dependencies_.images, dependencies_.entities, therapistId, std::move(bytes),
                                     std::move(extension), u"Bild konnte nicht gespeichert werden: "_s);
}

QCoro::Task<std::optional<bool>> TherapistServiceImpl::pickAndUploadImage(qint64 therapistId)
{
    return pickAndUploadImageUrl<Therapist>(dependencies_.images, dependencies_.entities, therapistId,
                                            u"Bild konnte nicht gespeichert werden: "_s);
}

QCoro::Task<bool> TherapistServiceImpl::removeImage(qint64 therapistId)
{
    // Passing no address is what clears the column; the image uploader is not involved.
    return writeImageUrl<Therapist>(dependencies_.entities, therapistId, std::nullopt,
                                    u"Bild konnte nicht entfernt werden: "_s);
}
