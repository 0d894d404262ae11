// Saving and deleting a prescription, and the unsaved-changes rules that guard leaving the form.
#include "app/ui/office/screens/patients/detail/prescriptiondetail/prescription_detail_view_model.h"

#include <set>

#include <QHash>
#include <QUuid>

#include "app/data/crypto/storage_crypto.h"
#include "app/data/entities/appointment_treatment.h"
#include "app/data/entities/prescription_treatment.h"
#include "app/data/services/media/patient_image_service.h"
#include "app/data/services/universal/universal_association_service.h"
#include "app/data/services/universal/universal_entity_service.h"
#include "app/ui/office/screens/patients/detail/prescriptiondetail/prescription_form_text.h"
#include "app/ui/shared/views/dialogs/merging_save.h"
#include "platform/backend/backend_client.h"
#include "platform/errors/error_hook.h"
#include "platform/errors/errors.h"
#include "platform/log/dev_log.h"

using namespace Qt::StringLiterals;
using F = PrescriptionFormField;
using prescription_form::orEmpty;
using prescription_form::parsedInteger;

namespace {

const QString kPrescriptionImageBucket = u"images"_s;


// " 123 " becomes "123", and blank text becomes null, so the row does not hold an empty code.
std::optional<QString> trimmedTextOrNull(const QString& text)
{
    const QString trimmed = text.trimmed();
    return trimmed.isEmpty() ? std::nullopt : std::optional<QString>(trimmed);
}


// Appointments in one of these states are passed over when treatments are propagated.
bool isCancelledAppointmentStatus(const QString& status)
{
    return status == u"canceledByOffice"_s || status == u"canceledByPatient"_s || status == u"canceledLate"_s;
}

std::vector<Treatment> treatmentVector(const QList<Treatment>& treatments)
{
    return std::vector<Treatment>(treatments.begin(), treatments.end());
}

} // namespace

// Extra columns for the link rows, keyed by treatment id. A treatment without a recorded count
// counts once: with 7 and 9 chosen and only 7 recorded as 6, the result is 6 for 7 and 1 for 9.
// Treatments without an id are skipped, as they are in the id list that savePrescriptionInternal
// builds.
std::map<qint64, Row> PrescriptionDetailViewModel::buildTreatmentCountExtraFields() const
{
    std::map<qint64, Row> extra;
    for (const Treatment& treatment : state().selectedTreatments) {
        if (!treatment.id)
            continue;
        const auto count = state().selectedTreatmentCounts.find(*treatment.id);
        extra[*treatment.id] = Row{{"count", count == state().selectedTreatmentCounts.end() ? 1 : count->second}};
    }
    return extra;
}

