/*
 * Joins patients with therapists and upcoming appointments into live streams, and carries out the
 * writes that need the backend or file storage. The streams combine entity streams through the
 * details service and rebuild their result with the builder functions here, which take the current
 * time as an argument. The writes are coroutines that copy the shared services they need before
 * the first suspension, turn exceptions into log lines and report failure by their result. Photo
 * upload and merge depend on their order of steps: the patient row is written after the file, and
 * tables are reloaded after the merge.
 */
#include "app/data/services/patients/patient_service_impl.h"

#include <algorithm>
#include <exception>
#include <numeric>
#include <tuple>

#include "app/data/crypto/storage_crypto.h"
#include "app/data/database/daos/appointment_dao.h"
#include "app/data/entities/complaint.h"
#include "app/data/entities/invoice.h"
#include "app/data/entities/patient_image.h"
#include "app/data/entities/patient_referral.h"
#include "app/data/entities/patient_signature.h"
#include "app/data/entities/prescription.h"
#include "app/data/entities/sent_email.h"
#include "app/data/entities/waitlist_entry.h"
#include "app/data/services/office/office_id_source.h"
#include "app/data/services/universal/universal_details_service.h"
#include "app/data/services/universal/universal_entity_service.h"
#include "app/utils/image_bytes.h"
#include "platform/async/when_all.h"
#include "platform/backend/backend_client.h"
#include "platform/errors/error_hook.h"
#include "platform/log/dev_log.h"

using namespace Qt::StringLiterals;

// Upload and public address must use the same bucket, so both take it from here.
const QString PatientServiceImpl::kAvatarBucket = u"images"_s;

namespace {

// The appointments that can be a next appointment: planned (exactly), not deleted, starting after now.
std::vector<Appointment> upcomingPlanned(const std::vector<Appointment>& appointments, const DateTime& now)
{
    std::vector<Appointment> upcoming;
    for (const Appointment& appointment : appointments) {
        if (!appointment.deleted && appointment.status == u"planned" && appointment.start.isAfter(now))
            upcoming.push_back(appointment);
    }
    return upcoming;
}

std::optional<PatientWithDetails> buildPatientWithDetails(const std::optional<Patient>& patient,
                                                          const std::vector<Therapist>& therapists,
                                                          const std::vector<Appointment>& appointments,
                                                          const DateTime& now)
{
    // An empty patient gives an empty result, which is how the single-patient stream reports one
    // that is not there.
    if (!patient)
        return std::nullopt;
    std::vector<Appointment> own;
    for (const Appointment& appointment : upcomingPlanned(appointments, now)) {
        // A patient without an id gets no appointments at all.
        if (patient->id && appointment.patientId == *patient->id)
            own.push_back(appointment);
    }
    // Reuses the list path with a list of one, so list and single view follow the same rules.
    // front() needs combinePatientsWithDetails to return an entry for the patient passed in.
    return combinePatientsWithDetails({*patient}, therapists, own, now).front();
}

} // namespace

std::vector<PatientWithDetails> buildPatientsWithDetails(const std::vector<Patient>& patients,
                                                         const std::vector<Therapist>& therapists,
                                                         const std::vector<Appointment>& appointments,
                                                         const DateTime& now)
{
    std::vector<PatientWithDetails> combined
        = combinePatientsWithDetails(patients, therapists, upcomingPlanned(appointments, now), now);

    // Sorted through an index with the lower-cased names made once, not once per comparison.
    std::vector<QString> lowerLastNames;
    lowerLastNames.reserve(combined.size());
    for (const PatientWithDetails& entry : combined)
        lowerLastNames.push_back(entry.patient.lastName.toLower());
    // Positions are sorted instead of the entries, so the large entries are moved once at the end
    // and not during sorting.
    std::vector<std::size_t> order(combined.size());
    std::iota(order.begin(), order.end(), std::size_t(0));
    // Stable, so patients equal in appointment time and name keep the order they came in. The
    // comparator reads combined, which must stay intact until the sort is done.
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        const std::optional<Appointment>& nextA = combined[a].nextAppointment;
        const std::optional<Appointment>& nextB = combined[b].nextAppointment;
        // Exactly one of the two has an appointment, and that one goes first. Past this line both
        // have one or neither has.
        if (nextA.has_value() != nextB.has_value())
            return nextA.has_value();
        if (nextA && !nextA->start.isAtSameMomentAs(nextB->start))
            return nextA->start.isBefore(nextB->start);
        // Compares by character code and not by locale, so a name starting with "ä" sorts after
        // one starting with "z".
        return QString::compare(lowerLastNames[a], lowerLastNames[b]) < 0;
    });

    std::vector<PatientWithDetails> sorted;
    sorted.reserve(combined.size());
    // Every position occurs once in order, so no entry is moved from twice.
    for (std::size_t index : order)
        sorted.push_back(std::move(combined[index]));
    return sorted;
}

