/*
 * Keeps the state behind one appointment's detail page current and carries out the page's actions.
 * The constructor subscribes to live queries; their callbacks write into AppointmentDetailState or
 * into members beside it, and the derived values are computed from both on demand. An appointment
 * action copies the current row, changes a field, saves it through writeAppointment and reports by
 * toast. Since the page can close while a coroutine is suspended, a life token taken before an
 * await is tested before the object is used again. Fee positions go the other way: the state
 * changes first, then the whole list is queued for a detached writer that may outlive the page.
 */
#include "app/ui/office/screens/appointments/detail/appointment_detail_view_model.h"
#include "app/data/services/patients/questionnaire_link.h"

#include <algorithm>
#include <deque>
#include <map>

#include "app/data/database/daos/heilpraktiker_service_block_item_dao.h"
#include "app/data/database/daos/patient_signature_dao.h"
#include "app/data/entities/appointment_heilpraktiker_item.h"
#include "app/data/entities/appointment_treatment.h"
#include "app/data/entities/user_role.h"
#include "app/data/services/access/app_lock_service.h"
#include "app/data/services/access/permission_service.h"
#include "app/data/services/appointmentfinder/room_occupancy_utils.h"
#include "app/data/services/appointments/appointment_service.h"
#include "app/data/services/complaints/complaint_service.h"
#include "app/data/services/complaints/pain_area_service.h"
#include "app/data/services/media/patient_image_service.h"
#include "app/data/services/office/image_picker.h"
#include "app/data/services/office/office_service.h"
#include "app/data/services/patients/patient_service.h"
#include "app/data/services/prescriptions/prescription_reports.h"
#include "app/data/services/prescriptions/prescription_service.h"
#include "app/data/services/universal/universal_association_service.h"
#include "app/data/services/universal/universal_entity_service.h"
#include "app/data/services/universal/universal_one_to_many_service.h"
#include "app/ui/office/screens/shared/patient_documents_view_model.h"
#include "platform/async/detach.h"
#include "platform/async/outcome.h"
#include "platform/backend/backend_client.h"
#include "platform/errors/error_hook.h"
#include "platform/log/dev_log.h"
#include "platform/reactive/first.h"

using namespace Qt::StringLiterals;

namespace {

// Appended to a success message once the flush reports a prepared mail; the status change, the
// request confirmation and the bulk cancellation share this text.
const QString kMailPrepared = u"E-Mail liegt in Kürze unter Nachrichten › Freigabe bereit."_s;

// The line that says why the patient's e-mail about the change was not prepared.
QString notPreparedMail(const QString& reason)
{
    // The leading line break puts the reason on its own line below the success message it is
    // appended to.
    return u"\nKeine E-Mail an den Patienten vorbereitet: "_s + reason;
}

// A no-show does not count as cancelled. Moving from planned to didNotShowUp therefore crosses no
// cancellation border in changeState and needs neither its permission check nor a change mail.
bool isCancelled(AppointmentStatus status)
{
    return status == AppointmentStatus::canceledByOffice || status == AppointmentStatus::canceledByPatient
           || status == AppointmentStatus::canceledLate;
}

// For subscriptions whose failure should not disturb the user: the value delivered last stays in
// place and no toast appears.
void ignoreError(std::exception_ptr) {}

} // namespace

// The base class is initialised before d_, so dependencies.toasts is read before the dependencies
// are moved away. The state gets a copy of the appointment, which leaves the parameter usable in
// the body.
AppointmentDetailViewModel::AppointmentDetailViewModel(Dependencies dependencies, AppointmentWithDetails appointment,
                                                       QObject* parent)
    : StateViewModel<AppointmentDetailState>(AppointmentDetailState{.appointment = appointment}, dependencies.toasts,
                                             parent),
      d_(std::move(dependencies))
{
    // The report text lives outside the state because the editor changes it before anything is
    // saved. It starts from the stored row, with an empty text for a missing report.
    reportText_ = appointment.appointment.report.value_or(QString());
    // The id-based listeners read their ids from the initial state at this point and keep them, so
    // a later change of prescription or patient does not move a subscription to another id.
    listenForPrescription();
    listenForPrescriptionAppointmentDetails();
    listenForPrescriptionInvoices();
    listenForNoShowInvoice();
    listenForPatient();
    listenForAppointment();
    listenForPatientAppointments();
    listenForTherapistDayAppointments();
    listenForPainAreas();
    listenForComplaints();
    listenForPatientImages();
    listenForSignatures();
    listenForOfficeDocuments();
    listenForTreatments();
    listenForRooms();
    listenForRoomManagement();
    // This stream is optional; without it the flag keeps its initial value.
    if (d_.isSingleTherapistPractice) {
        listenTo(*d_.isSingleTherapistPractice, [this](const bool& single) {
            isSingleTherapistPractice_ = single;
            notifyListeners();
        }, ignoreError);
    }
    // The therapists decide, together with the current type, which appointment types
    // availableAppointmentTypes offers.
    listenTo(d_.entities->observe<Therapist>(), [this](const std::vector<Therapist>& therapists) {
        therapists_ = therapists;
        notifyListeners();
    }, ignoreError);
    // A constructor cannot await, so the fee data loads detached and reaches the state when it is
    // complete. For other therapists the load is skipped.
    if (appointment.therapist.isHeilpraktiker())
        detach(loadHeilpraktikerData());
}

AppointmentDetailViewModel::~AppointmentDetailViewModel() = default;

QWidget* AppointmentDetailViewModel::context() const
{
    return dialogParent();
}

// Builds an error handler that drops the exception's details and shows the fixed message. The
// handler captures this, so it may only be handed to something that ends with the view model, as
// the subscriptions here do.
std::function<void(std::exception_ptr)> AppointmentDetailViewModel::toastOnError(const QString& message)
{
    return [this, message](std::exception_ptr) { toastService().logError(context(), message); };
}

// Gives no id for a blocker or for an id of 0 or below. The patient listeners, the uploads and the
// anamnesis save all start from this answer and do nothing without it.
std::optional<qint64> AppointmentDetailViewModel::patientId() const
{
    const Appointment& appointment = state().appointment.appointment;
    if (appointment.blocker || appointment.patientId <= 0)
        return std::nullopt;
    return appointment.patientId;
}

// An address made of spaces alone counts as missing, so no change mail is requested for it.
bool AppointmentDetailViewModel::patientHasEmail() const
{
    const std::optional<QString>& email = state().appointment.patient.email;
    return email && !email->trimmed().isEmpty();
}

// Without an app lock the session counts as an office session, not as a therapist's.
bool AppointmentDetailViewModel::isTherapistSession() const
{
    return d_.appLock && d_.appLock->state().isTherapistAccess();
}

// The therapist id is passed on for a therapist session only. isTherapistSession() being true also
// proves that the app lock exists before it is dereferenced.
IndicatorViewer AppointmentDetailViewModel::indicatorViewer() const
{
    return {isTherapistSession() ? d_.appLock->state().activeTherapistId : std::nullopt};
}

// Holds the edited text in memory without saving it; overviewHintCount judges an empty report by
// this text. Equal text returns early, so setting the same value again causes no notification.
void AppointmentDetailViewModel::setReportText(const QString& text)
{
    if (text == reportText_)
        return;
    reportText_ = text;
    notifyListeners();
}

void AppointmentDetailViewModel::setActiveTab(int index)
{
    activeTab_ = index;
    notifyListeners();
}

// --- Listeners ---

void AppointmentDetailViewModel::listenForPrescription()
{
    // An appointment without a prescription gets no subscription, and state().prescription keeps
    // its initial value.
    const std::optional<qint64> id = state().appointment.appointment.prescriptionId;
    if (!id)
        return;
    listenTo(d_.prescriptions->observePrescriptionWithDetailsById(*id), [this](const PrescriptionWithDetails& prescription) {
        update([&](AppointmentDetailState& s) { s.prescription = prescription; });
    }, toastOnError(u"Fehler beim Laden des Rezepts."_s));
}

void AppointmentDetailViewModel::listenForPrescriptionAppointmentDetails()
{
    const std::optional<qint64> id = state().appointment.appointment.prescriptionId;
    if (!id)
        return;
    // This list feeds the neighbours within the prescription, the bulk cancellation, the count of
    // missing reports and the printout. It sits outside the state, so its change has to be
    // announced by hand.
    listenTo(d_.appointments->observeAppointmentsForPrescriptionForPatient(*id),
             [this](const std::vector<AppointmentWithDetails>& appointments) {
                 prescriptionAppointments_ = appointments;
                 notifyListeners();
             }, ignoreError);
}