namespace {

// The form's names of the columns a conflict can name.
QString prescriptionColumnLabel(const QString& column)
{
    // Built once, on the first call. The keys are database column names and must match them
    // exactly.
    static const QHash<QString, QString> labels{
        {u"date"_s, u"Ausstellungsdatum"_s},
        {u"birth_date"_s, u"Geburtsdatum"_s},
        {u"accident_date"_s, u"Unfalltag"_s},
        {u"number_of_appointments"_s, u"Anzahl Termine"_s},
        {u"insured_type"_s, u"Versicherungsart"_s},
        {u"form_type"_s, u"Formular"_s},
        {u"therapy_type"_s, u"Therapieart"_s},
        {u"insurance_company"_s, u"Krankenkasse"_s},
        {u"diagnosis"_s, u"Diagnose"_s},
        {u"first_name"_s, u"Vorname"_s},
        {u"last_name"_s, u"Nachname"_s},
        {u"patient_zip_code"_s, u"PLZ des Patienten"_s},
        {u"patient_city"_s, u"Ort des Patienten"_s},
        {u"patient_street"_s, u"Straße des Patienten"_s},
        {u"patient_house_number"_s, u"Hausnummer des Patienten"_s},
        {u"doctor"_s, u"Arzt"_s},
        {u"additional_doctor"_s, u"Weiterer Arzt"_s},
        {u"office_phone"_s, u"Telefon der Arztpraxis"_s},
        {u"office_fax"_s, u"Fax der Arztpraxis"_s},
        {u"office_name"_s, u"Arztpraxis"_s},
        {u"office_zip_code"_s, u"PLZ der Arztpraxis"_s},
        {u"office_city"_s, u"Ort der Arztpraxis"_s},
        {u"office_street"_s, u"Straße der Arztpraxis"_s},
        {u"office_house_number"_s, u"Hausnummer der Arztpraxis"_s},
        {u"doctor_bsnr"_s, u"BSNR"_s},
        {u"doctor_lanr"_s, u"LANR"_s},
        {u"icd10_code"_s, u"ICD-10-Code"_s},
        {u"indication_key"_s, u"Indikationsschlüssel"_s},
        {u"approval_mark"_s, u"Genehmigungskennzeichen"_s},
        {u"case_number"_s, u"Fallnummer"_s},
        {u"frequency_per_week_min"_s, u"Frequenz pro Woche (min.)"_s},
        {u"frequency_per_week_max"_s, u"Frequenz pro Woche (max.)"_s},
        {u"prescription_category"_s, u"Verordnungsart"_s},
        {u"co_payment_status"_s, u"Zuzahlung"_s},
        {u"urgent"_s, u"Dringlicher Behandlungsbedarf"_s},
        {u"interruption_mark"_s, u"Therapieunterbrechung"_s},
        {u"scan_image_path"_s, u"Rezeptbild"_s},
        {u"is_follow_up"_s, u"Folgeverordnung"_s},
    };
    // A column that is not listed gives an empty text.
    return labels.value(column);
}

} // namespace

// Builds the row to save from the form as it stands at the moment of the call. It starts from the
// stored row, so columns the form does not set, such as the id and the dismissed difference keys,
// keep their values; a new prescription starts from a default row.
Prescription PrescriptionDetailViewModel::buildPrescription(qint64 officeId, const std::optional<ImageUpload>& upload) const
{
    const PrescriptionDetailState& s = state();
    Prescription row = s.prescription ? s.prescription->prescription : Prescription();
    // Takes the text as typed, and an empty field becomes an empty text, not null.
    // hasUnsavedChanges therefore compares through orEmpty, so that null and empty count as equal.
    const auto text = [this](PrescriptionFormField which) { return std::optional<QString>(field(which).text()); };
    row.officeId = officeId;
    row.patientId = s.patient.patient.id;
    row.date = s.date;
    row.birthDate = s.birthDate;
    row.accidentDate = s.accidentDate;
    row.numberOfAppointments = parsedInteger(field(F::numberOfAppointments).text());
    row.insuredType = s.insuranceType ? std::optional<QString>(dbValue(*s.insuranceType)) : std::nullopt;
    row.formType = s.formType ? std::optional<QString>(dbValue(*s.formType)) : std::nullopt;
    row.therapyType = s.therapyType ? std::optional<QString>(dbValue(*s.therapyType)) : std::nullopt;
    // The insurer id is kept only for this insurance type; saving with another type clears it.
    row.accidentInsurerId = s.insuranceType == InsuranceType::professionalAssociation ? s.accidentInsurerId : std::nullopt;
    row.insuranceCompany = text(F::insuranceCompany);
    row.diagnosis = text(F::diagnosis);
    row.firstName = text(F::firstName);
    row.lastName = text(F::lastName);
    row.patientZipCode = text(F::patientZipCode);
    row.patientCity = text(F::patientCity);
    row.patientStreet = text(F::patientStreet);
    row.patientHouseNumber = text(F::patientHouseNumber);
    row.doctor = text(F::doctor);
    row.additionalDoctor = text(F::additionalDoctor);
    row.officePhone = text(F::officePhone);
    row.officeFax = text(F::officeFax);
    row.officeName = text(F::officeName);
    row.officeZipCode = text(F::officeZipCode);
    row.officeCity = text(F::officeCity);
    row.officeStreet = text(F::officeStreet);
    row.officeHouseNumber = text(F::officeHouseNumber);
    // From here the codes are trimmed and blank ones become null, unlike the free texts above.
    // hasUnsavedChanges has to trim the same fields, or a trailing space would count as a change
    // after saving.
    row.doctorBsnr = trimmedTextOrNull(field(F::doctorBsnr).text());
    row.doctorLanr = trimmedTextOrNull(field(F::doctorLanr).text());
    row.icd10Code = trimmedTextOrNull(field(F::icd10Code).text());
    row.indicationKey = trimmedTextOrNull(field(F::indicationKey).text());
    row.approvalMark = trimmedTextOrNull(field(F::approvalMark).text());
    row.caseNumber = trimmedTextOrNull(field(F::caseNumber).text());
    row.frequencyPerWeekMin = parsedInteger(field(F::frequencyPerWeekMin).text());
    row.frequencyPerWeekMax = parsedInteger(field(F::frequencyPerWeekMax).text());
    row.prescriptionCategory = gkvPrescriptionCategory_;
    row.coPaymentStatus = gkvCoPaymentStatus_;
    row.urgent = gkvUrgent_;
    row.interruptionMark = gkvInterruptionMark_;
    // Without a new upload the row keeps the image path and URL it already has.
    if (upload) {
        row.scanImagePath = upload->path;
        row.scanImageUrl = upload->url;
    }
    return row;
}