// client, entities, details and office are used without a null check and must be set; appointments
// alone may be null, see observeAppointmentsFromToday.
PatientServiceImpl::PatientServiceImpl(Dependencies dependencies, const Clock& clock)
    : client_(std::move(dependencies.client)), entities_(std::move(dependencies.entities)),
      details_(std::move(dependencies.details)), office_(std::move(dependencies.office)),
      appointments_(std::move(dependencies.appointments)), clock_(clock)
{
}

PatientServiceImpl::~PatientServiceImpl() = default;

Stream<std::vector<Appointment>> PatientServiceImpl::observeAppointmentsFromToday() const
{
    // Without the appointment source the whole table is observed. The result is the same, since
    // the builders filter with upcomingPlanned anyway; it is just rebuilt more often.
    if (!appointments_)
        return entities_->observe<Appointment>();
    // The start of the local day is fixed when the stream is made. A stream that lives past
    // midnight covers more than it needs, which does no harm because upcomingPlanned drops what
    // has already started.
    const DateTime now = DateTime::now(clock_).toLocal();
    // A change to an older appointment (a status set afterwards, the most common write) rebuilds nothing.
    return appointments_->observeWithin(AppointmentScope{.from = DateTime::local(now.year(), now.month(), now.day())});
}

Stream<std::vector<PatientWithDetails>> PatientServiceImpl::observePatientsWithDetails()
{
    Stream<std::vector<Patient>> source = entities_->observe<Patient>();
    // The cached stream is reused only while the entity service still hands out the patient stream
    // it was built on; after a change it is rebuilt on the new one. Both cache members are read
    // and written without a lock, so calls must come from one thread.
    if (patientsWithDetails_ && patientSource_ && *patientSource_ == source)
        return *patientsWithDetails_;
    patientSource_ = source;
    // The builder captures a plain pointer to the clock and not the service, so the clock must
    // live as long as the stream.
    const Clock* clock = &clock_;
    patientsWithDetails_
        = details_
              ->observeList<PatientWithDetails>(
                  source, std::make_tuple(entities_->observe<Therapist>(), observeAppointmentsFromToday()),
                  [clock](const std::vector<Patient>& patients, const std::vector<Therapist>& therapists,
                          const std::vector<Appointment>& appointments) {
                      // The time is read at each rebuild, so an appointment that has started since
                      // the last one stops being the next appointment.
                      return buildPatientsWithDetails(patients, therapists, appointments, DateTime::now(*clock));
                  })
              .shareReplay1();
    return *patientsWithDetails_;
}

Stream<std::optional<PatientWithDetails>> PatientServiceImpl::observePatientWithDetailsById(qint64 patientId)
{
    const Clock* clock = &clock_;
    return details_->observeSingle<PatientWithDetails>(
        entities_->observeById<Patient>(patientId),
        std::make_tuple(entities_->observe<Therapist>(), observeAppointmentsFromToday()),
        [clock](const std::optional<Patient>& patient, const std::vector<Therapist>& therapists,
                const std::vector<Appointment>& appointments) {
            return buildPatientWithDetails(patient, therapists, appointments, DateTime::now(*clock));
        });
}

QCoro::Task<std::optional<QString>> PatientServiceImpl::geocodeZip(QString zip)
{
    // Held in the coroutine itself, so the client stays alive if the service is destroyed while
    // the call is pending. The other coroutines here copy their services for the same reason.
    const std::shared_ptr<BackendClient> client = client_;
    const QString postalCode = zip.trimmed();
    try {
        QCoro::Task<Row> calling = client->rpc(u"geocode_zip"_s, Row{{"p_zip", postalCode.toStdString()}});
        const Row answer = co_await calling;
        // A null answer or blank text means no known location and ends empty without a log line;
        // only an exception is logged.
        if (answer.is_null())
            co_return std::nullopt;
        const QString location = textForm(answer).trimmed();
        if (location.isEmpty())
            co_return std::nullopt;
        co_return location;
    } catch (...) {
        devLog(u"⚠️ geocode_zip("_s + postalCode + u") fehlgeschlagen: "_s + describeError(std::current_exception()));
    }
    co_return std::nullopt;
}

