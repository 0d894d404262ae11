/*
 * Joins appointments with the tables around them into detail records, adds warning flags, and
 * serves the result as streams and as calendar events. Table streams come from sources(), run
 * through joined() and joinAppointmentsWithDetails, and arrive as shared lists that the observers
 * filter or copy. The constructor sets a date window and subscribes to it; a delivery lands in
 * latest_ and rebuilds the calendar's event store. Moving the window replaces that subscription.
 * The upcoming-appointment and busy-range reads bypass the join and ask the DAO directly.
 */
#include "app/data/services/appointments/appointment_service.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <unordered_map>
#include <unordered_set>

#include "app/data/database/daos/appointment_dao.h"
#include "app/data/entities/detail_index.h"
#include "app/data/services/communication/sent_email_status.h"
#include "app/data/services/universal/universal_association_service.h"
#include "app/data/services/universal/universal_details_service.h"
#include "app/data/services/universal/universal_entity_service.h"
#include "platform/errors/error_hook.h"
#include "platform/log/dev_log.h"

using namespace Qt::StringLiterals;

namespace {

// The two documents every patient signs, in the order of their versions below.
const std::array<QString, 2>& signedDocumentTypes()
{
    static const std::array<QString, 2> types{u"datenschutz"_s, u"einwilligung"_s};
    return types;
}

// Gives five calendar months, from the first of the month before the anchor up to, but not
// including, the first of the fourth month after it. An anchor on 15 May gives 1 April to 1
// September. The month argument is 0 for January and above 12 from September on, so this relies on
// DateTime::local carrying over into the neighbouring year.
std::pair<DateTime, DateTime> windowAround(const DateTime& anchor)
{
    return {DateTime::local(anchor.year(), anchor.month() - 1, 1), DateTime::local(anchor.year(), anchor.month() + 4, 1)};
}

QString fullName(const QString& first, const QString& last)
{
    return first + u' ' + last;
}

// The patient misses no current signature: per kind the latest signature that is not deleted, with the
// kind's current version.
class SignatureCheck {
public:
    // Keeps pointers into the given signatures, so that vector must outlive this object and stay
    // unchanged. joinAppointmentsWithDetails meets this by using both within one call.
    SignatureCheck(const std::vector<PatientSignature>& signatures, std::array<QString, 2> currentVersions)
        : currentVersions_(std::move(currentVersions))
    {
        const auto& types = signedDocumentTypes();
        for (const PatientSignature& signature : signatures) {
            if (signature.deleted)
                continue;
            const auto type = std::find(types.begin(), types.end(), signature.documentType);
            if (type == types.end())
                continue;
            // The first access creates the patient's entry with both slots null, so a kind that
            // was not signed later shows as a null pointer. The slot is the type's position in
            // signedDocumentTypes, which must match the order of currentVersions_.
            const PatientSignature*& kept = latest_[signature.patientId][std::size_t(type - types.begin())];
            // Of two signatures with the same time, the one that comes first in the input stays.
            if (!kept || signature.signedAt.isAfter(kept->signedAt))
                kept = &signature;
        }
    }

    // True as soon as one kind lacks a signature or its latest one has another version than the
    // current. A newer signature with an outdated version therefore outweighs an older one with
    // the current version. A patient without an entry has signed neither kind.
    bool hasUnsignedDocuments(qint64 patientId) const
    {
        const auto found = latest_.find(patientId);
        if (found == latest_.end())
            return true;
        for (std::size_t kind = 0; kind < currentVersions_.size(); ++kind) {
            const PatientSignature* kept = found->second[kind];
            if (!kept || kept->documentVersion != currentVersions_[kind])
                return true;
        }
        return false;
    }

private:
    std::array<QString, 2> currentVersions_;
    std::unordered_map<qint64, std::array<const PatientSignature*, 2>> latest_;
};

// A missing, an empty and a whitespace-only text count alike.
bool isBlank(const std::optional<QString>& text)
{
    return !text || text->trimmed().isEmpty();
}

// Owns what it reads with, so that it does not depend on the service outliving it.
QCoro::Task<std::vector<Appointment>> therapistRange(std::shared_ptr<AppointmentDao> dao, qint64 therapistId,
                                                     DateTime from, DateTime to)
{
    QCoro::Task<std::vector<Appointment>> reading = dao->getAppointmentsForTherapistWithinRange(therapistId, from, to);
    co_return co_await reading;
}

QCoro::Task<std::vector<Appointment>> patientRange(std::shared_ptr<AppointmentDao> dao, qint64 patientId,
                                                   DateTime from, DateTime to)
{
    QCoro::Task<std::vector<Appointment>> reading = dao->getAppointmentsForPatientWithinRange(patientId, from, to);
    co_return co_await reading;
}

} // namespace