// The gate in front of savePrescriptionInternal: it turns away a call during a running save and a
// change to a billed prescription, asks about missing treatments, and only then raises isSaving_.
// The result is true only when the prescription was stored.
QCoro::Task<bool> PrescriptionDetailViewModel::savePrescription()
{
    if (isSaving_)
        co_return false;
    if (state().prescription && blockIfBilled())
        co_return false;
    const LifeGuard::Token alive = lifeToken();
    QCoro::Task<bool> asking = confirmSaveWithoutTreatments();
    const bool confirmed = co_await asking;
    // The token is tested before any member is touched, because the view model can go while the
    // question is open.
    if (!alive || !confirmed)
        co_return false;

    isSaving_ = true;
    notifyListeners();
    // Cleared in every outcome, unless the view model went meanwhile.
    struct ClearSaving {
        PrescriptionDetailViewModel* model;
        LifeGuard::Token alive;
        // Runs when the coroutine's scope is left, so an exception from the save clears the flag
        // too.
        ~ClearSaving()
        {
            if (!alive)
                return;
            model->isSaving_ = false;
            model->notifyListeners();
        }
    } clearSaving{this, alive};
    // Awaited here instead of being handed on, so that clearSaving lives until the save has ended.
    QCoro::Task<bool> saving = savePrescriptionInternal();
    co_return co_await saving;
}

// Asks only for a new prescription without treatments whose insurance type is not law. Where no
// dialog can be shown it answers true, so that saving is not blocked by a question nobody sees.
QCoro::Task<bool> PrescriptionDetailViewModel::confirmSaveWithoutTreatments()
{
    if (state().prescription || !state().selectedTreatments.isEmpty() || state().insuranceType == InsuranceType::law
        || !hasDialogParent() || !dependencies_.confirm)
        co_return true;
    PrescriptionConfirmQuestion question{
        .title = u"Keine Behandlungen gewählt"_s,
        .message = u"Ohne gewählte Behandlungen bekommt der Patient keine Honorarvereinbarung zum Unterschreiben — "
                   u"auch nicht über den per E-Mail verschickten Fragebogen. Trotzdem speichern?"_s,
        .confirmLabel = u"Trotzdem speichern"_s,
        .cancelLabel = u"Zurück"_s,
        .width = 380,
    };
    QCoro::Task<bool> asking = dependencies_.confirm(dialogParent(), std::move(question));
    co_return co_await asking;
}