QCoro::Task<std::optional<QString>> PatientServiceImpl::uploadAvatar(QByteArray bytes, qint64 patientId)
{
    const std::shared_ptr<BackendClient> client = client_;
    const std::shared_ptr<UniversalEntityService> entities = entities_;
    const std::shared_ptr<OfficeIdSource> office = office_;
    const Clock& clock = clock_;
    try {
        // The office id is part of the storage path, so a failed lookup ends the upload before
        // anything is stored.
        QCoro::Task<qint64> lookingUp = office->getOfficeId();
        const qint64 officeId = co_await lookingUp;
        const QByteArray jpeg = compressAvatarImage(bytes, kAvatarMaxSide);
        // The time stamp keeps every path new: an earlier photo is never overwritten.
        const QString path = u"patients/%1/%2/avatar_%3.jpg"_s.arg(officeId).arg(patientId).arg(
            DateTime::now(clock).millisecondsSinceEpoch());
        UploadOptions options;
        options.contentType = u"image/jpeg"_s;
        // Caching for an hour cannot show an outdated photo, since a new photo gets a new path and
        // with it a new address.
        options.cacheControl = u"3600"_s;
        options.upsert = true;
        // What gets uploaded is the result of bytesForUpload, not the JPEG itself. It is given the
        // same bucket and path as the upload, and the two calls must stay in step.
        const QByteArray stored = bytesForUpload(kAvatarBucket, path, jpeg);
        QCoro::Task<void> uploading = client->upload(kAvatarBucket, path, stored, options);
        co_await uploading;
        const QString url = client->publicUrl(kAvatarBucket, path);
        // Written only after the upload has finished without throwing, so the patient row never
        // points to a photo that failed to upload. If this write returns false, the caller gets an
        // empty result and the picture field is not reported as set.
        QCoro::Task<bool> writing = entities->updateFields<Patient>(patientId, Row{{"image_url", url.toStdString()}});
        if (co_await writing)
            co_return url;
    } catch (...) {
        devLog(u"❌ uploadAvatar error: "_s + describeError(std::current_exception()));
    }
    co_return std::nullopt;
}

QCoro::Task<bool> PatientServiceImpl::removeAvatar(qint64 patientId)
{
    const std::shared_ptr<UniversalEntityService> entities = entities_;
    try {
        // An explicit null clears the field; leaving the key out would not mention it in the
        // update at all.
        QCoro::Task<bool> writing = entities->updateFields<Patient>(patientId, Row{{"image_url", nullptr}});
        co_return co_await writing;
    } catch (...) {
        devLog(u"❌ removeAvatar error: "_s + describeError(std::current_exception()));
    }
    co_return false;
}

QCoro::Task<bool> PatientServiceImpl::mergePatient(qint64 sourceId, qint64 targetId)
{
    const std::shared_ptr<BackendClient> client = client_;
    const std::shared_ptr<UniversalEntityService> entities = entities_;
    try {
        const Row params{{"p_source", sourceId}, {"p_target", targetId}};
        // The merge has its own try block because its failure alone decides the answer: it returns
        // false and reloads nothing.
        QCoro::Task<Row> merging = client->rpc(u"merge_patients"_s, params);
        co_await merging;
    } catch (...) {
        devLog(u"❌ merge_patients RPC error: "_s + describeError(std::current_exception()));
        co_return false;
    }

    // Every table whose rows the merge may have moved or changed, reloaded together.
    try {
        // A table whose rows refer to patients belongs in this list if the merge can change it;
        // otherwise its local rows stay as they were before the merge until something else loads
        // them.
        std::vector<QCoro::Task<bool>> reloads;
        reloads.push_back(entities->initialLoadFromRemote<Patient>());
        reloads.push_back(entities->initialLoadFromRemote<Appointment>());
        reloads.push_back(entities->initialLoadFromRemote<Invoice>());
        reloads.push_back(entities->initialLoadFromRemote<Prescription>());
        reloads.push_back(entities->initialLoadFromRemote<Complaint>());
        reloads.push_back(entities->initialLoadFromRemote<PatientSignature>());
        reloads.push_back(entities->initialLoadFromRemote<PatientImage>());
        reloads.push_back(entities->initialLoadFromRemote<SentEmail>());
        reloads.push_back(entities->initialLoadFromRemote<WaitlistEntry>());
        reloads.push_back(entities->initialLoadFromRemote<PatientReferral>());
        // QCoro tasks start when they are called, so the loads are already under way and this
        // waits for all of them together.
        QCoro::Task<std::vector<bool>> reloading = whenAll(std::move(reloads));
        co_await reloading;
    } catch (...) {
        // A failed reload is only logged. The backend has merged by now, so returning false would
        // report a failed merge that in fact took place.
        devLog(u"⚠️ merge refetch warning: "_s + describeError(std::current_exception()));
    }
    co_return true;
}
