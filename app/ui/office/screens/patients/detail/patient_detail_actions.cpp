// The record's actions beside editing: finding and merging a duplicate, resending or ignoring a failed
// message, the questionnaire link, and the label beside a treatment report.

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

namespace {

QString errorText(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return u"unbekannter Fehler"_s;
    }
}

} // namespace

// --- Duplicates ---

QCoro::Task<std::vector<Patient>> PatientDetailViewModel::findDuplicateCandidates()
{
    std::vector<Patient> candidates;
    if (!state().patient || !d_.patients)
        co_return candidates;
    const Patient open = state().patient->patient;
    const std::shared_ptr<PatientService> patients = d_.patients;
    const std::vector<PatientWithDetails> all = co_await first(patients->observePatientsWithDetails());
    const QSet<QString> keys = duplicateNameKeys(open);
    for (const PatientWithDetails& entry : all) {
        const Patient& other = entry.patient;
        if (other.deleted || !other.id || other.id == open.id)
            continue;
        if (duplicateNameKeys(other).intersects(keys))
            candidates.push_back(other);
    }
    co_return candidates;
}

QCoro::Task<std::optional<qint64>> PatientDetailViewModel::showMergePatientDialog(std::vector<Patient> candidates)
{
    if (!state().patient || !d_.prompts || !hasDialogParent())
        co_return std::nullopt;
    const std::shared_ptr<PatientDetailPrompts> prompts = d_.prompts;
    QCoro::Task<std::optional<qint64>> choosing =
        prompts->chooseMergeCandidate(context(), state().patient->patient, std::move(candidates));
    co_return co_await std::move(choosing);
}

QCoro::Task<bool> PatientDetailViewModel::mergeDuplicateInto(qint64 duplicateId)
{
    const std::optional<qint64> target = state().patient ? state().patient->patient.id : std::nullopt;
    if (!target || !d_.patients)
        co_return false;
    const LifeGuard::Token alive = lifeToken();
    const std::shared_ptr<PatientService> patients = d_.patients;
    const bool merged = co_await patients->mergePatient(duplicateId, *target);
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
    const QString address = recipient.trimmed();
    if (!email.id || address.isEmpty())
        co_return false;
    const LifeGuard::Token alive = lifeToken();
    const std::shared_ptr<BackendClient> client = d_.client;
    QCoro::Task<FunctionResponse> call =
        client->invoke(u"retry_failed_email"_s, Row{{"sent_email_id", *email.id}, {"recipient_email", address.toStdString()}});
    const Outcome<FunctionResponse> answer = co_await outcomeOf(std::move(call));
    if (!alive)
        co_return false;
    if (answer.error) {
        devLog(u"❌ retry_failed_email error: "_s + errorText(answer.error));
        toastService().logError(context(), u"Erneutes Senden fehlgeschlagen."_s);
        co_return false;
    }
    const Row& data = answer.value->data;
    const bool ok = answer.value->status == 200 && data.is_object() && data.value("ok", Row()) == Row(true);
    if (!ok) {
        const auto error = data.is_object() ? data.find("error") : data.end();
        const QString reason = data.is_object() && error != data.end() && error->is_string() ? rowString(*error)
                                                                                               : u"Unbekannter Fehler"_s;
        devLog(u"❌ Erneutes Senden fehlgeschlagen: "_s + reason);
        toastService().logError(context(), u"Erneutes Senden fehlgeschlagen. Bitte erneut versuchen."_s);
        co_return false;
    }
    if (state().patient && email.patientId && email.patientId == state().patient->patient.id) {
        update([&](PatientDetailState& s) {
            PatientWithDetails changed = *s.patient;
            changed.patient.email = address;
            s.patient = changed;
        });
        field(PatientField::email).setText(address);
    }
    toastService().logInfo(context(), u"E-Mail wurde erneut versendet."_s);
    co_return true;
}

QCoro::Task<bool> PatientDetailViewModel::ignoreFailedEmail(SentEmail email)
{
    if (!email.id)
        co_return false;
    const LifeGuard::Token alive = lifeToken();
    Row metadata = email.metadata.is_object() ? email.metadata : Row::object();
    metadata["ignored"] = true;
    const std::shared_ptr<UniversalEntityService> entities = d_.entities;
    QCoro::Task<bool> write = entities->updateFields<SentEmail>(*email.id, Row{{"metadata", std::move(metadata)}});
    const Outcome<bool> written = co_await outcomeOf(std::move(write));
    const bool ok = !written.error && *written.value;
    if (alive && !ok)
        toastService().logError(context(), u"E-Mail konnte nicht ignoriert werden."_s);
    co_return ok;
}

// --- Questionnaire link ---

QCoro::Task<void> PatientDetailViewModel::showFormQrCode()
{
    const std::optional<qint64> patientId = state().patient ? state().patient->patient.id : std::nullopt;
    if (!patientId)
        co_return;
    const LifeGuard::Token alive = lifeToken();
    const std::optional<Therapist>& therapist = state().patient->therapist;
    const AppointmentType type =
        therapist ? appointmentTypeFromTherapistRoles(therapist->roleList()) : AppointmentType::physiotherapie;
    const std::optional<PrescriptionWithDetails> active =
        findActivePrescription(state().invoices, state().prescriptions, now(), type);
    Row body{{"patient_id", *patientId}, {"purpose", "questionnaire"}, {"appointment_type", dbValue(type).toStdString()}};
    if (active && active->prescription.id)
        body["prescription_id"] = *active->prescription.id;
    const std::shared_ptr<BackendClient> client = d_.client;
    QCoro::Task<FunctionResponse> call = client->invoke(u"create_form_token"_s, std::move(body));
    const Outcome<FunctionResponse> answer = co_await outcomeOf(std::move(call));
    if (!alive)
        co_return;
    const std::optional<QString> link = questionnaireLinkFrom(answer);
    if (!link) {
        if (hasDialogParent())
            toastService().logError(context(), u"Fehler beim Erstellen des Links."_s);
        co_return;
    }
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
    return ::reportContextLabelFor(appointment, state().prescriptions);
}