// The order matters: the image is uploaded first because the row carries its path, then the row is
// written, then the treatment links that need its id, then the state. A replaced image is deleted
// last, once nothing refers to it. After each await the token is checked before members are used
// again.
QCoro::Task<bool> PrescriptionDetailViewModel::savePrescriptionInternal()
{
    const LifeGuard::Token alive = lifeToken();
    std::vector<qint64> treatmentIds;
    for (const Treatment& treatment : state().selectedTreatments) {
        if (treatment.id)
            treatmentIds.push_back(*treatment.id);
    }
    // A number of appointments that is missing, unreadable or not above zero ends the save before
    // anything is uploaded or written.
    const std::optional<qint64> count = parsedInteger(field(F::numberOfAppointments).text());
    if (!count || *count <= 0)
        co_return false;

    // These outlive the try block because the clean-up after it needs them. rowSaved marks the
    // point from which the uploaded image belongs to a stored row and must no longer be removed
    // when a later step fails.
    std::optional<ImageUpload> upload;
    bool rowSaved = false;
    std::exception_ptr failure;
    try {
        QCoro::Task<qint64> gettingOffice = dependencies_.officeId();
        const qint64 officeId = co_await gettingOffice;
        if (!alive)
            co_return false;
        const qint64 patientId = state().patient.patient.id.value_or(0);
        // Read before the save changes the state; afterwards the state names the new image and the
        // old path would be lost.
        const QString previousPath =
            state().prescription ? orEmpty(state().prescription->prescription.scanImagePath) : QString();
        if (pendingPrescriptionImage_) {
            QCoro::Task<std::optional<ImageUpload>> uploading = uploadPendingPrescriptionImage(officeId, patientId);
            upload = co_await uploading;
            if (!alive)
                co_return false;
            // Stops before the row is written, so no row refers to an image that was not stored.
            // The pending image stays for another try.
            if (!upload) {
                toastService().logError(context(), u"Rezeptbild konnte nicht gespeichert werden"_s);
                co_return false;
            }
        }
        const Prescription row = buildPrescription(officeId, upload);
        // True only when a stored prescription had a different image before. A new prescription
        // has no previous path, so nothing is deleted for it.
        const bool replacesImage = upload && !previousPath.isEmpty() && previousPath != upload->path;
        // Copies for the state set after the write, since the selection can change while the save
        // is suspended.
        const std::map<qint64, qint64> counts = state().selectedTreatmentCounts;
        const std::vector<Treatment> chosen = treatmentVector(state().selectedTreatments);

        if (!state().prescription) {
            QCoro::Task<std::optional<Prescription>> adding = dependencies_.entities->add<Prescription>(row);
            const std::optional<Prescription> stored = co_await adding;
            if (!alive)
                co_return false;
            // Without an id neither the streams nor the treatment links can be attached, so this
            // counts as a refused save.
            if (!stored || !stored->id) {
                QCoro::Task<bool> refusing = refuseSave(upload);
                co_return co_await refusing;
            }
            // Set before the links are synced: if that step throws, the row exists and its image
            // has to stay.
            rowSaved = true;
            // A new prescription has no id until now, so its streams can be attached only at this
            // point.
            attachPrescriptionStreams(stored->id);
            QCoro::Task<void> linking = dependencies_.links->syncAssociations<PrescriptionTreatment, Prescription, Treatment>(
                *stored->id, treatmentIds, buildTreatmentCountExtraFields());
            co_await linking;
            if (!alive)
                co_return false;
            // From here the state holds a prescription, so the next save takes the updating branch
            // instead of adding a second row.
            update([&](PrescriptionDetailState& s) {
                s.prescription = PrescriptionWithDetails{*stored, {}, chosen, counts};
                s.prescriptionEditMode = false;
                s.showScanCarryoverBanner = false;
            });
            QCoro::Task<bool> completing = completeSave(
                replacesImage ? previousPath : QString(),
                u"Rezept erfolgreich gespeichert für Patient: "_s + state().patient.patient.formattedName());
            co_return co_await completing;
        }

        // Only the fields changed since the form was filled; another device's edits of others stay.
        QCoro::Task<SaveResult<Prescription>> saving = saveMergingEdits<Prescription>(
            dependencies_.entities, dialogParent(), dependencies_.resolveEditConflict, state().prescription->prescription,
            row,
            MergingSaveTexts{.subject = u"Dieses Rezept"_s,
                             .name = state().patient.patient.formattedName(),
                             .label = prescriptionColumnLabel});
        const SaveResult<Prescription> result = co_await saving;
        if (!alive)
            co_return false;
        // Nothing was written, so only the image uploaded by this attempt is removed. The pending
        // image and the form's edits stay for the next try.
        if (result.kind == SaveResult<Prescription>::Kind::conflict) {
            if (upload) {
                QCoro::Task<void> removing = deletePrescriptionImageIfExists(upload->path);
                co_await removing;
            }
            if (alive)
                toastService().logInfo(context(), u"Nicht gespeichert: Das Rezept wurde auf einem anderen Gerät geändert."_s);
            co_return false;
        }
        if (!result.isStored()) {
            // The form keeps every edit and the pending image: only what this attempt stored goes.
            QCoro::Task<bool> refusing = refuseSave(upload);
            co_return co_await refusing;
        }
        rowSaved = true;
        // The row as stored, which can hold another device's changes as well; the state takes this
        // one and not the row built from the form.
        const Prescription written = *result.stored;
        QCoro::Task<void> linking = dependencies_.links->syncAssociations<PrescriptionTreatment, Prescription, Treatment>(
            *row.id, treatmentIds, buildTreatmentCountExtraFields());
        co_await linking;
        if (!alive)
            co_return false;
        // Done only for an existing prescription, after its own links, so that its appointments
        // carry the same treatments. A failure there is logged and does not fail the save.
        QCoro::Task<void> propagating = propagateTreatmentsToAppointments(treatmentIds);
        co_await propagating;
        if (!alive)
            co_return false;
        // The state takes the stored row together with the treatments and counts copied before the
        // write, so treatmentSelectionChanged then compares against what was chosen at that time.
        update([&](PrescriptionDetailState& s) {
            s.prescription = s.prescription->copyWith({.prescription = written, .treatments = chosen, .treatmentCounts = counts});
            s.prescriptionEditMode = false;
            s.showScanCarryoverBanner = false;
        });
        // The fields show what another device changed beside the user's edits.
        if (result.kind == SaveResult<Prescription>::Kind::merged)
            initializeWithPrescription(*state().prescription);
        // The old image goes only now that the stored row names the new one; deleting it earlier
        // could leave a row pointing at nothing if the write failed.
        QCoro::Task<bool> completing =
            completeSave(replacesImage ? previousPath : QString(), u"Rezept erfolgreich aktualisiert."_s);
        co_return co_await completing;
    } catch (...) {
        // Only kept here and handled below, because C++ does not allow co_await inside a catch
        // handler and the clean-up has to await.
        failure = std::current_exception();
    }
    devLog(u"❌ Failed to save prescription: "_s + describeError(failure));
    // Once the row is stored it names this image, so a later failure, such as in the treatment
    // links, must not remove it.
    if (upload && !rowSaved) {
        QCoro::Task<void> removing = deletePrescriptionImageIfExists(upload->path);
        co_await removing;
    }
    if (alive)
        toastService().logError(context(), u"Fehler beim Speichern des Rezepts."_s);
    co_return false;
}