// Reduces the whole invoice list to one flag, which blocks status changes, deletion, detaching and
// bulk cancellation. Listeners are notified only when the flag flips, not for each unrelated
// invoice.
void AppointmentDetailViewModel::listenForPrescriptionInvoices()
{
    const std::optional<qint64> id = state().appointment.appointment.prescriptionId;
    if (!id)
        return;
    listenTo(d_.entities->observe<Invoice>(), [this, id](const std::vector<Invoice>& invoices) {
        const bool billed = appointment_detail::prescriptionBilled(invoices, id);
        if (billed == isPrescriptionBilled_)
            return;
        isPrescriptionBilled_ = billed;
        notifyListeners();
    }, toastOnError(u"Fehler beim Laden der Rechnungen."_s));
}

void AppointmentDetailViewModel::listenForNoShowInvoice()
{
    const std::optional<qint64> id = state().appointment.appointment.id;
    if (!id)
        return;
    listenTo(d_.entities->observe<Invoice>(), [this, id](const std::vector<Invoice>& invoices) {
        std::optional<Invoice> found = appointment_detail::noShowInvoiceFor(invoices, id);
        // Comparing ids alone is not enough: no invoice and an invoice without an id both give an
        // empty id. In that case before equals after, and only the has_value() comparison shows
        // that something appeared or vanished.
        const std::optional<qint64> before = noShowInvoice_ ? noShowInvoice_->id : std::nullopt;
        const std::optional<qint64> after = found ? found->id : std::nullopt;
        const bool changed = before != after || noShowInvoice_.has_value() != found.has_value();
        // Stored even when nothing counts as changed, so the kept invoice has the latest contents
        // although no notification goes out.
        noShowInvoice_ = std::move(found);
        if (changed)
            notifyListeners();
    }, toastOnError(u"Fehler beim Laden der Rechnungen."_s));
}

void AppointmentDetailViewModel::listenForPatient()
{
    const std::optional<qint64> id = patientId();
    if (!id)
        return;
    listenTo(d_.patients->observePatientWithDetailsById(*id), [this](const std::optional<PatientWithDetails>& patient) {
        update([&](AppointmentDetailState& s) { s.patientWithDetails = patient; });
    }, toastOnError(u"Fehler beim Laden des Patienten."_s));
}

// Makes the observed row the page's source for the appointment. Actions such as updateRoom or
// updateNote leave the state alone after saving and rely on this subscription to bring the new row
// back.
void AppointmentDetailViewModel::listenForAppointment()
{
    const std::optional<qint64> id = state().appointment.appointment.id;
    if (!id)
        return;
    listenTo(d_.appointments->observeAppointment(*id), [this](const std::optional<Appointment>& appointment) {
        if (appointment) {
            // When the delivered row carries a different report, it replaces the text held for the
            // editor. This happens before update(), so whoever reacts to the state change already
            // reads the matching text.
            const QString report = appointment->report.value_or(QString());
            if (report != reportText_)
                reportText_ = report;
            update([&](AppointmentDetailState& s) {
                s.observedAppointment = appointment;
                // The query delivers the bare row; copyWith replaces that part and leaves the
                // patient, the therapist and the treatments as they were.
                s.appointment = s.appointment.copyWith({.appointment = *appointment});
            });
        } else {
            // When the row is gone only the observed copy is dropped. state().appointment keeps
            // the last known row, so the page still has something to show.
            update([](AppointmentDetailState& s) { s.observedAppointment.reset(); });
        }
        // The next appointment is worked out relative to the current one, so a moved or vanished
        // row can change it even when the patient's list stays the same.
        updateNextAppointment();
    }, toastOnError(u"Fehler beim Laden des Termins."_s));
}

void AppointmentDetailViewModel::listenForPatientAppointments()
{
    const std::optional<qint64> id = patientId();
    if (!id)
        return;
    listenTo(d_.appointments->observeAppointmentsForPatient(*id),
             [this](const std::vector<AppointmentWithDetails>& appointments) {
                 // The new list is announced first; updateNextAppointment notifies a second time
                 // if the next appointment turns out to be another one.
                 patientAppointments_ = appointments;
                 notifyListeners();
                 updateNextAppointment();
             }, toastOnError(u"Fehler beim Laden der Termine."_s));
}

// Subscribes only if a therapist session is active when the page is built.
void AppointmentDetailViewModel::listenForTherapistDayAppointments()
{
    if (!isTherapistSession())
        return;
    listenTo(d_.appointments->observeAppointmentsWithDetails(), [this](const std::vector<AppointmentWithDetails>& all) {
        // The lock is asked again at each delivery because the session can change while the page
        // is open. Without an active therapist the previous day list stays as it is.
        const std::optional<qint64> therapistId =
            isTherapistSession() ? d_.appLock->state().activeTherapistId : std::optional<qint64>();
        if (!therapistId)
            return;
        therapistDayAppointments_ = appointment_detail::therapistDayAppointments(all, *therapistId, clock());
        notifyListeners();
    }, ignoreError);
}

void AppointmentDetailViewModel::listenForPainAreas()
{
    const std::optional<qint64> id = patientId();
    // The pain area service is an optional dependency; without it, or without a patient, the list
    // keeps its initial value.
    if (!id || !d_.painAreas)
        return;
    listenTo(d_.painAreas->observePainAreasForPatient(*id), [this](const std::vector<PainArea>& areas) {
        update([&](AppointmentDetailState& s) { s.painAreas = areas; });
    }, toastOnError(u"Fehler beim Laden der Beschwerden."_s));
}

void AppointmentDetailViewModel::listenForComplaints()
{
    const std::optional<qint64> id = patientId();
    if (!id || !d_.complaints)
        return;
    listenTo(d_.complaints->observeForPatient(*id), [this](const std::vector<Complaint>& complaints) {
        update([&](AppointmentDetailState& s) { s.complaints = complaints; });
    }, ignoreError);
}

// Shows the patient's pictures without the documents stored among the images. The subscription
// delivers what is to be shown, while the load started at the end makes the service fetch.
void AppointmentDetailViewModel::listenForPatientImages()
{
    const std::optional<qint64> id = patientId();
    if (!id || !d_.images)
        return;
    listenTo(d_.images->observeImagesForPatient(*id), [this](const std::vector<PatientImage>& images) {
        std::vector<PatientImage> pictures;
        std::copy_if(images.begin(), images.end(), std::back_inserter(pictures),
                     [](const PatientImage& image) { return !image.isDocument(); });
        update([&](AppointmentDetailState& s) { s.patientImages = std::move(pictures); });
    }, toastOnError(u"Fehler beim Laden der Bilder."_s));
    // Detached, since the constructor cannot wait. The load reports its own failure, and its
    // result is not needed here.
    detach(loadPatientImages(*id));
}

void AppointmentDetailViewModel::listenForSignatures()
{
    const std::optional<qint64> id = patientId();
    if (!id || !d_.signatures)
        return;
    // The signatures serve both anamnesisMissing and consentPendingCount. refreshSignatures reads
    // the same query once when a save has to be visible at once.
    listenTo(d_.signatures->observeByPatient(*id), [this](const std::vector<PatientSignature>& signatures) {
        update([&](AppointmentDetailState& s) { s.signatures = signatures; });
    }, ignoreError);
}

void AppointmentDetailViewModel::listenForOfficeDocuments()
{
    listenTo(d_.entities->observe<OfficeDocument>(), [this](const std::vector<OfficeDocument>& documents) {
        update([&](AppointmentDetailState& s) { s.officeDocuments = documents; });
    }, ignoreError);
}

void AppointmentDetailViewModel::listenForTreatments()
{
    listenTo(d_.entities->observe<Treatment>(), [this](const std::vector<Treatment>& treatments) {
        update([&](AppointmentDetailState& s) { s.availableTreatments = treatments; });
    }, toastOnError(u"Fehler beim Laden der Behandlungen."_s));
}

void AppointmentDetailViewModel::listenForRooms()
{
    listenTo(d_.entities->observe<Room>(), [this](const std::vector<Room>& rooms) {
        // The delivered list is const, so a copy is sorted. Case is ignored and characters are
        // compared one by one: "Raum 10" comes before "raum 2" because 1 sorts before 2. Equal
        // names keep the order of the query.
        std::vector<Room> sorted = rooms;
        std::stable_sort(sorted.begin(), sorted.end(), [](const Room& a, const Room& b) {
            return a.name.compare(b.name, Qt::CaseInsensitive) < 0;
        });
        update([&](AppointmentDetailState& s) { s.rooms = std::move(sorted); });
    }, toastOnError(u"Fehler beim Laden der Räume."_s));
}

