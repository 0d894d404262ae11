/*
 * Books an appointment into a slot picked directly in the calendar.
 * confirmActivePrescriptionForSlot asks whether the slot should go to the active prescription, and
 * createAppointmentForSlot does the booking: it settles therapist and length, rejects a double
 * booking, stores the appointment, links the treatments, has a mail prepared and reports all of it
 * in one toast. What fails before the appointment is stored ends the booking with false; the later
 * steps add to the message or the log. Widgets are held in QPointers, since the screen can close
 * during any wait.
 */
#include "app/ui/office/screens/shared/direct_slot_appointment.h"

#include <algorithm>

#include <QPointer>
#include <QWidget>

#include "app/data/database/daos/appointment_dao.h"
#include "app/data/entities/appointment_treatment.h"
#include "app/data/entities/therapist.h"
#include "app/data/entities/treatment.h"
#include "app/data/entities/user_profile.h"
#include "app/data/services/access/app_lock_service.h"
#include "app/data/services/access/permission_service.h"
#include "app/data/services/appointmentfinder/appointment_conflict.h"
#include "app/data/services/mail/mail_failure.h"
#include "app/data/services/notify/toast_service.h"
#include "app/data/services/office/office_id_source.h"
#include "app/data/services/universal/universal_association_service.h"
#include "app/data/services/universal/universal_entity_service.h"
#include "app/ui/office/navigation/app_router.h"
#include "app/ui/shared/main/tracking_service.h"
#include "app/ui/shared/views/dialogs/dialogs.h"
#include "app/utils/booking_moment_text.h"
#include "app/utils/date_time_formatting.h"
#include "platform/async/detach.h"
#include "platform/backend/backend_client.h"
#include "platform/errors/error_hook.h"
#include "platform/log/dev_log.h"

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

// This type marks the collection of appointments without a prescription; it changes the texts and
// is the only case in which the small-business usage is read.
bool isOrphan(const Prescription& prescription)
{
    return prescription.type == u"orphan"_s;
}

// Converts to local time first, so that the day is the user's: 22:30 UTC on 31 May reads 01.06. in
// a zone two hours ahead.
QString dateText(const DateTime& value)
{
    return value.toLocal().toQDateTime().toString(u"dd.MM.yyyy"_s);
}

// The orphan case is tested before the date, so a date on such an entry never makes it read like a
// real prescription.
QString createdLine(const Prescription& prescription)
{
    if (isOrphan(prescription))
        return u"Termin wurde erstellt (Termine ohne Rezept)."_s;
    if (prescription.date)
        return u"Termin wurde für das Rezept vom "_s + dateText(*prescription.date) + u" erstellt."_s;
    return u"Termin wurde für das Rezept erstellt."_s;
}

QCoro::Task<ActivePrescriptionAnswer> askWithDialog(QWidget* context, QString title, QString message)
{
    ActivePrescriptionAnswer answer;
    DialogAlert::Options options;
    options.title = title;
    options.message = message;
    options.maxWidth = 380;
    options.primaryLabel = u"Termin erstellen"_s;
    options.primaryIcon = std::nullopt;
    options.cancelLabel = u"Abbrechen"_s;
    options.extraLabel = u"In Zukunft direkt hinzufügen"_s;
    // The answer lives in this frame until the dialog has closed.
    options.onExtra = [&answer] { answer.stopAsking = true; };
    // May stay empty when the dialog closes without a choice; confirmActivePrescriptionForSlot
    // takes that as no.
    answer.confirmed = co_await DialogAlert::show(context, std::move(options));
    co_return answer;
}

} // namespace