// Takes back the image this attempt uploaded, if there was one, and reports the failure. It
// returns false in each case, so a caller can pass the result straight on.
QCoro::Task<bool> PrescriptionDetailViewModel::refuseSave(std::optional<ImageUpload> upload)
{
    const LifeGuard::Token alive = lifeToken();
    if (upload) {
        QCoro::Task<void> removing = deletePrescriptionImageIfExists(upload->path);
        co_await removing;
    }
    if (alive)
        toastService().logError(context(), u"Fehler beim Speichern des Rezepts"_s);
    co_return false;
}

// The last step of both saving branches. It returns true even when the view model has gone,
// because the row is stored by then.
QCoro::Task<bool> PrescriptionDetailViewModel::completeSave(QString replacedPath, QString message)
{
    const LifeGuard::Token alive = lifeToken();
    if (!replacedPath.isEmpty()) {
        QCoro::Task<void> removing = deletePrescriptionImageIfExists(replacedPath);
        co_await removing;
        if (!alive)
            co_return true;
    }
    // The pending image is dropped only after success; the failing paths leave it in place so that
    // the user can save again.
    pendingPrescriptionImage_.reset();
    toastService().logInfo(context(), message);
    co_return true;
}

// Returns the path and public URL of the stored image, or null when nothing is pending or the
// upload failed. The failure is logged here, and the caller tells the user.
QCoro::Task<std::optional<PrescriptionDetailViewModel::ImageUpload>>
PrescriptionDetailViewModel::uploadPendingPrescriptionImage(qint64 officeId, qint64 patientId)
{
    if (!pendingPrescriptionImage_)
        co_return std::nullopt;
    // A local copy, so that the client outlives the suspension and can still be asked for the
    // public URL.
    const std::shared_ptr<BackendClient> client = dependencies_.client;
    // Office 3 and patient 12 give patients/3/12/prescriptions/ followed by a fresh UUID and .jpg.
    // The new name lets the old image stay in place until the row has been switched over.
    const QString path = u"patients/%1/%2/prescriptions/%3.jpg"_s.arg(officeId).arg(patientId).arg(
        QUuid::createUuid().toString(QUuid::WithoutBraces));
    const QByteArray bytes = bytesForUpload(kPrescriptionImageBucket, path, PatientImageService::compressImage(*pendingPrescriptionImage_));
    std::exception_ptr failure;
    try {
        UploadOptions options;
        options.contentType = u"image/jpeg"_s;
        options.cacheControl = u"3600"_s;
        // An object already stored under this path is not replaced; the upload fails instead.
        options.upsert = false;
        QCoro::Task<void> uploading = client->upload(kPrescriptionImageBucket, path, bytes, options);
        co_await uploading;
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        devLog(u"❌ Prescription image upload failed: "_s + describeError(failure));
        co_return std::nullopt;
    }
    co_return ImageUpload{path, client->publicUrl(kPrescriptionImageBucket, path)};
}