void AppointmentDetailViewModel::listenForRoomManagement()
{
    if (!d_.office)
        return;
    listenTo(d_.office->observeOffice(), [this](const std::optional<Office>& office) {
        office_ = office;
        // A missing office and an unset flag both count as switched off.
        const bool rooms = office && office->roomManagementEnabled.value_or(false);
        const bool homeVisits = office && office->homeVisitsEnabled.value_or(false);
        if (rooms != state().roomManagementEnabled || homeVisits != state().homeVisitsEnabled) {
            update([&](AppointmentDetailState& s) {
                s.roomManagementEnabled = rooms;
                s.homeVisitsEnabled = homeVisits;
            });
        } else {
            // office_ is kept outside the state and consentPendingCount reads it. A change that
            // leaves both flags alone must therefore still be announced.
            notifyListeners();
        }
    }, ignoreError);
}

// Called from the two listeners that supply its inputs, the patient's appointments and the current
// row. Whichever arrives first, the second call corrects the result, and an unchanged result
// causes no notification.
void AppointmentDetailViewModel::updateNextAppointment()
{
    std::optional<AppointmentWithDetails> next =
        appointment_detail::nextAppointment(patientAppointments_, currentAppointment());
    if (appointment_detail::sameNextAppointment(next, nextAppointment_))
        return;
    nextAppointment_ = std::move(next);
    notifyListeners();
}

// Starts the service's load and tracks it in isImagesLoading. The returned pictures are not used;
// the ones shown come from the subscription in listenForPatientImages.
QCoro::Task<void> AppointmentDetailViewModel::loadPatientImages(qint64 patientId)
{
    // Tested and set without an await in between, so a call during a running load returns at once.
    if (state().isImagesLoading)
        co_return;
    const auto alive = lifeToken();
    update([](AppointmentDetailState& s) { s.isImagesLoading = true; });
    // The local pointer keeps the service alive while the load is suspended, even if the view
    // model and its dependencies are destroyed meanwhile. Other coroutines below take such copies
    // for the same reason.
    const std::shared_ptr<PatientImageService> images = d_.images;
    QCoro::Task<std::vector<PatientImage>> load = images->loadImagesForPatient(patientId);
    const Outcome<std::vector<PatientImage>> loaded = co_await outcomeOf(std::move(load));
    if (!alive)
        co_return;
    if (loaded.error)
        toastService().logError(context(), u"Bilder konnten nicht geladen werden."_s);
    // Reached after an error too; a flag left set would block later loads.
    update([](AppointmentDetailState& s) { s.isImagesLoading = false; });
}

// --- Derived values ---

bool AppointmentDetailViewModel::canDeleteAppointment() const
{
    // Requires an admin, a stored row and an unbilled prescription. Without an app lock nobody
    // counts as admin and the answer is false.
    return d_.appLock && d_.appLock->state().effectiveRole() == UserRole::admin && currentAppointment().id
           && !isPrescriptionBilled_;
}

bool AppointmentDetailViewModel::canDetachFromPrescription() const
{
    // As for deletion, but the row must belong to a prescription.
    return d_.appLock && d_.appLock->state().effectiveRole() == UserRole::admin
           && currentAppointment().prescriptionId && !isPrescriptionBilled_;
}

int AppointmentDetailViewModel::consentPendingCount() const
{
    // The helper takes a QList, hence the copy. Counting is left to PatientDocumentsViewModel, so
    // the badge here follows the same rule as that view model.
    const QList<OfficeDocument> documents(state().officeDocuments.begin(), state().officeDocuments.end());
    return PatientDocumentsViewModel::pendingConsentCount(office_, documents, state().signatures);
}

bool AppointmentDetailViewModel::prescriptionComplete() const
{
    return appointment_detail::prescriptionComplete(state().prescription);
}

bool AppointmentDetailViewModel::prescriptionIsFull() const
{
    return appointment_detail::prescriptionFull(state().prescription);
}

QList<AppointmentIndicator> AppointmentDetailViewModel::overviewIndicators() const
{
    return appointment_detail::overviewIndicators(state().appointment, prescriptionComplete(), IndicatorMoment(clock()));
}

bool AppointmentDetailViewModel::anamnesisMissing() const
{
    return appointment_detail::anamnesisMissing(isTherapistSession(), state().patientWithDetails.has_value(),
                                                state().appointment.anamnesisMissing, state().signatures);
}

int AppointmentDetailViewModel::overviewHintCount() const
{
    const Appointment& current = currentAppointment();
    const IndicatorViewer viewer = indicatorViewer();
    return appointment_detail::overviewHintCount(
        {.indicators = overviewIndicators(),
         .therapistSession = isTherapistSession(),
         .reportEmpty = reportText_.trimmed().isEmpty(),
         .pastPlanned = current.isPastPlanned(clock()),
         .completed = current.appointmentStatus() == AppointmentStatus::completed,
         .foreign = AppointmentIndicators::isForeignForActiveTherapist(state().appointment, viewer),
         .anamnesisMissing = anamnesisMissing()});
}

int AppointmentDetailViewModel::overviewTabBadgeCount() const
{
    // Builds on overviewHintCount and adds the pending consents; how they combine depends on
    // whether a therapist is looking.
    return appointment_detail::overviewTabBadgeCount(overviewHintCount(), consentPendingCount(), isTherapistSession());
}

QList<AppointmentType> AppointmentDetailViewModel::availableAppointmentTypes() const
{
    return appointment_detail::availableAppointmentTypes(therapists_, currentAppointment().type);
}

AppointmentNeighbours AppointmentDetailViewModel::prescriptionSequence() const
{
    return appointment_detail::prescriptionSequence(prescriptionAppointments_, state().appointment.appointment.id);
}

AppointmentNeighbours AppointmentDetailViewModel::therapistDay() const
{
    return appointment_detail::therapistDay(therapistDayAppointments_, state().appointment.appointment.id,
                                            state().appointment.therapist.firstName);
}

bool AppointmentDetailViewModel::canCreateNoShowInvoice() const
{
    // Only a no-show or a late cancellation qualifies. Cancellations with the status
    // canceledByPatient or canceledByOffice do not.
    const AppointmentStatus status = currentAppointment().appointmentStatus();
    return status == AppointmentStatus::didNotShowUp || status == AppointmentStatus::canceledLate;
}

// Computed from the clock at the moment of the call. The confirmation dialog and the cancellation
// itself each ask anew, so their answers can differ if time passes in between.
std::vector<AppointmentWithDetails> AppointmentDetailViewModel::futureCancelablePrescriptionAppointments() const
{
    return appointment_detail::futureCancelableAppointments(prescriptionAppointments_, isPrescriptionBilled_, clock());
}

int AppointmentDetailViewModel::missingPrescriptionReportCount() const
{
    // The report helper works on plain rows, so the appointment is taken out of each detailed
    // entry first.
    std::vector<Appointment> rows;
    rows.reserve(prescriptionAppointments_.size());
    for (const AppointmentWithDetails& entry : prescriptionAppointments_)
        rows.push_back(entry.appointment);
    return int(appointmentsWithoutReport(rows, clock()).size());
}

// --- Actions ---

QCoro::Task<bool> AppointmentDetailViewModel::writeAppointment(Appointment appointment)
{
    // Shared by the actions that save a whole row. After the await it touches only locals, so it
    // can finish after the view model is gone; callers must test their own life token before going
    // on.
    const std::shared_ptr<UniversalEntityService> entities = d_.entities;
    QCoro::Task<bool> write = entities->update<Appointment>(std::move(appointment));
    const Outcome<bool> written = co_await outcomeOf(std::move(write));
    // An exception, a missing value and a false answer all become false. Callers can tell that the
    // save failed, but not why.
    co_return !written.error && written.value.value_or(false);
}