QString activePrescriptionSummary(const PrescriptionWithDetails& details)
{
    const Prescription& prescription = details.prescription;
    if (isOrphan(prescription))
        return u"Termine ohne Rezept."_s;
    QString head = label(appointmentTypeFromValue(prescription.therapyType));
    head += prescription.date ? u"-Rezept vom "_s + dateText(*prescription.date) : u"-Rezept"_s;
    // A missing number counts as 0, and without a positive number the sentence ends before the "x
    // von y" part.
    const qint64 planned = prescription.numberOfAppointments.value_or(0);
    if (planned <= 0)
        return head + u'.';
    const qint64 booked = qint64(details.activeAppointments().size());
    // Numbers the appointment about to be made: with 2 active appointments of 6 planned it reads
    // "Termin 3 von 6". The arg calls bind to the literal alone, so a percent sign in `head` is
    // left as it is.
    return head + u" — Termin %1 von %2."_s.arg(booked + 1).arg(planned);
}

// Puts one to three lines together. A prepared mail wins over a reason for its absence, and with
// neither of them the mail is not mentioned at all.
QString appointmentCreatedToastMessage(bool mailPrepared, const Prescription& prescription,
                                       const std::optional<QString>& smallBusinessWarning,
                                       const std::optional<QString>& mailNotPrepared)
{
    QStringList lines{createdLine(prescription)};
    if (smallBusinessWarning)
        lines << *smallBusinessWarning;
    if (mailPrepared)
        lines << u"E-Mail an den Patienten liegt unter Nachrichten › Freigabe bereit."_s;
    else if (mailNotPrepared)
        lines << u"Keine E-Mail an den Patienten vorbereitet: "_s + *mailNotPrepared;
    return lines.join(u'\n');
}

// Only the question and the way back to the root get defaults here. The entities, appointments and
// office dependencies are used without a check when booking, so they must be set.
SlotAppointmentBooking::SlotAppointmentBooking(Dependencies dependencies, const Clock& clock)
    : dependencies_(std::move(dependencies)), clock_(clock)
{
    if (!dependencies_.ask)
        dependencies_.ask = askWithDialog;
    if (!dependencies_.returnToRoot) {
        dependencies_.returnToRoot = [](QWidget* context) {
            if (AppRouter* router = AppRouter::of(context))
                router->popUntilRoot();
        };
    }
}

SlotAppointmentBooking::~SlotAppointmentBooking() = default;

QCoro::Task<bool> SlotAppointmentBooking::confirmActivePrescriptionForSlot(QWidget* contextWidget,
                                                                           PrescriptionWithDetails prescription,
                                                                           DateTime start)
{
    const QPointer<QWidget> context(contextWidget);
    std::optional<UserProfile> profile;
    if (dependencies_.appLock)
        profile = dependencies_.appLock->state().currentUserProfile();
    // Without a profile there is no stored choice, so the question is asked.
    if (profile && profile->confirmActivePrescription == false)
        co_return true;
    const DateTime local = start.toLocal();
    const QString message = bookingMomentText(local)
                            + u".\n\nDer Termin wird dem aktiven Rezept hinzugefügt: "_s
                            + activePrescriptionSummary(prescription);
    const ActivePrescriptionAnswer answer
        = co_await dependencies_.ask(context.data(), u"Dem aktiven Rezept hinzufügen?"_s, message);
    // "In Zukunft direkt hinzufügen" is also a yes to this booking, whatever `confirmed` holds.
    // The setting is saved in a detached task so that the booking need not wait for it; that task
    // still uses this object's dependencies, so the object has to outlive it.
    if (answer.stopAsking) {
        detach(stopAskingForCurrentUser(profile ? std::optional<qint64>(profile->id) : std::nullopt));
        co_return true;
    }
    co_return answer.confirmed.value_or(false);
}