// Best effort: an empty path does nothing and errors are swallowed, so callers can await it while
// cleaning up without changing the outcome of the save.
QCoro::Task<void> PrescriptionDetailViewModel::deletePrescriptionImageIfExists(QString path)
{
    if (path.isEmpty())
        co_return;
    const std::shared_ptr<BackendClient> client = dependencies_.client;
    try {
        QCoro::Task<QStringList> removing = client->remove(kPrescriptionImageBucket, QStringList{path});
        co_await removing;
    } catch (...) {
        // A left-over object is harmless; the row no longer names it.
    }
}

// Gives the prescription's appointments the same set of treatments. Cancelled appointments and
// those without an id are left as they are.
QCoro::Task<void> PrescriptionDetailViewModel::propagateTreatmentsToAppointments(std::vector<qint64> treatmentIds)
{
    const std::shared_ptr<UniversalAssociationService> links = dependencies_.links;
    // The list and the service pointer are copied so that the loop works on locals alone; the
    // state can change, or the view model go, during one of the awaits.
    const std::vector<AppointmentWithDetails> appointments = state().appointments;
    for (const AppointmentWithDetails& entry : appointments) {
        if (isCancelledAppointmentStatus(entry.appointment.status) || !entry.appointment.id)
            continue;
        std::exception_ptr failure;
        // Each appointment has its own try block, so one that fails does not keep the rest from
        // being synced.
        try {
            QCoro::Task<void> linking =
                links->syncAssociations<AppointmentTreatment, Appointment, Treatment>(*entry.appointment.id, treatmentIds);
            co_await linking;
        } catch (...) {
            failure = std::current_exception();
        }
        if (failure)
            devLog(u"❌ Failed to sync treatments to appointment "_s + QString::number(*entry.appointment.id) + u": "_s
                   + describeError(failure));
    }
}