// Runs its checks from cheap to costly before writing: billed prescription, permission, free place
// on the prescription. After a successful write it decides whether the patient is due a change
// mail.
QCoro::Task<void> AppointmentDetailViewModel::changeState(AppointmentStatus status, std::optional<QString> statusReason)
{
    if (isPrescriptionBilled_) {
        toastService().logInfo(context(), u"Das Rezept wurde bereits abgerechnet – der Status kann nicht mehr geändert werden."_s);
        co_return;
    }
    // A copy, because listeners may replace the current row during the awaits below while the old
    // status is still needed for the mail decision.
    const Appointment current = currentAppointment();
    const bool wasCancelled = isCancelled(current.appointmentStatus());
    const bool becomesCancelled = isCancelled(status);
    // The permission is needed only when the cancelled border is crossed. Planned to canceledLate
    // or canceledLate to planned asks for it; planned to completed or canceledByPatient to
    // canceledLate does not.
    if (wasCancelled != becomesCancelled) {
        if (const std::optional<QString> block = d_.permissions->appointmentTimeChangeBlock(u"Termine absagen"_s)) {
            toastService().logBlocked(context(), *block);
            co_return;
        }
    }
    const auto alive = lifeToken();
    // Reactivating would take up a place on the prescription again, so a full one ends the action
    // here. The dialog only informs: its answer is ignored and nothing is written either way.
    if (wasCancelled && !becomesCancelled && prescriptionIsFull()) {
        if (d_.prompts.confirm) {
            AppointmentDetailQuestion question{
                .title = u"Rezept ist bereits voll"_s,
                .message = u"Der abgesagte Termin kann nicht reaktiviert werden — das Rezept hat seine Terminanzahl "
                           u"bereits erreicht. Bitte sag zuerst einen anderen Termin des Rezepts ab."_s,
                .confirmLabel = u"Verstanden"_s};
            co_await d_.prompts.confirm(context(), std::move(question));
        }
        co_return;
    }
    // A blank reason is treated as none, and a real one is stored without surrounding spaces.
    std::optional<QString> reason;
    if (statusReason && !statusReason->trimmed().isEmpty())
        reason = statusReason->trimmed();
    // A planned or completed appointment carries no reason, even if the caller passed one.
    if (status == AppointmentStatus::planned || status == AppointmentStatus::completed)
        reason.reset();
    Appointment updated = current;
    updated.status = dbValue(status);
    // Assigned in every case, so a reason left from an earlier cancellation disappears when none
    // is given now.
    updated.statusReason = reason;
    const bool written = co_await writeAppointment(updated);
    if (!alive)
        co_return;
    if (!written) {
        // Going back to planned claims the time slot again, so that message names an occupied slot
        // as a possible cause.
        toastService().logError(context(), status == AppointmentStatus::planned
                                               ? u"Fehler beim Ändern des Status. Der Zeitraum ist möglicherweise bereits belegt."_s
                                               : u"Fehler beim Ändern des Status."_s);
        co_return;
    }
    // A mail is due only if the cancelled border was crossed, the patient has an address and the
    // appointment is not over. The end decides, not the start: for one from 14:00 to 15:00, a
    // cancellation at 14:30 still leads to a mail, one at 15:05 does not.
    const bool mailDue = wasCancelled != becomesCancelled && patientHasEmail() && updated.end.isAfter(DateTime::now(clock()));
    if (!mailDue) {
        toastService().logInfo(context(), u"Status erfolgreich geändert."_s);
        co_return;
    }
    // Set before the mails are requested, as confirmRequest and the bulk cancellation also do.
    if (d_.heldMailTriggeredByUser)
        d_.heldMailTriggeredByUser->setValue(true);
    const ChangeMailFlush mail = co_await prepareChangeMails();
    if (!alive)
        co_return;
    // The status is already saved at this point, so a failed mail only adds its reason to the
    // success message as a warning. Without a reason the plain success message is shown.
    if (!mail.prepared) {
        if (mail.failure)
            toastService().logWarning(context(), u"Status erfolgreich geändert."_s + notPreparedMail(*mail.failure));
        else
            toastService().logInfo(context(), u"Status erfolgreich geändert."_s);
        co_return;
    }
    // The toast's button may be pressed after the view model is gone. The action therefore
    // captures a copy of the function and a QPointer, which turns null when the page is destroyed,
    // and not this.
    std::function<void(QWidget*)> openMails = d_.openPendingMails;
    QPointer<QWidget> page = dialogParentPointer();
    toastService().logInfoWithAction(context(), u"Status erfolgreich geändert. "_s + kMailPrepared, u"Zur E-Mail"_s,
                                     [openMails, page] {
                                         if (openMails)
                                             openMails(page.data());
                                     });
}

QCoro::Task<ChangeMailFlush> AppointmentDetailViewModel::prepareChangeMails()
{
    if (!d_.prepareChangeMails)
        co_return ChangeMailFlush{};
    // The callable is copied into the coroutine frame: if it is a lambda coroutine, its captures
    // must live until the task it returned has finished.
    const std::function<QCoro::Task<ChangeMailFlush>()> prepare = d_.prepareChangeMails;
    const ChangeMailFlush flush = co_await prepare();
    co_return flush;
}

// Turns a requested appointment into a planned one. The status test and the processing flag
// together keep a second click from writing again.
QCoro::Task<void> AppointmentDetailViewModel::confirmRequest()
{
    if (isProcessingRequest_ || currentAppointment().appointmentStatus() != AppointmentStatus::requested)
        co_return;
    const auto alive = lifeToken();
    // Set before the first await, so nothing can slip in between the test above and this line.
    // declineRequest uses the same flag, which keeps the two answers from overlapping.
    isProcessingRequest_ = true;
    notifyListeners();
    Appointment updated = currentAppointment();
    updated.status = dbValue(AppointmentStatus::planned);
    const bool written = co_await writeAppointment(updated);
    if (!alive)
        co_return;
    // The live query brings the row back later; until then a second click must not confirm again.
    if (written)
        update([&](AppointmentDetailState& s) { s.observedAppointment = updated; });
    if (written && patientHasEmail()) {
        // The confirmation reaches the patient as a change e-mail, which the backend prepares on request.
        if (d_.heldMailTriggeredByUser)
            d_.heldMailTriggeredByUser->setValue(true);
        const ChangeMailFlush mail = co_await prepareChangeMails();
        if (!alive)
            co_return;
        if (mail.prepared)
            toastService().logInfo(context(), u"Termin bestätigt. "_s + kMailPrepared);
        else if (mail.failure)
            toastService().logWarning(context(), u"Termin bestätigt."_s + notPreparedMail(*mail.failure));
        else
            toastService().logInfo(context(), u"Termin bestätigt."_s);
    } else if (written) {
        toastService().logInfo(context(), u"Termin bestätigt."_s);
    } else {
        toastService().logError(context(), u"Fehler beim Bestätigen. Der Zeitraum ist möglicherweise bereits belegt."_s);
    }
    // Every outcome arrives here while the view model lives; the early returns above apply only
    // once it is gone.
    isProcessingRequest_ = false;
    notifyListeners();
}

// Mirrors confirmRequest with the status canceledByOffice, but requests no change mail.
QCoro::Task<void> AppointmentDetailViewModel::declineRequest()
{
    if (isProcessingRequest_ || currentAppointment().appointmentStatus() != AppointmentStatus::requested)
        co_return;
    const auto alive = lifeToken();
    isProcessingRequest_ = true;
    notifyListeners();
    Appointment updated = currentAppointment();
    updated.status = dbValue(AppointmentStatus::canceledByOffice);
    updated.statusReason.reset();
    const bool written = co_await writeAppointment(updated);
    if (!alive)
        co_return;
    // As in confirmRequest, the saved row enters the state at once, so the status test above
    // already stops another answer before the live query delivers.
    if (written)
        update([&](AppointmentDetailState& s) { s.observedAppointment = updated; });
    if (written)
        toastService().logInfo(context(), u"Terminanfrage abgelehnt."_s);
    else
        toastService().logError(context(), u"Terminanfrage konnte nicht abgelehnt werden."_s);
    isProcessingRequest_ = false;
    notifyListeners();
}

QCoro::Task<void> AppointmentDetailViewModel::updateType(AppointmentType type)
{
    // Choosing the type already stored causes neither a write nor a toast.
    if (currentAppointment().type == dbValue(type))
        co_return;
    const auto alive = lifeToken();
    Appointment updated = currentAppointment();
    updated.type = dbValue(type);
    const bool written = co_await writeAppointment(updated);
    if (!alive)
        co_return;
    if (written)
        toastService().logInfo(context(), u"Termintyp geändert: "_s + label(type));
    else
        toastService().logError(context(), u"Fehler beim Speichern des Termintyps."_s);
}

// Answers which rooms are taken during the current appointment's time, keyed by room id, with a
// text that updateRoom puts into its message.
QCoro::Task<std::map<qint64, QString>> AppointmentDetailViewModel::occupiedRoomHints()
{
    const std::shared_ptr<UniversalEntityService> entities = d_.entities;
    // Copied before the two reads, so that the id, the start and the end passed on below belong to
    // the same version of the row.
    const Appointment current = currentAppointment();
    std::vector<Appointment> appointments = co_await entities->getAll<Appointment>();
    std::vector<Therapist> therapists = co_await entities->getAll<Therapist>();
    std::map<qint64, QString> names;
    for (const Therapist& therapist : therapists) {
        // A therapist without an id cannot be looked up and is skipped. Trimming removes the
        // joining space when one name is empty, so "Anna" plus nothing gives "Anna".
        if (therapist.id)
            names[*therapist.id] = (therapist.firstName + u" "_s + therapist.lastName).trimmed();
    }
    co_return occupiedRoomHintsFor(appointments, current.id, current.start, current.end, names);
}