QCoro::Task<void> SlotAppointmentBooking::stopAskingForCurrentUser(std::optional<qint64> profileId)
{
    // Without a profile the choice cannot be kept, and the question comes again next time.
    if (!profileId)
        co_return;
    bool stored = false;
    try {
        // Named: g++ 12 mishandles brace-initialised temporaries inside a co_await.
        Row fields{{"confirm_active_prescription", false}};
        stored = co_await dependencies_.entities->updateFields<UserProfile>(*profileId, std::move(fields));
    } catch (...) {
        // An exception ends like a refused update: both lead to the one message below, and neither
        // stops the booking.
        stored = false;
    }
    if (!stored && dependencies_.toasts) {
        QWidget* root = dependencies_.rootContext ? dependencies_.rootContext() : nullptr;
        dependencies_.toasts->logError(
            root, u"Der Termin wird erstellt, die Einstellung konnte aber nicht gespeichert werden."_s);
    }
}

// Empty for a missing id, an unknown therapist and a failed read alike; only the failed read
// leaves a line in the log.
QCoro::Task<std::optional<AppointmentType>> SlotAppointmentBooking::therapyTypeForTherapist(
    std::optional<qint64> therapistId)
{
    if (!therapistId)
        co_return std::nullopt;
    try {
        const std::vector<Therapist> therapists = co_await dependencies_.entities->getAll<Therapist>();
        for (const Therapist& therapist : therapists) {
            if (therapist.id == therapistId)
                co_return appointmentTypeFromTherapistRoles(therapist.roleList());
        }
    } catch (...) {
        devLog(u"⚠️ Therapieart des Therapeuten nicht lesbar: "_s + describeError(std::current_exception()));
    }
    co_return std::nullopt;
}