// Deletes through one backend call and leaves the state untouched; the caller acts on the result.
// A prescription that is not stored yet, or is already billed, gives false without a call.
QCoro::Task<bool> PrescriptionDetailViewModel::deletePrescription()
{
    if (!state().prescription || !state().prescription->prescription.id)
        co_return false;
    if (blockIfBilled(u"Das Rezept wurde bereits abgerechnet – es kann nicht gelöscht werden."_s))
        co_return false;
    const LifeGuard::Token alive = lifeToken();
    // The client and the id are copied before the await, so the call does not depend on the view
    // model staying alive.
    const std::shared_ptr<BackendClient> client = dependencies_.client;
    const qint64 id = *state().prescription->prescription.id;
    std::exception_ptr failure;
    bool refused = false;
    try {
        // One transaction detaches the appointments and marks the prescription deleted, so a refused delete
        // leaves both as they were.
        QCoro::Task<Row> deleting = client->rpc(u"delete_prescription"_s, Row{{"p_prescription_id", id}});
        co_await deleting;
    } catch (const BackendError&) {
        // Tells an error reported by the backend from other failures: both are shown to the user,
        // but only the others are logged here.
        refused = true;
        failure = std::current_exception();
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        if (!refused)
            devLog(u"❌ Failed to delete prescription or unlink appointments: "_s + describeError(failure));
        if (alive)
            toastService().logError(context(), refused ? u"Fehler beim Löschen des Rezepts."_s : u"Fehler beim Löschen des Rezepts"_s);
        co_return false;
    }
    devLog(u"✅ Prescription deleted and related appointments unlinked."_s);
    if (alive)
        toastService().logInfo(context(), u"Rezept erfolgreich gelöscht."_s);
    // True even when the view model has gone meanwhile, because the deletion itself went through;
    // only the message is skipped.
    co_return true;
}

// Compares the chosen treatments with the saved ones by id, as sets, so another order or a
// repeated entry is no change. The counts are compared only when the sets agree. For a new
// prescription any chosen treatment is a change.
bool PrescriptionDetailViewModel::treatmentSelectionChanged() const
{
    const PrescriptionDetailState& s = state();
    if (!s.prescription)
        return !s.selectedTreatments.isEmpty();
    std::set<qint64> chosen;
    for (const Treatment& treatment : s.selectedTreatments) {
        if (treatment.id)
            chosen.insert(*treatment.id);
    }
    std::set<qint64> saved;
    for (const Treatment& treatment : s.prescription->treatments) {
        if (treatment.id)
            saved.insert(*treatment.id);
    }
    if (chosen != saved)
        return true;
    // A missing count means 1, as in buildTreatmentCountExtraFields. A treatment saved without a
    // count and now shown with 1 is therefore unchanged, while 1 against 6 is a change.
    const auto countOf = [](const std::map<qint64, qint64>& counts, qint64 id) {
        const auto found = counts.find(id);
        return found == counts.end() ? qint64(1) : found->second;
    };
    for (qint64 id : chosen) {
        if (countOf(s.prescription->treatmentCounts, id) != countOf(s.selectedTreatmentCounts, id))
            return true;
    }
    return false;
}