// An empty roomId removes the assignment. That needs no occupancy check, so only a chosen room is
// looked up first.
QCoro::Task<void> AppointmentDetailViewModel::updateRoom(std::optional<qint64> roomId)
{
    if (currentAppointment().roomId == roomId)
        co_return;
    const auto alive = lifeToken();
    if (roomId) {
        const std::map<qint64, QString> hints = co_await occupiedRoomHints();
        if (!alive)
            co_return;
        // A hint for the chosen room means it is taken: the change is refused and nothing is
        // written.
        if (const auto hint = hints.find(*roomId); hint != hints.end()) {
            toastService().logBlocked(context(), u"Dieser Raum ist zu der Zeit schon vergeben ("_s + hint->second + u")."_s);
            co_return;
        }
    }
    // Taken only after the occupancy check, because the row may have been updated during that
    // await. A copy made earlier would write the older values back.
    Appointment updated = currentAppointment();
    updated.roomId = roomId;
    const bool written = co_await writeAppointment(updated);
    if (!alive)
        co_return;
    if (!written)
        toastService().logError(context(), u"Fehler beim Speichern des Raums."_s);
    else
        toastService().logInfo(context(), roomId ? u"Raum zugewiesen."_s : u"Raum-Zuweisung aufgehoben."_s);
}

QCoro::Task<void> AppointmentDetailViewModel::updateHomeVisit(bool value)
{
    if (currentAppointment().homeVisit == value)
        co_return;
    const auto alive = lifeToken();
    Appointment updated = currentAppointment();
    updated.homeVisit = value;
    const bool written = co_await writeAppointment(updated);
    if (!alive)
        co_return;
    if (!written) {
        toastService().logError(context(), u"Fehler beim Speichern."_s);
        co_return;
    }
    // The saved row goes into the state at once, so the switch does not show its old position
    // until the live query delivers.
    update([&](AppointmentDetailState& s) { s.observedAppointment = updated; });
    toastService().logInfo(context(), value ? u"Als Hausbesuch markiert."_s : u"Hausbesuch-Markierung entfernt."_s);
}

QCoro::Task<void> AppointmentDetailViewModel::updateNote(std::optional<QString> note)
{
    // An empty or blank note becomes no note, which is also how an existing note is removed.
    std::optional<QString> trimmed;
    if (note && !note->trimmed().isEmpty())
        trimmed = note->trimmed();
    const auto alive = lifeToken();
    Appointment updated = currentAppointment();
    updated.note = trimmed;
    const bool written = co_await writeAppointment(updated);
    if (!alive)
        co_return;
    if (written)
        toastService().logInfo(context(), u"Notiz erfolgreich gespeichert."_s);
    else
        toastService().logError(context(), u"Fehler beim Speichern der Notiz."_s);
}

QCoro::Task<void> AppointmentDetailViewModel::updateAppointmentTreatments(std::vector<Treatment> treatments)
{
    const std::optional<qint64> id = state().appointment.appointment.id;
    if (!id)
        co_return;
    const auto alive = lifeToken();
    // Links are stored by id, so treatments that were not saved yet have none to contribute and
    // are left out of the list.
    std::vector<qint64> treatmentIds;
    for (const Treatment& treatment : treatments) {
        if (treatment.id)
            treatmentIds.push_back(*treatment.id);
    }
    const std::shared_ptr<UniversalAssociationService> links = d_.links;
    QCoro::Task<void> sync = links->syncAssociations<AppointmentTreatment, Appointment, Treatment>(*id, std::move(treatmentIds));
    const Outcome<void> synced = co_await outcomeOf(std::move(sync));
    if (!alive)
        co_return;
    if (synced.error) {
        toastService().logError(context(), u"Fehler beim Speichern der Behandlungen."_s);
        co_return;
    }
    // The appointment query brings back the row without its treatments, and listenForAppointment
    // keeps the ones already in the state. The new selection must therefore be put there by hand.
    update([&](AppointmentDetailState& s) { s.appointment = s.appointment.copyWith({.treatments = treatments}); });
    toastService().logInfo(context(), u"Behandlungen aktualisiert."_s);
}

// Marks the row as deleted through a single field update instead of removing it. The result tells
// the caller whether that succeeded.
QCoro::Task<bool> AppointmentDetailViewModel::deleteAppointment()
{
    const std::optional<qint64> id = currentAppointment().id;
    if (!id)
        co_return false;
    // Tested here as well as for the display, because the role or the billing can change while the
    // confirmation dialog is open.
    if (!canDeleteAppointment()) {
        toastService().logBlocked(context(), u"Nur Admins können Termine löschen."_s);
        co_return false;
    }
    const auto alive = lifeToken();
    const std::shared_ptr<UniversalEntityService> entities = d_.entities;
    Row fields{{"deleted", true}};
    QCoro::Task<bool> removal = entities->updateFields<Appointment>(*id, std::move(fields));
    const Outcome<bool> deleted = co_await outcomeOf(std::move(removal));
    const bool ok = !deleted.error && deleted.value.value_or(false);
    // The outcome is returned even when the view model is gone, since the row was or was not
    // deleted regardless; only the toast is left out.
    if (!alive)
        co_return ok;
    if (ok)
        toastService().logInfo(context(), u"Termin gelöscht."_s);
    else
        toastService().logError(context(), u"Fehler beim Löschen des Termins."_s);
    co_return ok;
}

QCoro::Task<void> AppointmentDetailViewModel::detachFromPrescription()
{
    if (!currentAppointment().prescriptionId)
        co_return;
    // A billed prescription must keep its appointments, so the link can no longer be removed.
    if (isPrescriptionBilled_) {
        toastService().logError(context(), u"Das Rezept ist bereits in Abrechnung — der Termin kann nicht gelöst werden."_s);
        co_return;
    }
    const auto alive = lifeToken();
    Appointment updated = currentAppointment();
    updated.prescriptionId.reset();
    const bool written = co_await writeAppointment(updated);
    if (!alive)
        co_return;
    if (!written) {
        toastService().logError(context(), u"Fehler beim Lösen des Termins."_s);
        co_return;
    }
    // Shows the row without its prescription at once, and a repeated call then finds nothing left
    // to detach.
    update([&](AppointmentDetailState& s) { s.observedAppointment = updated; });
    toastService().logInfo(context(), u"Termin vom Rezept gelöst — jetzt unter \"Termine ohne Rezept\"."_s);
}

// Applies the same billing and permission rules as a single cancellation, then writes the
// appointments one by one and asks for the mails once at the end.
QCoro::Task<void> AppointmentDetailViewModel::cancelFuturePrescriptionAppointments()
{
    if (isPrescriptionBilled_) {
        toastService().logInfo(context(), u"Das Rezept wurde bereits abgerechnet – die Termine können nicht mehr abgesagt werden."_s);
        co_return;
    }
    if (const std::optional<QString> block = d_.permissions->appointmentTimeChangeBlock(u"Termine absagen"_s)) {
        toastService().logBlocked(context(), *block);
        co_return;
    }
    // A list of its own, so deliveries that replace prescriptionAppointments_ during the loop
    // change neither the targets nor the count reported later.
    const std::vector<AppointmentWithDetails> targets = futureCancelablePrescriptionAppointments();
    if (targets.empty()) {
        toastService().logInfo(context(), u"Keine zukünftigen Termine zum Absagen"_s);
        co_return;
    }
    const auto alive = lifeToken();
    int failures = 0;
    for (const AppointmentWithDetails& target : targets) {
        Appointment cancelled = target.appointment;
        cancelled.status = dbValue(AppointmentStatus::canceledByOffice);
        cancelled.statusReason.reset();
        const bool written = co_await writeAppointment(cancelled);
        if (!alive)
            co_return;
        // A failed write does not stop the loop; the remaining appointments are still tried.
        if (!written)
            ++failures;
    }
    // One failure is enough for the error message. Cancellations already written are not taken
    // back.
    if (failures > 0) {
        toastService().logError(context(), u"Einige Termine konnten nicht abgesagt werden."_s);
        co_return;
    }
    const int count = int(targets.size());
    // One target gives "1 Termin abgesagt", three give "3 Termine abgesagt". The full stop is left
    // off because the mail text or the warning adds its own.
    QString message = QString::number(count) + (count == 1 ? u" Termin"_s : u" Termine"_s) + u" abgesagt"_s;
    if (patientHasEmail()) {
        // An e-mail is announced only once the backend prepared it, as a status change does.
        if (d_.heldMailTriggeredByUser)
            d_.heldMailTriggeredByUser->setValue(true);
        const ChangeMailFlush mail = co_await prepareChangeMails();
        if (!alive)
            co_return;
        if (mail.prepared) {
            message += u". "_s + kMailPrepared;
        } else if (mail.failure) {
            // The cancellations themselves succeeded, so this is a warning that carries the count
            // and the reason for the missing mail.
            toastService().logWarning(context(), message + u'.' + notPreparedMail(*mail.failure));
            co_return;
        }
    }
    toastService().logInfo(context(), message);
}