// The appointments, therapists, patients, treatments, complaints and rooms arrive with their
// deleted rows, so later steps have to check the deleted flag themselves, as the complaint loop
// and calendarEventsFor do. A given appointments stream replaces the full table; this is how a
// scoped query enters the same join.
AppointmentSources AppointmentSources::of(UniversalEntityService& entities, UniversalAssociationService& links,
                                          std::optional<Stream<std::vector<Appointment>>> appointments)
{
    return AppointmentSources{
        .appointments = appointments ? std::move(*appointments) : entities.observeAllIncludingDeleted<Appointment>(),
        .therapists = entities.observeAllIncludingDeleted<Therapist>(),
        .patients = entities.observeAllIncludingDeleted<Patient>(),
        .treatmentLinks = links.observe<AppointmentTreatment>(),
        .treatments = entities.observeAllIncludingDeleted<Treatment>(),
        .complaints = entities.observeAllIncludingDeleted<Complaint>(),
        .documents = entities.observe<OfficeDocument>(),
        .signatures = entities.observe<PatientSignature>(),
        .prescriptions = entities.observe<Prescription>(),
        .rooms = entities.observeAllIncludingDeleted<Room>(),
        .office = entities.observe<Office>().map([](const std::vector<Office>& offices) {
            // The first office row stands for the practice; an empty table gives no office.
            return offices.empty() ? std::optional<Office>() : std::optional<Office>(offices.front());
        }),
        .sentEmails = entities.observe<SentEmail>(),
    };
}