// For a new prescription it looks for entered content, for a stored one it compares the form with
// the stored row. Each comparison has to normalise its value the way buildPrescription does;
// otherwise a form that was just saved would still be reported as changed.
bool PrescriptionDetailViewModel::hasUnsavedChanges() const
{
    const PrescriptionDetailState& s = state();
    if (!s.prescription) {
        if (pendingPrescriptionImage_ || s.date || s.birthDate || s.accidentDate || s.formType || s.insuranceType
            || gkvPrescriptionCategory_ || gkvCoPaymentStatus_ || gkvInterruptionMark_ || gkvUrgent_)
            return true;
        // The texts are not trimmed here, so even a single space counts as entered.
        for (const auto& controller : fields_) {
            if (!controller->text().isEmpty())
                return true;
        }
        return !s.selectedTreatments.isEmpty();
    }
    const Prescription& p = s.prescription->prescription;
    // A column that is null equals an empty field, so a field nobody touched is no change.
    const auto differs = [this](PrescriptionFormField which, const std::optional<QString>& column) {
        return field(which).text() != orEmpty(column);
    };
    // For the fields that buildPrescription trims: the stored value has no outer spaces, so "123 "
    // against "123" is no change.
    const auto differsTrimmed = [this](PrescriptionFormField which, const std::optional<QString>& column) {
        return field(which).text().trimmed() != orEmpty(column);
    };
    // The stored text is turned into the enum before comparing, because the form holds the
    // insurance type as an enum. A picked image is a change even if no field differs.
    if (s.date != p.date || s.insuranceType != insuranceTypeFromDbValue(p.insuredType) || treatmentSelectionChanged()
        || pendingPrescriptionImage_)
        return true;
    // Compared as numbers, the form in which the row stores them, and not as typed text.
    if (parsedInteger(field(F::numberOfAppointments).text()) != p.numberOfAppointments)
        return true;
    if (differs(F::insuranceCompany, p.insuranceCompany) || differs(F::diagnosis, p.diagnosis)
        || differs(F::firstName, p.firstName) || differs(F::lastName, p.lastName))
        return true;
    if (s.birthDate != p.birthDate)
        return true;
    if (differs(F::patientZipCode, p.patientZipCode) || differs(F::patientCity, p.patientCity)
        || differs(F::patientStreet, p.patientStreet) || differs(F::patientHouseNumber, p.patientHouseNumber)
        || differs(F::doctor, p.doctor) || differs(F::additionalDoctor, p.additionalDoctor)
        || differs(F::officePhone, p.officePhone) || differs(F::officeFax, p.officeFax)
        || differs(F::officeName, p.officeName) || differs(F::officeZipCode, p.officeZipCode)
        || differs(F::officeCity, p.officeCity) || differs(F::officeStreet, p.officeStreet)
        || differs(F::officeHouseNumber, p.officeHouseNumber))
        return true;
    if (differsTrimmed(F::doctorBsnr, p.doctorBsnr) || differsTrimmed(F::doctorLanr, p.doctorLanr)
        || differsTrimmed(F::icd10Code, p.icd10Code) || differsTrimmed(F::indicationKey, p.indicationKey)
        || differsTrimmed(F::approvalMark, p.approvalMark))
        return true;
    if (gkvPrescriptionCategory_ != p.prescriptionCategory || gkvCoPaymentStatus_ != p.coPaymentStatus
        || gkvUrgent_ != p.urgent || gkvInterruptionMark_ != p.interruptionMark)
        return true;
    if (parsedInteger(field(F::frequencyPerWeekMin).text()) != p.frequencyPerWeekMin
        || parsedInteger(field(F::frequencyPerWeekMax).text()) != p.frequencyPerWeekMax)
        return true;
    if (s.formType != prescriptionFormTypeFromDbValue(p.formType))
        return true;
    // The row's type is asked for only when one is stored, so a row without a therapy type
    // compares as null against a form without one.
    const std::optional<AppointmentType> storedTherapy =
        p.therapyType ? std::optional<AppointmentType>(p.appointmentType()) : std::nullopt;
    if (s.therapyType != storedTherapy || s.accidentDate != p.accidentDate)
        return true;
    return differsTrimmed(F::caseNumber, p.caseNumber);
}

// Puts a stored prescription's form back to the saved values and leaves edit mode. A new
// prescription has no saved row to refill from, so its fields are not reset here.
void PrescriptionDetailViewModel::confirmDiscardUnsavedChanges()
{
    if (state().prescription) {
        // A copy, because refilling the form can change the state that a reference would point
        // into.
        const PrescriptionWithDetails saved = *state().prescription;
        initializeWithPrescription(saved);
    }
    // The picked image is not part of the stored row and has to be dropped separately; otherwise
    // hasUnsavedChanges would still report a change.
    pendingPrescriptionImage_.reset();
    highlightMissing_ = false;
    update([](PrescriptionDetailState& s) {
        s.prescriptionEditMode = false;
        s.editWarning = false;
    });
    toastService().logInfo(context(), u"Änderungen verworfen"_s);
}

// Takes back only the warning; the edits, the pending image and edit mode stay, so the user can go
// on editing.
void PrescriptionDetailViewModel::clearDiscardWarning()
{
    update([](PrescriptionDetailState& s) { s.editWarning = false; });
}
