// The record's actions beside editing: finding and merging a duplicate, resending or ignoring a failed
// message, the questionnaire link, and the label beside a treatment report.

#include "app/data/services/mail_actions/failed_email_actions.h"
#include "app/data/services/patients/patient_search.h"
#include "app/data/services/patients/questionnaire_link.h"
#include "app/data/services/patients/patient_service.h"
#include "app/data/services/prescriptions/prescription_reports.h"
#include "app/data/services/prescriptions/prescription_status.h"
#include "app/data/services/universal/universal_entity_service.h"
#include "app/ui/office/screens/patients/detail/patient_detail_view_model.h"
#include "app/utils/date_time_formatting.h"
#include "platform/async/outcome.h"
#include "platform/backend/backend_client.h"
#include "platform/log/dev_log.h"
#include "platform/reactive/first.h"

using namespace Qt::StringLiterals;

// --- Duplicates ---

QCoro::Task<std::vector<Patient>> PatientDetailViewModel::findDuplicateCandidates()
{
    // Stays empty when there is no open patient or no patient service, so a caller sees the same
    // answer as for a search without a match.
    std::vector<Patient> candidates;
    if (!state().patient || !d_.patients)
        co_return candidates;
    // Copied before the await, because the state may change while the list is loading; the shared
    // pointer below keeps the service alive for the same time.
    const Patient open = state().patient->patient;
    const std::shared_ptr<PatientService> patients = d_.patients;
    const std::vector<PatientWithDetails> all = co_await first(patients->observePatientsWithDetails());
    const QSet<QString> keys = duplicateNameKeys(open);
    for (const PatientWithDetails& entry : all) {
        const Patient& other = entry.patient;
        // Leaves out deleted rows, rows without an id, which could not be named in a merge, and
        // the open record, which would match itself.
        if (other.deleted || !other.id || other.id == open.id)
            continue;
        // One common key is enough: the sets {a, b} and {b, c} meet in b and make the other
        // patient a candidate.
        if (duplicateNameKeys(other).intersects(keys))
            candidates.push_back(other);
    }
    co_return candidates;
}

// Passes on the answer of the prompts. No patient, no prompts and no dialog parent give the same
// empty result as a user who picks nobody.
QCoro::Task<std::optional<qint64>> PatientDetailViewModel::showMergePatientDialog(std::vector<Patient> candidates)
{
    if (!state().patient || !d_.prompts || !hasDialogParent())
        co_return std::nullopt;
    // Keeps the prompts alive while the dialog is open. Nothing of the view model is touched after
    // the await, so no life token is needed here.
    const std::shared_ptr<PatientDetailPrompts> prompts = d_.prompts;
    QCoro::Task<std::optional<qint64>> choosing =
        prompts->chooseMergeCandidate(context(), state().patient->patient, std::move(candidates));
    co_return co_await std::move(choosing);
}

// The open record is the one that stays, and mergePatient takes the duplicate first and the target
// second; swapping them would keep the wrong record. The result reports the merge even if the view
// model has gone meanwhile, only the toast is dropped then.
QCoro::Task<bool> PatientDetailViewModel::mergeDuplicateInto(qint64 duplicateId)
{
    const std::optional<qint64> target = state().patient ? state().patient->patient.id : std::nullopt;
    if (!target || !d_.patients)
        co_return false;
    const LifeGuard::Token alive = lifeToken();
    const std::shared_ptr<PatientService> patients = d_.patients;
    const bool merged = co_await patients->mergePatient(duplicateId, *target);
    // From here on the view model may no longer exist, while merged lies in the coroutine frame
    // and can still be returned.
    if (!alive)
        co_return merged;
    if (merged)
        toastService().logInfo(context(), u"Patienten zusammengeführt."_s);
    else
        toastService().logError(context(), u"Zusammenführen fehlgeschlagen."_s);
    co_return merged;
}

// --- Failed messages ---