// Leaves the basic join to combineAppointmentsWithDetails and then sets four flags on the records.
// The held mails, open complaints, latest signatures and prescriptions by id are collected once
// beforehand, so that the last loop looks them up instead of scanning whole tables for each
// appointment.
std::vector<AppointmentWithDetails> joinAppointmentsWithDetails(
    const std::vector<Appointment>& appointments, const std::vector<Therapist>& therapists,
    const std::vector<Patient>& patients, const std::vector<AppointmentTreatment>& treatmentLinks,
    const std::vector<Treatment>& treatments, const std::vector<Complaint>& complaints,
    const std::vector<OfficeDocument>& documents, const std::vector<PatientSignature>& signatures,
    const std::vector<Prescription>& prescriptions, const std::vector<Room>& rooms, const std::optional<Office>& office,
    const std::vector<SentEmail>& sentEmails, const PracticeDocumentVersion& documentVersion)
{
    std::vector<AppointmentWithDetails> joined = combineAppointmentsWithDetails(
        appointments, therapists, patients, treatmentLinks, treatments, complaints, rooms, office);

    const QSet<qint64> heldMail = appointmentIdsWithHeldMail(sentEmails);
    std::unordered_set<qint64> withOpenComplaint;
    for (const Complaint& complaint : complaints) {
        if (!complaint.deleted && !complaint.isCompleted)
            withOpenComplaint.insert(complaint.patientId);
    }
    std::array<QString, 2> currentVersions;
    // The current versions are worked out once per join, not per patient. Without the callback
    // they stay empty, and a signature with any version text then counts as not current.
    if (documentVersion) {
        const QList<OfficeDocument> documentRows(documents.begin(), documents.end());
        for (std::size_t kind = 0; kind < currentVersions.size(); ++kind)
            currentVersions[kind] = documentVersion(signedDocumentTypes()[kind], documentRows, office);
    }
    const SignatureCheck signatureCheck(signatures, currentVersions);
    const auto prescriptionsById = detail_index::byId(prescriptions);
    // A missing id, an id without a row, a deleted prescription and an orphan give false, as there
    // is nothing to complete. Otherwise one scan reference, URL or path, and a date are needed: a
    // prescription with a path but no date is incomplete, one with a path and a date is not.
    const auto isIncomplete = [&](const std::optional<qint64>& prescriptionId) {
        if (!prescriptionId)
            return false;
        const auto found = prescriptionsById.find(*prescriptionId);
        if (found == prescriptionsById.end())
            return false;
        const Prescription& prescription = *found->second;
        if (prescription.deleted || prescription.isOrphan())
            return false;
        if (isBlank(prescription.scanImageUrl) && isBlank(prescription.scanImagePath))
            return true;
        return !prescription.date.has_value();
    };

    for (AppointmentWithDetails& details : joined) {
        const Appointment& appointment = details.appointment;
        // The flags concern a patient, so a blocker keeps the values it got from the basic join.
        if (appointment.blocker)
            continue;
        // One open complaint of the patient is enough to clear this; completed and deleted
        // complaints do not count.
        details.anamnesisMissing = !withOpenComplaint.contains(appointment.patientId);
        details.patientHasUnsignedDocuments = signatureCheck.hasUnsignedDocuments(appointment.patientId);
        details.prescriptionIncomplete = isIncomplete(appointment.prescriptionId);
        // An appointment without an id cannot be matched to a mail, and a patient without an email
        // address gets no flag even if a mail is held.
        details.hasHeldMail = appointment.id && heldMail.contains(*appointment.id) && !isBlank(details.patient.email);
    }
    return joined;
}

QList<AppointmentEvent> calendarEventsFor(const SharedAppointments& appointments, const DateTime& windowStart,
                                          const DateTime& windowEnd)
{
    QList<AppointmentEvent> events;
    if (!appointments)
        return events;
    for (const AppointmentWithDetails& details : *appointments) {
        const Appointment& appointment = details.appointment;
        if (appointment.deleted)
            continue;
        // A cancelled appointment stays in the calendar while it incurs a no-show fee; other
        // cancelled ones are left out.
        if (appointment.wasCanceled() && !appointment.incursNoShowFee())
            continue;
        // The start alone decides: an appointment starting exactly at windowStart is in, one
        // starting at windowEnd is out, and so is one that began before windowStart but runs into
        // the window.
        if (appointment.start.isBefore(windowStart) || !appointment.start.isBefore(windowEnd))
            continue;
        // An appointment of zero length gets no event.
        if (appointment.start.isAtSameMomentAs(appointment.end))
            continue;
        const QString therapist = fullName(details.therapist.firstName, details.therapist.lastName);
        // The payload receives the shared list together with a pointer to one of its elements.
        // That pointer holds only while the list lives, so the two belong together and the list
        // must not be replaced by a temporary copy.
        events.append(AppointmentEvent{
            .date = appointment.start,
            .start = appointment.start,
            .end = appointment.end,
            .title = fullName(details.patient.firstName, details.patient.lastName),
            .description = (appointment.blocker ? u"Freier Termin bei "_s : u"Behandlung mit "_s) + therapist,
            .payload = AppointmentPayload(appointments, &details),
        });
    }
    return events;
}

AppointmentServiceImpl::AppointmentServiceImpl(Dependencies dependencies)
    : dependencies_(std::move(dependencies)), latest_(std::make_shared<const std::vector<AppointmentWithDetails>>())
{
    // The window has to be set before listenToWindow, which builds its scope from these two
    // members.
    std::tie(windowStart_, windowEnd_) = windowAround(DateTime::now(*dependencies_.clock));
    listenToWindow();
}

AppointmentServiceImpl::~AppointmentServiceImpl()
{
    // The listener captures this, so it must be stopped before the members it writes to are gone.
    subscription_.cancel();
}