QCoro::Task<void> AppointmentDetailViewModel::uploadPatientImageFromGallery()
{
    // Tested before the picker opens, so the user does not choose a file that could not be
    // uploaded.
    if (!patientId() || isUploading_ || !d_.imagePicker)
        co_return;
    const auto alive = lifeToken();
    const std::shared_ptr<ImagePicker> picker = d_.imagePicker;
    const std::optional<PickedImageFile> picked = co_await picker->pickImageFile();
    // No file means the user closed the picker, which needs no message. A file without readable
    // bytes is an error and is reported below.
    if (!alive || !picked)
        co_return;
    if (!picked->bytes || picked->bytes->isEmpty()) {
        toastService().logError(context(), u"Datei konnte nicht gelesen werden."_s);
        co_return;
    }
    co_await uploadPatientImageFromBytes(*picked->bytes);
}

QCoro::Task<void> AppointmentDetailViewModel::uploadPatientImageFromBytes(QByteArray bytes)
{
    // No extension marks the bytes as a picture; upload picks the service call and the messages by
    // it.
    co_await upload(std::move(bytes), std::nullopt);
}

QCoro::Task<void> AppointmentDetailViewModel::uploadPatientVideoFromBytes(QByteArray bytes, QString extension)
{
    co_await upload(std::move(bytes), std::move(extension));
}

// The common path for pictures and videos. It tests the uploading flag itself, because another
// upload may have started while the gallery picker was open.
QCoro::Task<void> AppointmentDetailViewModel::upload(QByteArray bytes, std::optional<QString> videoExtension)
{
    const std::optional<qint64> patient = patientId();
    if (!patient || isUploading_ || !d_.images)
        co_return;
    const auto alive = lifeToken();
    isUploading_ = true;
    notifyListeners();
    const std::shared_ptr<PatientImageService> images = d_.images;
    // Only the chosen branch is evaluated, so the bytes are moved once although std::move appears
    // in both.
    QCoro::Task<std::optional<PatientImage>> creation = videoExtension
                                                            ? images->createVideo(std::move(bytes), *patient, *videoExtension)
                                                            : images->createImage(std::move(bytes), *patient);
    const Outcome<std::optional<PatientImage>> created = co_await outcomeOf(std::move(creation));
    if (!alive)
        co_return;
    // Success needs three things: no exception, an outcome with a value, and an image inside that
    // value, as the service can also answer with none.
    const bool ok = !created.error && created.value && created.value->has_value();
    if (ok) {
        // Detached, so the upload counts as finished without waiting for the list to load again.
        detach(loadPatientImages(*patient));
        toastService().logInfo(context(), videoExtension ? u"Video hochgeladen."_s : u"Bild hochgeladen."_s);
    } else {
        toastService().logError(context(), videoExtension ? u"Video konnte nicht hochgeladen werden."_s
                                                          : u"Bild konnte nicht hochgeladen werden."_s);
    }
    isUploading_ = false;
    notifyListeners();
}

QCoro::Task<void> AppointmentDetailViewModel::printPrescriptionAppointments()
{
    // The printout needs both the patient and the prescription, so nothing happens until their
    // listeners have delivered. The printing flag keeps a second click from creating another
    // document.
    if (!state().patientWithDetails || !state().prescription || isPrinting_ || !d_.printAppointments)
        co_return;
    const auto alive = lifeToken();
    isPrinting_ = true;
    notifyListeners();
    PrescriptionAppointmentsRequest request;
    for (const AppointmentWithDetails& entry : prescriptionAppointments_) {
        // Cancelled appointments go into the additional list. With five entries of which one was
        // cancelled, appointments holds four and additional one, both in their original order.
        if (entry.appointment.wasCanceled())
            request.additional.push_back(entry);
        else
            request.appointments.push_back(entry);
    }
    // A prescription without a stated number of appointments is passed on as 0.
    request.prescribedTotal = int(state().prescription->prescription.numberOfAppointments.value_or(0));
    request.patient = *state().patientWithDetails;
    request.prescription = state().prescription;
    const std::function<QCoro::Task<bool>(PrescriptionAppointmentsRequest)> print = d_.printAppointments;
    QCoro::Task<bool> printing = print(std::move(request));
    const Outcome<bool> printed = co_await outcomeOf(std::move(printing));
    if (!alive)
        co_return;
    if (printed.error)
        toastService().logError(context(), u"Drucken der Termine fehlgeschlagen."_s);
    else if (printed.value.value_or(false))
        toastService().logInfo(context(), u"Terminübersicht abgelegt unter den Dokumenten des Patienten."_s);
    else
        toastService().logError(context(), u"Terminübersicht konnte nicht erstellt werden."_s);
    isPrinting_ = false;
    notifyListeners();
}

QCoro::Task<void> AppointmentDetailViewModel::showFormQrCode()
{
    const std::optional<qint64> patient = state().appointment.patient.id;
    if (!patient)
        co_return;
    const auto alive = lifeToken();
    // A reference into the state is enough here: it is used only to build the request, before the
    // first await.
    const Appointment& appointment = state().appointment.appointment;
    Row body{{"patient_id", *patient},
             {"purpose", "questionnaire"},
             {"appointment_type", dbValue(appointmentTypeFromValue(appointment.type)).toStdString()},
             {"prescription_id", appointment.prescriptionId ? Row(*appointment.prescriptionId) : Row()}};
    const std::shared_ptr<BackendClient> client = d_.client;
    QCoro::Task<FunctionResponse> call = client->invoke(u"create_form_token"_s, std::move(body));
    const Outcome<FunctionResponse> answer = co_await outcomeOf(std::move(call));
    if (!alive)
        co_return;
    // The helper looks at the whole outcome, so a failed call and an answer without a usable link
    // end in the same message.
    const std::optional<QString> link = questionnaireLinkFrom(answer);
    if (!link) {
        toastService().logError(context(), u"Fehler beim Erstellen des Links."_s);
        co_return;
    }
    const QString url = *link;
    if (!d_.prompts.showFormLink)
        co_return;
    const bool copy = co_await d_.prompts.showFormLink(context(), url);
    // Closing the dialog without asking for a copy ends here without a toast.
    if (!alive || !copy)
        co_return;
    if (d_.prompts.copyToClipboard)
        d_.prompts.copyToClipboard(url);
    toastService().logInfo(context(), u"Link kopiert."_s);
}

// Stores the answers as a new signature row through the entity service, writes the returned row
// through the signature DAO, then reads the signatures again so that the page no longer waits for
// the live query.
QCoro::Task<bool> AppointmentDetailViewModel::saveAnamneseData(Row data)
{
    const std::optional<qint64> patient = patientId();
    if (!patient)
        co_return false;
    const auto alive = lifeToken();
    const std::shared_ptr<OfficeService> office = d_.office;
    const std::shared_ptr<UniversalEntityService> entities = d_.entities;
    const std::shared_ptr<PatientSignatureDao> signatures = d_.signatures;
    const Outcome<qint64> officeId = co_await outcomeOf(office->getOfficeId());
    if (!alive)
        co_return false;
    if (officeId.error) {
        toastService().logError(context(), u"Fehler beim Speichern der Anamnese."_s);
        co_return false;
    }
    // One reading of the clock serves both timestamps, so they are equal.
    const DateTime now = DateTime::now(clock());
    PatientSignature signature;
    signature.officeId = *officeId.value;
    signature.patientId = *patient;
    signature.documentType = u"anamnese"_s;
    signature.documentVersion = u"1.0"_s;
    signature.proposedData = std::move(data);
    signature.reviewStatus = u"new"_s;
    signature.signedAt = now;
    signature.createdAt = now;
    std::vector<PatientSignature> rows{std::move(signature)};
    QCoro::Task<std::vector<PatientSignature>> insert = entities->addAll<PatientSignature>(std::move(rows));
    const Outcome<std::vector<PatientSignature>> stored = co_await outcomeOf(std::move(insert));
    if (!alive)
        co_return false;
    // The value is looked at only when there was no error. An empty answer means no row was
    // created and counts as a failure.
    if (stored.error || stored.value->empty()) {
        toastService().logError(context(), u"Fehler beim Speichern der Anamnese."_s);
        co_return false;
    }
    // Uses the row the service returned; the local one was moved into the request and must not be
    // read any more.
    const Outcome<void> mirrored = co_await outcomeOf(signatures->insertOrUpdate(stored.value->front()));
    if (!alive)
        co_return false;
    if (mirrored.error) {
        toastService().logError(context(), u"Fehler beim Speichern der Anamnese."_s);
        co_return false;
    }
    co_await refreshSignatures();
    // Both writes have succeeded by now, so the answer is true even if the page was closed during
    // the refresh.
    if (!alive)
        co_return true;
    toastService().logInfo(context(), u"Anamnese gespeichert."_s);
    co_return true;
}