QCoro::Task<bool> PatientDetailViewModel::retryFailedEmail(SentEmail email, QString recipient)
{
    // Trimmed once, so the record later holds exactly the address that the message was sent to.
    const QString address = recipient.trimmed();
    const LifeGuard::Token alive = lifeToken();
    QCoro::Task<RetryFailedEmailAnswer> call = retryFailedEmailCall(d_.client, email, address);
    const RetryFailedEmailAnswer result = co_await call;
    // notTried ends without a toast, unlike the other unsuccessful results, which are reported
    // below.
    if (!alive || result.result == RetryFailedEmailResult::notTried)
        co_return false;
    if (result.result != RetryFailedEmailResult::resent) {
        toastService().logError(context(), retryFailedEmailToast(result));
        co_return false;
    }
    // The address is taken over only when the message belongs to the open patient. The test for a
    // present patientId is needed because two empty optionals compare equal.
    if (state().patient && email.patientId && email.patientId == state().patient->patient.id) {
        // Replaces the record in the state with a changed copy. The text field is set to the same
        // address afterwards, so editor and record agree.
        update([&](PatientDetailState& s) {
            PatientWithDetails changed = *s.patient;
            changed.patient.email = address;
            s.patient = changed;
        });
        field(PatientField::email).setText(address);
    }
    toastService().logInfo(context(), retryFailedEmailToast(result));
    co_return true;
}

QCoro::Task<bool> PatientDetailViewModel::ignoreFailedEmail(SentEmail email)
{
    // Without an id there is no row to mark, so this fails without a toast.
    if (!email.id)
        co_return false;
    const LifeGuard::Token alive = lifeToken();
    // The write's outcome is returned even when the view model has gone. Success stays silent, and
    // only a failure with a live view model shows a toast.
    QCoro::Task<bool> write = ignoreFailedEmailWrite(d_.entities, std::move(email));
    const bool ok = co_await write;
    if (alive && !ok)
        toastService().logError(context(), QString::fromUtf8(kIgnoreFailedEmailError));
    co_return ok;
}

// --- Questionnaire link ---

QCoro::Task<void> PatientDetailViewModel::showFormQrCode()
{
    // Works in two awaited steps, first creating the link and then showing it, and checks the life
    // token after each.
    const std::optional<qint64> patientId = state().patient ? state().patient->patient.id : std::nullopt;
    if (!patientId)
        co_return;
    const LifeGuard::Token alive = lifeToken();
    // A reference into the state, so it must not be used after an await; the next statement is its
    // last use.
    const std::optional<Therapist>& therapist = state().patient->therapist;
    // Without a therapist the type is physiotherapie. The type steers both the search for the
    // active prescription and the token request.
    const AppointmentType type =
        therapist ? appointmentTypeFromTherapistRoles(therapist->roleList()) : AppointmentType::physiotherapie;
    const std::optional<PrescriptionWithDetails> active =
        findActivePrescription(state().invoices, state().prescriptions, now(), type);
    Row body{{"patient_id", *patientId}, {"purpose", "questionnaire"}, {"appointment_type", dbValue(type).toStdString()}};
    // The key is left out, not sent as null, when there is no active prescription with an id.
    if (active && active->prescription.id)
        body["prescription_id"] = *active->prescription.id;
    const std::shared_ptr<BackendClient> client = d_.client;
    QCoro::Task<FunctionResponse> call = client->invoke(u"create_form_token"_s, std::move(body));
    // A thrown error arrives as a value, so a failed call still passes the life check and reaches
    // the error toast.
    const Outcome<FunctionResponse> answer = co_await outcomeOf(std::move(call));
    if (!alive)
        co_return;
    const std::optional<QString> link = questionnaireLinkFrom(answer);
    if (!link) {
        if (hasDialogParent())
            toastService().logError(context(), u"Fehler beim Erstellen des Links."_s);
        co_return;
    }
    // Asked only now, after the request, because the page may have lost its dialog parent in the
    // meantime.
    if (!hasDialogParent() || !d_.prompts)
        co_return;
    const QString url = *link;
    const std::shared_ptr<PatientDetailPrompts> prompts = d_.prompts;
    const bool copy = co_await prompts->showFormLink(context(), url);
    if (!alive || !copy)
        co_return;
    prompts->copyToClipboard(url);
    toastService().logInfo(context(), u"Link kopiert."_s);
}

// --- Report labels ---

QString PatientDetailViewModel::reportContextLabelFor(const AppointmentWithDetails& appointment) const
{
    // The leading :: picks the free function; without it the name would find this one-argument
    // member and not compile.
    return ::reportContextLabelFor(appointment, state().prescriptions);
}