// Each `co_return false` lies before the appointment is stored or at the failed store itself. From
// then on the method returns true even if linking or the mail fails, so that the caller does not
// offer the slot again.
QCoro::Task<bool> SlotAppointmentBooking::createAppointmentForSlot(QWidget* contextWidget,
                                                                   std::optional<int> durationMinutes,
                                                                   PrescriptionWithDetails prescription,
                                                                   PatientWithDetails patient,
                                                                   std::optional<qint64> therapistId, DateTime start)
{
    const QPointer<QWidget> context(contextWidget);
    ToastService& toasts = *dependencies_.toasts;
    // A patient without an id has no row an appointment could refer to; this ends without a
    // message.
    if (!patient.patient.id)
        co_return false;
    const qint64 patientId = *patient.patient.id;
    if (dependencies_.permissions) {
        if (const std::optional<QString> reason
            = dependencies_.permissions->appointmentTimeChangeBlock(u"Termine erstellen"_s)) {
            toasts.logBlocked(context.data(), *reason);
            co_return false;
        }
    }

    // Therapist and length are settled together. A given therapist wins, then the one of the first
    // active appointment, then the patient's own if active. The length follows the first active
    // appointment when there is one, even under a given therapist: if that one ran from 10:00 to
    // 10:40, the new one gets 40 minutes. Otherwise kDefaultMinutes stays.
    const std::vector<Appointment> existing = prescription.activeAppointments();
    std::optional<qint64> resolvedTherapist;
    std::chrono::microseconds length = std::chrono::minutes(kDefaultMinutes);
    if (therapistId) {
        resolvedTherapist = therapistId;
        if (!existing.empty())
            length = existing.front().end.difference(existing.front().start);
    } else if (!existing.empty()) {
        resolvedTherapist = existing.front().therapistId;
        length = existing.front().end.difference(existing.front().start);
    } else if (patient.therapist && patient.therapist->id && patient.therapist->active) {
        resolvedTherapist = patient.therapist->id;
    }
    if (!resolvedTherapist) {
        if (context)
            toasts.logError(context.data(), u"Kein aktiver Therapeut für diesen Patienten gefunden."_s);
        co_return false;
    }
    // An explicit duration overrides the length found above, while 0 or less is ignored: 45 with a
    // start at 14:00 ends at 14:45, even if earlier appointments took 30 minutes.
    if (durationMinutes && *durationMinutes > 0)
        length = std::chrono::minutes(*durationMinutes);
    const DateTime end = start.add(length);

    // The day added on both sides brings in neighbouring appointments that do not start inside the
    // slot; patientDoubleBooking then decides which of them really clash. A slot on Tuesday from
    // 10:00 to 10:30 is searched from Monday 10:00 to Wednesday 10:30.
    const std::vector<Appointment> nearby = co_await dependencies_.appointments->getAppointmentsForPatientWithinRange(
        patientId, start.subtract(24h), end.add(24h));
    if (const std::optional<Appointment> clash = patientDoubleBooking(nearby, start, end, patientId)) {
        if (context) {
            toasts.logBlocked(context.data(), patient.patient.firstName + u" hat um "_s
                                                  + clash->start.toLocal().toQDateTime().toString(u"HH:mm"_s)
                                                  + u" bereits einen Termin."_s);
        }
        co_return false;
    }

    // Only a booking without prescription counts against the small-business limit.
    std::optional<SmallBusinessUsage> usage;
    // Read before the appointment is stored, so the figures cannot include it yet; its own price
    // is passed separately to the warning further down. If the read fails, `usage` stays empty and
    // the booking goes on without a warning.
    if (isOrphan(prescription.prescription) && dependencies_.smallBusinessUsage) {
        try {
            usage = co_await dependencies_.smallBusinessUsage();
        } catch (...) {
            devLog(u"⚠️ Kleinunternehmer-Prüfung fehlgeschlagen: "_s + describeError(std::current_exception()));
        }
    }

    const qint64 officeId = co_await dependencies_.office->getOfficeId();
    std::optional<Therapist> therapistRow;
    for (const Therapist& therapist : co_await dependencies_.entities->getAll<Therapist>()) {
        if (therapist.id == resolvedTherapist)
            therapistRow = therapist;
    }
    // The prescription's therapy type decides if it is not blank, then the roles of the therapist.
    // Physiotherapie remains only when there is neither a therapy type nor a therapist row.
    AppointmentType type = AppointmentType::physiotherapie;
    if (prescription.prescription.therapyType && !prescription.prescription.therapyType->trimmed().isEmpty())
        type = appointmentTypeFromValue(prescription.prescription.therapyType);
    else if (therapistRow)
        type = appointmentTypeFromTherapistRoles(therapistRow->roleList());

    Appointment appointment;
    appointment.patientId = patientId;
    appointment.therapistId = *resolvedTherapist;
    appointment.prescriptionId = prescription.prescription.id;
    appointment.officeId = officeId;
    appointment.start = start;
    appointment.end = end;
    appointment.status = u"planned"_s;
    appointment.type = dbValue(type);
    AddOptions optimistic;
    optimistic.optimistic = true;
    const std::optional<Appointment> stored = co_await dependencies_.entities->add<Appointment>(appointment, optimistic);
    // A result without an id counts as a failure too, because the treatments are linked by that
    // id.
    if (!stored || !stored->id) {
        if (context) {
            toasts.logError(context.data(),
                            u"Termin konnte nicht angelegt werden — der Zeitraum ist möglicherweise bereits belegt."_s);
        }
        co_return false;
    }
    if (dependencies_.tracking)
        dependencies_.tracking->trackAppointmentCreated();

    // Treatments without an id have no row to link to and are passed over.
    std::vector<qint64> treatmentIds;
    for (const Treatment& treatment : prescription.treatments) {
        if (treatment.id)
            treatmentIds.push_back(*treatment.id);
    }
    if (!treatmentIds.empty()) {
        // The appointment is stored: a failed link must not turn the booking into a failure that invites
        // booking the slot a second time.
        try {
            co_await dependencies_.links->addAssociations<AppointmentTreatment, Appointment, Treatment>(*stored->id,
                                                                                                       treatmentIds);
        } catch (...) {
            devLog(u"⚠️ Behandlungen des Termins nicht verknüpft: "_s + describeError(std::current_exception()));
        }
    }
    // Going back to the root can destroy the screen that started the booking, so `context` may be
    // null from here on.
    if (context)
        dependencies_.returnToRoot(context.data());

    MailPreparation mail;
    const bool messaging = dependencies_.messagingEnabled ? co_await dependencies_.messagingEnabled() : false;
    // No request goes out for a patient without an address; `mail` then keeps its defaults and
    // brings no reason into the toast.
    if (messaging && !patient.patient.email.value_or(QString()).trimmed().isEmpty())
        mail = co_await prepareNewAppointmentsMail(patientId);
    const bool mailPrepared = mail.prepared;

    std::optional<QString> warning;
    // Warns only if the slot lies in the current local year: a booking made on 30 December for 3
    // January gets no warning.
    if (usage && start.toLocal().year() == DateTime::now(clock_).toLocal().year()) {
        // The insurance type on the prescription goes before the one on the patient, since it
        // selects the price of each treatment.
        const std::optional<QString> insurance = prescription.prescription.insuredType
                                                     ? prescription.prescription.insuredType
                                                     : patient.patient.insuranceType;
        // Summed in whole cents, so nothing is lost to rounding: treatments of 2500 and 1800 give
        // 4300.
        qint64 cents = 0;
        for (const Treatment& treatment : prescription.treatments)
            cents += treatmentUnitPriceCents(treatment, insurance);
        warning = smallBusinessWarningMessage(cents, *usage);
    }

    const QString message = appointmentCreatedToastMessage(mailPrepared, prescription.prescription, warning, mail.failure);
    // Prefers the root widget for the toast, because the starting screen may just have been
    // closed.
    QPointer<QWidget> root = dependencies_.rootContext ? dependencies_.rootContext() : context.data();
    // A prepared mail takes the toast with the button even when there is a small-business warning,
    // which is then still part of the text.
    if (mailPrepared) {
        auto open = dependencies_.openHeldMailForPatient;
        const QString name = patient.patient.formattedName();
        // The tap can come long after this coroutine has ended, so the action captures copies and
        // no `this`, and checks that the root widget still lives.
        toasts.logInfoWithAction(root.data(), message, u"Zur E-Mail"_s, [root, open, patientId, name] {
            if (root && open)
                open(root.data(), patientId, name);
        });
    } else if (warning || mail.failure) {
        toasts.logWarning(root.data(), message);
    } else {
        toasts.logInfo(root.data(), message);
    }
    co_return true;
}