// Takes the first delivery of the signature query and ends, unlike the lasting subscription in
// listenForSignatures. On an error the signatures in the state stay as they are.
QCoro::Task<void> AppointmentDetailViewModel::refreshSignatures()
{
    const std::optional<qint64> patient = patientId();
    if (!patient || !d_.signatures)
        co_return;
    const auto alive = lifeToken();
    const std::shared_ptr<PatientSignatureDao> dao = d_.signatures;
    QCoro::Task<std::vector<PatientSignature>> read = first(dao->observeByPatient(*patient));
    const Outcome<std::vector<PatientSignature>> latest = co_await outcomeOf(std::move(read));
    if (!alive || latest.error)
        co_return;
    update([&](AppointmentDetailState& s) { s.signatures = *latest.value; });
}

// --- Confirmations ---

QCoro::Task<bool> AppointmentDetailViewModel::confirmDeleteAppointment()
{
    // Without a way to ask, nothing is deleted.
    if (!d_.prompts.confirm)
        co_return false;
    const auto alive = lifeToken();
    AppointmentDetailQuestion question{
        .title = u"Termin löschen?"_s,
        .message = u"Der Termin wird endgültig gelöscht und verschwindet aus Kalender und Rezept. Soll er "
                   u"nur nicht stattfinden, ist \"Status ändern → Abgesagt\" der richtige Weg."_s,
        .confirmLabel = u"Löschen"_s,
        .destructive = true};
    const bool confirmed = co_await d_.prompts.confirm(context(), std::move(question));
    if (!alive || !confirmed)
        co_return false;
    // deleteAppointment repeats the role and billing test, so an answer given after either has
    // changed does not go through.
    co_return co_await deleteAppointment();
}

QCoro::Task<void> AppointmentDetailViewModel::confirmDetachFromPrescription()
{
    if (!d_.prompts.confirm)
        co_return;
    const auto alive = lifeToken();
    AppointmentDetailQuestion question{
        .title = u"Termin vom Rezept lösen?"_s,
        .message = u"Der Termin wird vom Rezept gelöst und erscheint danach unter \"Termine ohne Rezept\". "
                   u"Das ist nur möglich, solange das Rezept noch nicht abgerechnet ist."_s,
        .confirmLabel = u"Lösen"_s,
        .destructive = true};
    const bool confirmed = co_await d_.prompts.confirm(context(), std::move(question));
    if (!alive || !confirmed)
        co_return;
    // The billing state is tested again there, as an invoice may have arrived while the dialog was
    // open.
    co_await detachFromPrescription();
}

QCoro::Task<void> AppointmentDetailViewModel::confirmCancelPrescriptionAppointments()
{
    if (!d_.prompts.confirm)
        co_return;
    const auto alive = lifeToken();
    // This count is for the question only. After the answer the targets are determined again, so
    // an appointment no longer eligible by then is left alone.
    const int count = int(futureCancelablePrescriptionAppointments().size());
    AppointmentDetailQuestion question{.title = u"Termine absagen"_s,
                                       .message = u"Möchtest du wirklich alle "_s + QString::number(count)
                                                  + u" zukünftigen Termine dieses Rezepts absagen?"_s,
                                       .confirmLabel = u"Ja, absagen"_s,
                                       .destructive = true};
    const bool confirmed = co_await d_.prompts.confirm(context(), std::move(question));
    if (!alive || !confirmed)
        co_return;
    co_await cancelFuturePrescriptionAppointments();
}

// --- Fee positions ---

struct AppointmentDetailViewModel::ItemWrites {
    // Each entry is one complete list of fee positions, written in the order it was queued. The
    // view model and the writer share this object, so waiting lists survive the closing of the
    // page.
    std::deque<std::vector<AppointmentHeilpraktikerItem>> pending;
    // True while a writer works through the queue; persistHeilpraktikerItems starts another one
    // only when it is false.
    bool running = false;
};

namespace {

// Writes the queued lists one after another: each replaces all of the appointment's rows, so a later list
// must never be overtaken by an earlier one still on its way.
QCoro::Task<void> drainItemWrites(std::shared_ptr<AppointmentDetailViewModel::ItemWrites> queue,
                                  std::shared_ptr<UniversalOneToManyService> children, qint64 appointmentId,
                                  std::shared_ptr<ToastService> toasts, QPointer<QWidget> context)
{
    // A QCoro task runs at once up to its first suspension. The flag is therefore set before the
    // caller goes on, and a list persisted in the meantime is only queued.
    queue->running = true;
    // Tested again after each write, so a list queued during the await is picked up by the same
    // loop.
    while (!queue->pending.empty()) {
        std::vector<AppointmentHeilpraktikerItem> rows = std::move(queue->pending.front());
        queue->pending.pop_front();
        QCoro::Task<bool> write = children->replaceAllForParent<AppointmentHeilpraktikerItem>(appointmentId, std::move(rows));
        const Outcome<bool> written = co_await outcomeOf(std::move(write));
        if (written.error)
            devLog(u"❌ _persistHeilpraktikerItems failed: "_s + describeError(written.error));
        // A failed list does not stop the queue, because the next one replaces all rows anyway.
        // The toast service is held by shared pointer and the widget by QPointer, so this still
        // works after the page closed.
        if (written.error || !written.value.value_or(false))
            toasts->logError(context.data(), u"Leistungen konnten nicht gespeichert werden."_s);
    }
    // There is no suspension between finding the queue empty and this line, so no list can be
    // added that nobody would write.
    queue->running = false;
}

} // namespace

bool AppointmentDetailViewModel::isWritingHeilpraktikerItems() const
{
    // The queue is created with the first save; before that nothing can be on its way.
    return itemWrites_ && (itemWrites_->running || !itemWrites_->pending.empty());
}

// Turns the fee positions in the state into rows and queues them as a whole. Callers must change
// the state first, since this reads what is there at the moment of the call.
void AppointmentDetailViewModel::persistHeilpraktikerItems()
{
    const Appointment& appointment = state().appointment.appointment;
    if (!appointment.id)
        return;
    std::vector<AppointmentHeilpraktikerItem> rows;
    const std::vector<ServiceBlockItemDraft>& items = state().heilpraktikerItems;
    for (std::size_t i = 0; i < items.size(); ++i) {
        AppointmentHeilpraktikerItem row;
        row.appointmentId = *appointment.id;
        row.officeId = appointment.officeId;
        row.type = items[i].type;
        row.code = items[i].code;
        row.name = items[i].name;
        row.priceCents = items[i].priceCents;
        row.isAnalog = items[i].isAnalog;
        // The position in the list becomes the sort order, by which loadHeilpraktikerData restores
        // it. Three positions get 0, 1 and 2; after the middle one is removed, the next save gives
        // 0 and 1.
        row.sortOrder = qint64(i);
        rows.push_back(std::move(row));
    }
    if (!itemWrites_)
        itemWrites_ = std::make_shared<ItemWrites>();
    // Queued before the writer starts, because a writer that finds the queue empty ends at once.
    itemWrites_->pending.push_back(std::move(rows));
    // The writer receives copies of what it needs and not this, so a save begun just before the
    // page closes can still finish.
    if (!itemWrites_->running)
        detach(drainItemWrites(itemWrites_, d_.children, *appointment.id, d_.toasts, dialogParentPointer()));
}