AppointmentSources AppointmentServiceImpl::sources() const
{
    return dependencies_.sources ? dependencies_.sources()
                                 : AppointmentSources::of(*dependencies_.entities, *dependencies_.links);
}

Stream<SharedAppointments> AppointmentServiceImpl::joined(const AppointmentSources& tables) const
{
    // The lambda's parameters follow the appointments and then the tuple, position by position; a
    // new table has to be added at the same place in both. It captures the version callback by
    // value and not this, so the joining step does not depend on the service's lifetime.
    return dependencies_.details
                  ->observeSharedList<AppointmentWithDetails>(
                      tables.appointments,
                      std::make_tuple(tables.therapists, tables.patients, tables.treatmentLinks, tables.treatments,
                                      tables.complaints, tables.documents, tables.signatures, tables.prescriptions,
                                      tables.rooms, tables.office, tables.sentEmails),
                      [documentVersion = dependencies_.documentVersion](
                          const std::vector<Appointment>& appointments, const std::vector<Therapist>& therapists,
                          const std::vector<Patient>& patients, const std::vector<AppointmentTreatment>& links,
                          const std::vector<Treatment>& treatments, const std::vector<Complaint>& complaints,
                          const std::vector<OfficeDocument>& documents, const std::vector<PatientSignature>& signatures,
                          const std::vector<Prescription>& prescriptions, const std::vector<Room>& rooms,
                          const std::optional<Office>& office, const std::vector<SentEmail>& sentEmails) {
                          return joinAppointmentsWithDetails(appointments, therapists, patients, links, treatments,
                                                             complaints, documents, signatures, prescriptions, rooms,
                                                             office, sentEmails, documentVersion);
                      });
}

// Callers share one join with its last value replayed, as long as the appointments stream compares
// equal to the one it was built from. Once sources() gives a different one, a new join replaces
// the cached one; whoever already holds the old stream keeps it.
Stream<SharedAppointments> AppointmentServiceImpl::observeSharedAppointments()
{
    AppointmentSources tables = sources();
    if (shared_ && sharedFrom_ == tables.appointments)
        return *shared_;
    sharedFrom_ = tables.appointments;
    shared_ = joined(tables).shareReplay1();
    return *shared_;
}

// Narrows the appointments before the join, so that details are built just for those in scope. The
// result is not cached here: a second call builds a second join, which is why
// observeCurrentAppointmentsWithDetails adds its own shareReplay1.
Stream<SharedAppointments> AppointmentServiceImpl::observeSharedAppointmentsWithin(const AppointmentScope& scope)
{
    // Injected streams carry the full list, so the scope is applied in memory. The DAO query below
    // must select the same appointments as scope.contains for both ways to agree.
    if (dependencies_.sources) {
        AppointmentSources tables = dependencies_.sources();
        tables.appointments = tables.appointments.map([scope](const std::vector<Appointment>& all) {
            std::vector<Appointment> kept;
            for (const Appointment& appointment : all) {
                if (scope.contains(appointment))
                    kept.push_back(appointment);
            }
            return kept;
        });
        return joined(tables);
    }
    return joined(AppointmentSources::of(*dependencies_.entities, *dependencies_.links,
                                         dependencies_.appointments->observeWithin(scope)));
}

Stream<std::vector<AppointmentWithDetails>> AppointmentServiceImpl::observeAppointmentsWithDetails()
{
    return observeSharedAppointments().map([](const SharedAppointments& list) { return *list; });
}

Stream<std::vector<AppointmentWithDetails>> AppointmentServiceImpl::filtered(std::function<bool(const Appointment&)> keep)
{
    // The filter runs anew on each delivery of the shared join and copies the matching records, so
    // a caller's list is independent of the shared one.
    return observeSharedAppointments().map([keep = std::move(keep)](const SharedAppointments& list) {
        std::vector<AppointmentWithDetails> kept;
        for (const AppointmentWithDetails& details : *list) {
            if (keep(details.appointment))
                kept.push_back(details);
        }
        return kept;
    });
}