// Asks the backend to prepare the mail but hold it back for release. Every outcome comes back as a
// value, exceptions included, because the appointment is already stored when this runs.
QCoro::Task<SlotAppointmentBooking::MailPreparation> SlotAppointmentBooking::prepareNewAppointmentsMail(qint64 patientId)
{
    const QString function = u"send_new_appointments_email"_s;
    try {
        Row body{{"patient_id", patientId}, {"hold", true}};
        const FunctionResponse response = co_await dependencies_.client->invoke(function, std::move(body));
        const Row& data = response.data;
        // A reported failure is looked for first; only a response without one is read for
        // "skipped".
        if (const std::optional<QString> reason = mailFailureReason(function, response)) {
            devLog(u"⚠️ send_new_appointments_email: "_s + *reason);
            co_return MailPreparation{false, reason};
        }
        // Held, or skipped for a reason the user reads (nothing new to announce is none).
        if (data.contains("skipped") && !data["skipped"].is_null())
            co_return MailPreparation{false, mailSkipReason(data)};
        // Reached only when a mail is really being held, not after a failure or a skip.
        if (dependencies_.onHeldMailPrepared)
            dependencies_.onHeldMailPrepared();
        co_return MailPreparation{true, std::nullopt};
    } catch (...) {
        devLog(u"❌ send_new_appointments_email failed: "_s + describeError(std::current_exception()));
        co_return MailPreparation{false, mailFailureReason(std::current_exception())};
    }
}