// Reads the stored positions and the service blocks, which are both required, and then the
// catalogue, which is not. The state is touched only once everything is there.
QCoro::Task<void> AppointmentDetailViewModel::loadHeilpraktikerData()
{
    const std::optional<qint64> id = state().appointment.appointment.id;
    if (!id)
        co_return;
    const auto alive = lifeToken();
    const std::shared_ptr<UniversalOneToManyService> children = d_.children;
    const std::shared_ptr<UniversalEntityService> entities = d_.entities;
    const std::function<QCoro::Task<QList<HeilpraktikerCatalogEntry>>()> loadCatalog = d_.loadCatalog;
    QCoro::Task<std::vector<AppointmentHeilpraktikerItem>> readItems =
        children->getAllForParent<AppointmentHeilpraktikerItem>(*id);
    Outcome<std::vector<AppointmentHeilpraktikerItem>> stored = co_await outcomeOf(std::move(readItems));
    if (!alive)
        co_return;
    QCoro::Task<std::vector<HeilpraktikerServiceBlock>> readBlocks = entities->getAll<HeilpraktikerServiceBlock>();
    Outcome<std::vector<HeilpraktikerServiceBlock>> blocks = co_await outcomeOf(std::move(readBlocks));
    if (!alive)
        co_return;
    // If either required read failed, the state keeps its initial lists. This is only logged, as
    // the user did not ask for the load.
    if (stored.error || blocks.error) {
        devLog(u"❌ _loadHeilpraktikerData failed: "_s + describeError(stored.error ? stored.error : blocks.error));
        co_return;
    }
    QList<HeilpraktikerCatalogEntry> catalog;
    if (loadCatalog) {
        QCoro::Task<QList<HeilpraktikerCatalogEntry>> readCatalog = loadCatalog();
        Outcome<QList<HeilpraktikerCatalogEntry>> loaded = co_await outcomeOf(std::move(readCatalog));
        if (!alive)
            co_return;
        // A failed catalogue leaves the list empty while the stored positions and the blocks are
        // still shown.
        if (loaded.error)
            devLog(u"❌ load heilpraktiker catalog failed: "_s + describeError(loaded.error));
        else
            catalog = std::move(*loaded.value);
    }
    std::vector<AppointmentHeilpraktikerItem> rows = std::move(*stored.value);
    // Rows marked as deleted are dropped before sorting. The sort is stable, so rows with the same
    // sort order stay as the service delivered them.
    std::erase_if(rows, [](const AppointmentHeilpraktikerItem& row) { return row.deleted; });
    std::stable_sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) { return a.sortOrder < b.sortOrder; });
    std::vector<ServiceBlockItemDraft> items;
    for (const AppointmentHeilpraktikerItem& row : rows)
        items.push_back(ServiceBlockItemDraft{.id = row.id,
                                              .type = row.type,
                                              .code = row.code,
                                              .name = row.name,
                                              .priceCents = row.priceCents,
                                              .isAnalog = row.isAnalog});
    // The three lists arrive in one update, so the page does not see the positions without the
    // catalogue and the blocks that belong to them.
    update([&](AppointmentDetailState& s) {
        s.heilpraktikerItems = std::move(items);
        s.heilpraktikerCatalog = std::move(catalog);
        s.serviceBlocks = std::move(*blocks.value);
    });
}

QCoro::Task<void> AppointmentDetailViewModel::addHeilpraktikerCatalogEntries(QList<HeilpraktikerCatalogEntry> entries)
{
    // The helper returns the merged list first. The state takes it before the save, because the
    // save reads its rows from the state.
    auto merged = appointment_detail::mergeCatalogEntries(state().heilpraktikerItems, entries);
    update([&](AppointmentDetailState& s) { s.heilpraktikerItems = std::move(merged.first); });
    persistHeilpraktikerItems();
    co_return;
}

QCoro::Task<void> AppointmentDetailViewModel::addServiceBlocksToAppointment(std::vector<qint64> blockIds)
{
    if (blockIds.empty())
        co_return;
    const auto alive = lifeToken();
    const std::shared_ptr<HeilpraktikerServiceBlockItemDao> dao = d_.blockItems;
    // Positions of all chosen blocks are collected before anything is merged, so a block that
    // cannot be read leaves the appointment's list unchanged instead of half extended.
    std::vector<HeilpraktikerServiceBlockItem> blockItems;
    for (const qint64 blockId : blockIds) {
        QCoro::Task<std::vector<HeilpraktikerServiceBlockItem>> read = dao->getAllByParentId(blockId);
        Outcome<std::vector<HeilpraktikerServiceBlockItem>> items = co_await outcomeOf(std::move(read));
        if (!alive)
            co_return;
        if (items.error) {
            devLog(u"❌ addServiceBlocksToAppointment failed: "_s + describeError(items.error));
            toastService().logError(context(), u"Block konnte nicht übernommen werden."_s);
            co_return;
        }
        for (HeilpraktikerServiceBlockItem& item : appointment_detail::liveBlockItems(std::move(*items.value)))
            blockItems.push_back(std::move(item));
    }
    // Merged with the list as it is after the reads, so positions edited or removed during the
    // awaits are not brought back.
    auto merged = appointment_detail::mergeBlockItems(state().heilpraktikerItems, blockItems);
    // Nothing new came out of the merge, for instance because the blocks held no usable positions;
    // the list stays and no write is queued.
    if (merged.second == 0) {
        toastService().logInfo(context(), u"Keine neuen Positionen übernommen."_s);
        co_return;
    }
    update([&](AppointmentDetailState& s) { s.heilpraktikerItems = std::move(merged.first); });
    persistHeilpraktikerItems();
}

QCoro::Task<void> AppointmentDetailViewModel::updateHeilpraktikerItem(int index, bool isAnalog, qint64 priceCents)
{
    // With three positions the indexes 0 to 2 are accepted. Others are ignored silently, as the
    // list may have become shorter since the view drew it.
    if (index < 0 || std::size_t(index) >= state().heilpraktikerItems.size())
        co_return;
    update([&](AppointmentDetailState& s) {
        ServiceBlockItemDraft& item = s.heilpraktikerItems[std::size_t(index)];
        // Only the price and the analogue mark change; copyWith keeps the code, the name and the
        // type.
        item = item.copyWith({.isAnalog = isAnalog, .priceCents = priceCents});
    });
    persistHeilpraktikerItems();
}

QCoro::Task<void> AppointmentDetailViewModel::removeHeilpraktikerItem(int index)
{
    if (index < 0 || std::size_t(index) >= state().heilpraktikerItems.size())
        co_return;
    update([&](AppointmentDetailState& s) { s.heilpraktikerItems.erase(s.heilpraktikerItems.begin() + index); });
    // Saving rewrites the whole list, which removes the stored row and closes the gap in the sort
    // order.
    persistHeilpraktikerItems();
}

QCoro::Task<void> AppointmentDetailViewModel::openHeilpraktikerCatalog()
{
    if (!d_.prompts.pickCatalogEntries)
        co_return;
    const auto alive = lifeToken();
    // The keys of the positions already on the appointment go to the dialog along with the
    // catalogue, so it knows what is there.
    QSet<QString> keys;
    for (const ServiceBlockItemDraft& item : state().heilpraktikerItems)
        keys.insert(item.key());
    QList<HeilpraktikerCatalogEntry> catalog = state().heilpraktikerCatalog;
    const std::optional<QList<HeilpraktikerCatalogEntry>> chosen =
        co_await d_.prompts.pickCatalogEntries(context(), std::move(catalog), std::move(keys));
    // A closed dialog and an empty choice are treated alike: nothing is merged and nothing is
    // saved.
    if (!alive || !chosen || chosen->isEmpty())
        co_return;
    co_await addHeilpraktikerCatalogEntries(*chosen);
}

QCoro::Task<void> AppointmentDetailViewModel::openHeilpraktikerBlockPicker()
{
    // Tested before the dialog, so the user learns where blocks are created instead of facing an
    // empty list.
    if (state().serviceBlocks.empty()) {
        toastService().logInfo(context(), u"Keine Leistungsblöcke vorhanden. In der Praxis anlegen."_s);
        co_return;
    }
    if (!d_.prompts.pickServiceBlocks)
        co_return;
    const auto alive = lifeToken();
    // A copy is handed over, because the state may change while the dialog is open.
    std::vector<HeilpraktikerServiceBlock> blocks = state().serviceBlocks;
    const std::optional<std::vector<qint64>> chosen = co_await d_.prompts.pickServiceBlocks(context(), std::move(blocks));
    if (!alive || !chosen || chosen->empty())
        co_return;
    co_await addServiceBlocksToAppointment(*chosen);
}