Stream<std::vector<AppointmentWithDetails>> AppointmentServiceImpl::observeAppointmentsForPatient(qint64 patientId)
{
    return filtered([patientId](const Appointment& appointment) { return appointment.patientId == patientId; });
}

Stream<std::vector<AppointmentWithDetails>> AppointmentServiceImpl::observeAppointmentsForPrescriptionForPatient(
    qint64 prescriptionId)
{
    return filtered([prescriptionId](const Appointment& appointment) { return appointment.prescriptionId == prescriptionId; });
}

namespace {

// What observeCurrentAppointmentsWithDetails holds at `now`: a day-wide margin around the badges' reach, so
// that the scope stays the same for a whole day whatever the time zone.
AppointmentScope currentScopeAt(const DateTime& now)
{
    // Cutting to local midnight before going back makes calls on the same day yield equal scopes,
    // which the cache comparison needs. At 14:30 on 25 March the scope starts on 3 March at 00:00.
    const DateTime local = now.toLocal();
    return AppointmentScope{.from = DateTime::local(local.year(), local.month(), local.day()).addCalendarDays(-22),
                            .byEnd = true,
                            .withRequests = true};
}

} // namespace

// Default for implementations without a narrower query: the full list. AppointmentServiceImpl
// overrides it with a scoped one.
Stream<std::vector<AppointmentWithDetails>> AppointmentService::observeCurrentAppointmentsWithDetails()
{
    return observeAppointmentsWithDetails();
}

// Emits the list's size whenever the joined list is delivered. The emission is the signal: an
// edited appointment can repeat the same number, so a listener that skips equal values would miss
// it.
Stream<qint64> AppointmentService::observeAppointmentChanges()
{
    return observeAppointmentsWithDetails().map(
        [](const std::vector<AppointmentWithDetails>& all) { return qint64(all.size()); });
}

Stream<std::vector<AppointmentWithDetails>> AppointmentServiceImpl::observeCurrentAppointmentsWithDetails()
{
    AppointmentScope scope = currentScopeAt(DateTime::now(*dependencies_.clock));
    // The stream is reused while the scope is unchanged. The first call on a new day finds a
    // different scope and builds a new stream; one handed out earlier keeps its old start date.
    if (current_ && currentScope_ && *currentScope_ == scope)
        return *current_;
    currentScope_ = std::make_shared<AppointmentScope>(scope);
    current_ = observeSharedAppointmentsWithin(scope)
                   .map([](const SharedAppointments& list) { return *list; })
                   .shareReplay1();
    return *current_;
}

Stream<qint64> AppointmentServiceImpl::observeAppointmentChanges()
{
    // The DAO's row count spares the whole join. Injected sources have to be observed themselves,
    // and without a DAO there is no count to ask for, so both cases use the base version.
    if (dependencies_.sources || !dependencies_.appointments)
        return AppointmentService::observeAppointmentChanges();
    return dependencies_.appointments->observeRowCount();
}

Stream<std::optional<Appointment>> AppointmentServiceImpl::observeAppointment(qint64 appointmentId)
{
    return dependencies_.entities->observeById<Appointment>(appointmentId);
}

// Not a coroutine itself: it reads the clock and the members at once and hands a shared DAO to
// therapistRange. The span is counted in hours from now, so 2 weeks are 336 hours.
QCoro::Task<std::vector<Appointment>> AppointmentServiceImpl::getUpcomingAppointmentsForTherapist(qint64 therapistId, int weeks)
{
    const DateTime now = DateTime::now(*dependencies_.clock);
    return therapistRange(dependencies_.appointments, therapistId, now, now.add(std::chrono::hours(24 * 7 * weeks)));
}

QCoro::Task<std::map<qint64, QList<DateTimeRange>>> AppointmentService::getUpcomingBusyRangesForTherapists(
    std::vector<qint64> therapistIds, int weeks)
{
    std::map<qint64, QList<DateTimeRange>> busy;
    for (const qint64 id : therapistIds) {
        // The lookup creates the entry, so a therapist without appointments still appears with an
        // empty list. The reference stays valid across the co_await below, because std::map does
        // not move its elements when others are inserted.
        QList<DateTimeRange>& ranges = busy[id];
        for (const Appointment& appointment : co_await getUpcomingAppointmentsForTherapist(id, weeks))
            ranges.append(DateTimeRange{appointment.start, appointment.end});
    }
    co_return busy;
}

// Replaces the base version's one read per therapist with a single DAO call for all ids.
QCoro::Task<std::map<qint64, QList<DateTimeRange>>> AppointmentServiceImpl::getUpcomingBusyRangesForTherapists(
    std::vector<qint64> therapistIds, int weeks)
{
    const DateTime now = DateTime::now(*dependencies_.clock);
    // The local copy keeps the DAO alive while the coroutine is suspended, without reaching back
    // into the service.
    const std::shared_ptr<AppointmentDao> dao = dependencies_.appointments;
    co_return co_await dao->getBusyRangesForTherapistsWithinRange(std::move(therapistIds), now,
                                                                  now.add(std::chrono::hours(24 * 7 * weeks)));
}

QCoro::Task<std::vector<Appointment>> AppointmentServiceImpl::getUpcomingAppointmentsForPatientIncludingTheCurrentWeek(
    qint64 patientId, int weeks)
{
    const DateTime now = DateTime::now(*dependencies_.clock);
    // Goes back to this week's Monday at midnight, with weekday() counting from 1 for Monday: on
    // Wednesday the 14th, 14 - 2 gives the 12th. On Wednesday the 1st the day becomes -1, which
    // relies on DateTime::local carrying over into the previous month. The end still counts from
    // now, not from Monday.
    const DateTime monday = DateTime::local(now.year(), now.month(), now.day() - (now.weekday() - 1));
    return patientRange(dependencies_.appointments, patientId, monday, now.add(std::chrono::hours(24 * 7 * weeks)));
}

void AppointmentServiceImpl::setCalendarEventWindowForAnchor(const DateTime& anchor)
{
    const auto [start, end] = windowAround(anchor);
    // Anchors in the same month give the same window, so moving from 3 May to 28 May starts no new
    // query.
    if (start.isAtSameMomentAs(windowStart_) && end.isAtSameMomentAs(windowEnd_))
        return;
    windowStart_ = start;
    windowEnd_ = end;
    // The events stay until the new window's own query has delivered, then are rebuilt once.
    listenToWindow();
}

void AppointmentServiceImpl::resetCalendarEventWindowToDefault()
{
    setCalendarEventWindowForAnchor(DateTime::now(*dependencies_.clock));
}

void AppointmentServiceImpl::listenToWindow()
{
    // The old subscription goes first; otherwise a late list for the previous window could be
    // filtered with the new bounds and overwrite the events.
    subscription_.cancel();
    subscription_ = observeSharedAppointmentsWithin(AppointmentScope{.from = windowStart_, .before = windowEnd_})
                        .listen(
                            [this](const SharedAppointments& list) {
                                latest_ = list;
                                devLog(u"Data changed. Rebuilding calendar events..."_s);
                                updateCalendarEvents();
                            },
                            [](std::exception_ptr error) {
                                // An error is logged and nothing else: latest_ and the events
                                // already in the store stay as they are.
                                devLog(u"Error observing data streams: "_s + describeError(error));
                            });
}

void AppointmentServiceImpl::updateCalendarEvents()
{
    // Filters again although the query is scoped, since deleted, fee-free cancelled and
    // zero-length appointments must not become events.
    const QList<AppointmentEvent> events = calendarEventsFor(latest_, windowStart_, windowEnd_);
    // The whole set is exchanged, so events of removed appointments or of an earlier window
    // disappear without being tracked one by one.
    dependencies_.calendar->mainEventStore.replaceAll(events);
    devLog(u"🗓️ Calendar events rebuilt: "_s + QString::number(events.size()) + u" events."_s);
}
