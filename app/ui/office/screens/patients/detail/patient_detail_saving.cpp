// Saving the record: the contact check, the therapist default, geocoding and the name history, the write
// with one retry when the assigned therapist has vanished, the staff's anamnesis edits, the offer of a first
// prescription after a new patient, and deleting.

#include <QHash>

#include "app/data/services/appointmentfinder/therapist_role_usage.h"
#include "app/data/services/patients/patient_service.h"
#include "app/data/services/patients/zip_geocoding.h"
#include "app/data/services/prescriptions/scan/scan_data_row.h"
#include "app/data/services/therapists/sole_active_therapist.h"
#include "app/data/services/universal/universal_entity_service.h"
#include "app/ui/office/navigation/routes.h"
#include "app/ui/office/screens/patients/detail/patient_detail_view_model.h"
#include "app/ui/shared/views/dialogs/merging_save.h"
#include "platform/async/outcome.h"
#include "platform/log/dev_log.h"

using namespace Qt::StringLiterals;

namespace {

// The editor's names of the columns a conflict can name.
QString patientColumnLabel(const QString& column)
{
    // Built once, on the first call. A column that is not listed gives an empty label.
    static const QHash<QString, QString> labels{
        {u"title"_s, u"Titel"_s},
        {u"gender"_s, u"Geschlecht"_s},
        {u"first_name"_s, u"Vorname"_s},
        {u"last_name"_s, u"Nachname"_s},
        {u"street"_s, u"Straße"_s},
        {u"house_number"_s, u"Hausnummer"_s},
        {u"zip"_s, u"Postleitzahl"_s},
        {u"city"_s, u"Stadt"_s},
        {u"phone_number"_s, u"Telefonnummer"_s},
        {u"email"_s, u"E-Mail"_s},
        {u"notes"_s, u"Notizen"_s},
        {u"insurance_type"_s, u"Versicherungsart"_s},
        {u"availability"_s, u"Verfügbarkeit"_s},
        {u"therapist_id"_s, u"Therapeut"_s},
        {u"birth_date"_s, u"Geburtsdatum"_s},
        {u"doctor"_s, u"Hausarzt"_s},
        {u"insurance_company"_s, u"Versicherung"_s},
        {u"insurance_number"_s, u"Versichertennummer"_s},
        {u"co_payment_exempt"_s, u"Zuzahlungsbefreit"_s},
        {u"co_payment_exempt_until"_s, u"Befreit bis"_s},
        {u"beihilfe"_s, u"Beihilfe"_s},
        {u"insured_person"_s, u"Versicherter (falls abweichend)"_s},
        {u"location"_s, u"Standort"_s},
        {u"previous_names"_s, u"Frühere Namen"_s},
    };
    return labels.value(column);
}

const QString kSaveFailed = u"Fehler beim Speichern. Bitte versuche es erneut."_s;

// The result always holds a value: a field left blank becomes an empty string and not nullopt, so
// clearing a field replaces the old text in the row.
std::optional<QString> trimmedText(const TextController& field) { return field.text().trimmed(); }

// Clears the flag in every outcome, unless its owner has gone.
class SavingFlag {
public:
    // Sets the flag and tells the listeners at once, so the interface can react before the first
    // await of the save. The flag is held by reference, which is why the destructor has to look at
    // the token before it writes to it.
    SavingFlag(bool& flag, LifeGuard::Token alive, std::function<void()> notify)
        : flag_(flag), alive_(std::move(alive)), notify_(std::move(notify))
    {
        flag_ = true;
        notify_();
    }
    ~SavingFlag()
    {
        if (!alive_)
            return;
        flag_ = false;
        notify_();
    }
    SavingFlag(const SavingFlag&) = delete;
    SavingFlag& operator=(const SavingFlag&) = delete;

private:
    bool& flag_;
    LifeGuard::Token alive_;
    std::function<void()> notify_;
};

} // namespace

// Entry point of a save. A press during a running save, or after the patient was deleted, does
// nothing. The flag object lives in this coroutine's frame and so covers the whole chain,
// including a retry and the prescription prompt after a new patient.
QCoro::Task<void> PatientDetailViewModel::savePatient()
{
    if (isSaving_ || patientDeleted_)
        co_return;
    const LifeGuard::Token alive = lifeToken();
    const SavingFlag saving(isSaving_, alive, [this] { notifyListeners(); });
    co_await savePatientInternal(false);
}

// Runs the steps and turns an exception into one log line and one toast. The retry comes back
// through here with isRetry set, so its exceptions are handled in the inner call and do not reach
// the outer one.
QCoro::Task<void> PatientDetailViewModel::savePatientInternal(bool isRetry)
{
    const LifeGuard::Token alive = lifeToken();
    QCoro::Task<void> steps = savePatientSteps(isRetry);
    const Outcome<void> outcome = co_await outcomeOf(std::move(steps));
    if (!alive || !outcome.error)
        co_return;
    try {
        std::rethrow_exception(outcome.error);
    } catch (const std::exception& error) {
        devLog(u"❌ Fehler beim Speichern des Patienten: "_s + QString::fromUtf8(error.what()));
    } catch (...) {
        devLog(u"❌ Fehler beim Speichern des Patienten"_s);
    }
    toastService().logError(context(), kSaveFailed);
}

// Builds the row to save from the form. With a saved row the form's values are laid over a copy of
// it, so columns the form does not set, such as the id, are carried along. Without one it starts
// from an empty patient that only has the office.
Patient PatientDetailViewModel::buildEditedPatient(const std::optional<Patient>& saved, std::optional<qint64> therapistId,
                                                   qint64 officeId) const
{
    Patient row;
    // For an existing patient the pending preferences go in first and the form's values are set on
    // top. For a new one they are applied last, after the form.
    if (saved)
        row = applyPendingPreferences(*saved);
    else
        row.officeId = officeId;
    const PatientDetailState& s = state();
    row.availability = trimmedText(field(PatientField::availability));
    row.beihilfe = s.beihilfe;
    row.birthDate = s.birthDate;
    row.city = trimmedText(field(PatientField::city));
    row.coPaymentExempt = s.coPaymentExempt;
    row.coPaymentExemptUntil = s.coPaymentExemptUntil;
    row.doctor = trimmedText(field(PatientField::doctor));
    row.email = trimmedText(field(PatientField::email));
    row.firstName = field(PatientField::firstName).text().trimmed();
    row.gender = s.gender ? std::optional<QString>(genderTypeName(*s.gender)) : std::nullopt;
    row.houseNumber = trimmedText(field(PatientField::houseNumber));
    row.insuranceCompany = trimmedText(field(PatientField::insuranceCompany));
    row.insuranceNumber = trimmedText(field(PatientField::insuranceNumber));
    row.insuranceType = s.insuranceType ? std::optional<QString>(dbValue(*s.insuranceType)) : std::nullopt;
    row.insuredPerson = trimmedText(field(PatientField::insuredPerson));
    row.lastName = field(PatientField::lastName).text().trimmed();
    row.notes = trimmedText(field(PatientField::notes));
    row.phoneNumber = trimmedText(field(PatientField::phone));
    row.street = trimmedText(field(PatientField::street));
    row.therapistId = therapistId;
    row.title = s.title ? std::optional<QString>(titleTypeName(*s.title)) : std::nullopt;
    row.zip = trimmedText(field(PatientField::zip));
    if (!saved)
        row = applyPendingPreferences(std::move(row));
    return row;
}

// One pass of the save: check the contact, settle therapist, office and location, then insert a
// new patient or merge the edits into an existing one. When the write fails on the first pass and
// the therapist turns out to have vanished, the whole pass is run once more; isRetry prevents a
// third.
QCoro::Task<void> PatientDetailViewModel::savePatientSteps(bool isRetry)
{
    const LifeGuard::Token alive = lifeToken();
    const std::optional<PatientWithDetails> saved = state().patient;
    // Only a new patient needs an email or a phone number. One of the two is enough, and text made
    // of blanks counts as missing. An existing record can be saved without either.
    if (!saved && field(PatientField::email).text().trimmed().isEmpty()
        && field(PatientField::phone).text().trimmed().isEmpty()) {
        toastService().logBlocked(context(), u"Bitte E-Mail oder Telefonnummer angeben."_s);
        co_return;
    }
    std::optional<qint64> therapistId = state().selectedTherapist ? state().selectedTherapist->id : std::nullopt;
    // Without a selection the therapist falls back to the one soleActiveTherapist finds. This is
    // worked out on each pass, so a retry uses the therapists that dropVanishedTherapistAssignment
    // has put into the state.
    if (!state().selectedTherapist) {
        if (std::optional<Therapist> sole = soleActiveTherapist(state().therapists))
            therapistId = sole->id;
    }

    qint64 officeId = 0;
    // Only the insert path needs the office; an existing row already carries its own, and the 0
    // set above is not used for it.
    if (!saved) {
        officeId = co_await d_.officeId();
        if (!alive)
            co_return;
    }
    // An existing patient is edited on top of the row the fields were filled from (edits of other devices
    // since then are the save's to merge, not the form's to undo).
    const std::optional<Patient> savedRow =
        saved ? std::optional<Patient>(editBase_ && editBase_->id == saved->patient.id ? *editBase_ : saved->patient)
              : std::nullopt;
    Patient row = buildEditedPatient(savedRow, therapistId, officeId);
    // Compares with the row the form was filled from. A new patient has no earlier name, so there
    // is nothing to record.
    if (savedRow)
        row = row.recordNameChangeFrom(*savedRow, *d_.clock);
    const std::optional<QString> location = co_await geocodedLocationFor(savedRow, row.zip, d_.patients);
    if (!alive)
        co_return;
    // No result leaves the row's location as buildEditedPatient produced it, so an existing
    // location is not wiped by an empty lookup.
    if (location)
        row.location = location;

    const std::shared_ptr<UniversalEntityService> entities = d_.entities;
    if (!saved) {
        const std::optional<Patient> written = co_await entities->add<Patient>(row);
        if (!alive)
            co_return;
        if (!written) {
            // The therapist check runs only after a failed write and only on the first pass. If it
            // finds the therapist still present, the failure had another cause and is reported as
            // it stands.
            if (!isRetry && co_await dropVanishedTherapistAssignment(therapistId)) {
                if (alive)
                    co_await savePatientInternal(true);
                co_return;
            }
            if (alive)
                toastService().logError(context(), kSaveFailed);
            co_return;
        }
        // The stored row is the record's patient before anything else can fail, so a second press
        // updates it instead of inserting the patient again.
        const PatientWithDetails created{*written, state().selectedTherapist, std::nullopt};
        update([&](PatientDetailState& s) {
            s.patient = created;
            s.patientEditMode = false;
        });
        // The name and the edit base now follow the stored row, so the next save compares and
        // merges against what was really written.
        loadedFirstName_ = created.patient.firstName;
        editBase_ = created.patient;
        jumpToTab(0);
        toastService().logInfo(context(), u"Patient erfolgreich gespeichert: "_s + created.patient.formattedName());
        // A new record had no id to listen for until now, so the listeners for its lists and its
        // row start here.
        if (created.patient.id) {
            listenForPatientLists(*created.patient.id);
            listenForPatientRow();
        }
        if (pendingPrescriptionScan_) {
            const Row scan = *pendingPrescriptionScan_;
            // Taken out before navigating, so the same scan is not offered a second time. A
            // waiting scan also replaces the question about a first prescription, because the scan
            // leads to a prescription screen of its own.
            pendingPrescriptionScan_.reset();
            if (hasDialogParent() && d_.navigate) {
                d_.navigate(context(), PrescriptionDetailRoute({
                                           .patient = std::make_shared<const PatientWithDetails>(created),
                                           .prefilledScanData = scanDataFromRow(scan),
                                       }));
            }
            co_return;
        }
        co_await promptCreatePrescriptionAfterCreate(created);
        co_return;
    }

    // The anamnesis is a row of its own and is stored before the patient. A failure does not stop
    // the patient's save; the result is kept to decide at the end whether the editor may close.
    const bool anamneseStored = co_await saveAnamneseChanges();
    if (!alive)
        co_return;
    // The merge gets the row the form was filled from and the row as edited, which lets it tell
    // the user's changes from those of another device. The display function holds its own copy of
    // the therapists, so it does not reach into the view model while the dialog is open.
    QCoro::Task<SaveResult<Patient>> saving = saveMergingEdits<Patient>(
        entities, context(), d_.resolveEditConflict, *savedRow, row,
        MergingSaveTexts{.subject = u"Dieser Patient"_s, .name = savedRow->formattedName(), .label = patientColumnLabel,
                         .display = [therapists = state().therapists.rows()](const QString& column, const Row& value) {
                             return patientValueText(therapists, column, value);
                         }});
    const SaveResult<Patient> result = co_await saving;
    if (!alive)
        co_return;
    if (result.kind == SaveResult<Patient>::Kind::conflict) {
        // The user closed the choice: nothing was written, the editor stays open with the typed values.
        toastService().logInfo(context(), u"Nicht gespeichert: Der Patient wurde auf einem anderen Gerät geändert."_s);
        co_return;
    }
    if (!result.isStored()) {
        if (!isRetry && co_await dropVanishedTherapistAssignment(therapistId)) {
            if (alive)
                co_await savePatientInternal(true);
            co_return;
        }
        if (alive)
            toastService().logError(context(), kSaveFailed);
        co_return;
    }
    // From here on the stored row counts and not the one built from the form, because merging may
    // have brought in values from elsewhere.
    const Patient& written = *result.stored;
    if (d_.storePatientLocally) {
        co_await d_.storePatientLocally(written);
        if (!alive)
            co_return;
    }
    std::optional<Therapist> therapist;
    for (const Therapist& candidate : state().therapists) {
        if (written.therapistId && candidate.id == written.therapistId)
            therapist = candidate;
    }
    // The selected therapist stands in only if the stored id is the one this save sent. If 7 was
    // sent but 9 came back and the list has no 9, the field stays empty; it would otherwise show
    // therapist 7 for a patient assigned to 9.
    if (!therapist && written.therapistId == therapistId)
        therapist = state().selectedTherapist;
    const PatientWithDetails stored{written, therapist, saved->nextAppointment};
    // The fields show the stored row: the user's values and what another device changed beside them.
    initializeWithPatient(stored);
    update([&](PatientDetailState& s) {
        s.patient = stored;
        // The anamnesis the user typed is not stored yet: the editor stays open with it.
        if (anamneseStored) {
            s.patientEditMode = false;
            s.highlightMissingFields = false;
        }
    });
    devLog(u"✅ Patient aktualisiert: "_s + QString::number(written.id.value_or(0)));
    toastService().logInfo(context(), u"Patient erfolgreich aktualisiert: "_s + written.formattedName());
}

// Gives the conflict dialog a readable name in place of a therapist id. Other columns, and ids
// that are not in the list, give an empty text.
QString PatientDetailViewModel::patientValueText(const std::vector<Therapist>& therapists, const QString& column,
                                                 const Row& value)
{
    if (column == u"therapist_id"_s && value.is_number_integer()) {
        for (const Therapist& therapist : therapists) {
            if (therapist.id == value.get<qint64>())
                return therapist.formattedName();
        }
    }
    return {};
}

// Decides whether a failed save is worth repeating. True means the therapist is missing from the
// local list and has been taken out of the selection: id 7 against 3 and 5 gives true, against 3
// and 7 false. Without an id or a way to read the local list there is nothing to check, and the
// answer is false.
QCoro::Task<bool> PatientDetailViewModel::dropVanishedTherapistAssignment(std::optional<qint64> therapistId)
{
    if (!therapistId || !d_.localTherapists)
        co_return false;
    const LifeGuard::Token alive = lifeToken();
    const std::vector<Therapist> therapists = co_await d_.localTherapists();
    if (!alive)
        co_return false;
    for (const Therapist& therapist : therapists) {
        if (therapist.id == therapistId)
            co_return false;
    }
    // The fresh list goes into the state along with the cleared selection, because the second pass
    // reads both again.
    update([&](PatientDetailState& s) {
        s.therapists = therapists;
        s.selectedTherapist = std::nullopt;
    });
    toastService().logInfo(context(),
                           u"Der zugeordnete Therapeut existiert nicht mehr — Patient wird ohne Zuordnung gespeichert."_s);
    co_return true;
}

// True means that nothing typed is waiting to be stored. That includes the case without changes
// and the one where collect returns nothing, so neither keeps the editor open.
QCoro::Task<bool> PatientDetailViewModel::saveAnamneseChanges()
{
    if (!anamnese_.hasChanges())
        co_return true;
    const std::optional<Row> data = anamnese_.collect();
    if (!data)
        co_return true;
    co_return co_await saveAnamneseData(*data);
}

// Adds the staff's answers as a new signature row; an earlier anamnesis is not changed by this. It
// shows its own toast and returns false on failure.
QCoro::Task<bool> PatientDetailViewModel::saveAnamneseData(Row data)
{
    const std::optional<qint64> patientId = state().patient ? state().patient->patient.id : std::nullopt;
    if (!patientId)
        co_return false;
    const LifeGuard::Token alive = lifeToken();
    const std::shared_ptr<UniversalEntityService> entities = d_.entities;
    // The outcome wrapper catches an exception here, so a failing office lookup costs the
    // anamnesis only and does not break off the patient's save around it.
    const Outcome<qint64> officeId = co_await outcomeOf(d_.officeId());
    if (!alive)
        co_return false;
    if (officeId.error) {
        toastService().logError(context(), u"Fehler beim Speichern der Anamnese."_s);
        co_return false;
    }
    std::vector<PatientSignature> rows{
        PatientSignature::anamneseRecord(*officeId.value, *patientId, std::move(data), DateTime::now(*d_.clock))};
    QCoro::Task<std::vector<PatientSignature>> insert = entities->addAll<PatientSignature>(std::move(rows));
    const Outcome<std::vector<PatientSignature>> stored = co_await outcomeOf(std::move(insert));
    if (!alive)
        co_return false;
    // An insert that returns no rows counts as a failure just like an exception. The check also
    // protects the front() call below, which needs at least one row.
    if (stored.error || stored.value->empty()) {
        toastService().logError(context(), u"Fehler beim Speichern der Anamnese."_s);
        co_return false;
    }
    if (d_.storeSignatureLocally) {
        const Outcome<void> mirrored = co_await outcomeOf(d_.storeSignatureLocally(stored.value->front()));
        if (!alive)
            co_return false;
        if (mirrored.error) {
            toastService().logError(context(), u"Fehler beim Speichern der Anamnese."_s);
            co_return false;
        }
    }
    co_return true;
}

// Picks the therapist's own type if it is on offer, otherwise the first one on offer, and
// physiotherapy when the list is empty. A preselection taken from a non-empty list is therefore
// always one of its entries.
AppointmentType PatientDetailViewModel::defaultTherapyTypeFor(const std::optional<Therapist>& therapist,
                                                              const QList<AppointmentType>& types)
{
    if (therapist) {
        const AppointmentType own = appointmentTypeFromTherapistRoles(therapist->roleList());
        if (types.contains(own))
            return own;
    }
    return types.isEmpty() ? AppointmentType::physiotherapie : types.first();
}

// Asks after a new patient whether to create a prescription, and leads to the appointment finder
// with or without one; cancelling leaves the saved record as it is.
QCoro::Task<void> PatientDetailViewModel::promptCreatePrescriptionAfterCreate(PatientWithDetails patient)
{
    const LifeGuard::Token alive = lifeToken();
    // The zero delay hands control back to the scheduler before a dialog is opened. The screen may
    // be gone afterwards, hence the checks that follow.
    co_await d_.scheduler->delay(Scheduler::Duration::zero());
    if (!alive || !hasDialogParent() || !d_.prompts)
        co_return;
    CreatePrescriptionQuestion question;
    // Suggests 6 appointments for patients with statutory insurance and 10 for the others,
    // including those with no insurance type set.
    question.defaultCount = patient.patient.insuranceType == dbValue(InsuranceType::law) ? 6 : 10;
    question.types = TherapistRoleUsage::fromTherapists(state().therapists).prescriptionTypes();
    question.preselected = defaultTherapyTypeFor(patient.therapist, question.types);
    const std::shared_ptr<PatientDetailPrompts> prompts = d_.prompts;
    const CreatePrescriptionAnswer answer = co_await prompts->createPrescriptionAfterCreate(context(), question);
    if (!alive || !hasDialogParent())
        co_return;
    switch (answer.action) {
    case CreatePrescriptionAnswer::Action::createPrescription:
        co_await createPrescriptionAndPlanAppointments(patient, answer.count, answer.type);
        break;
    case CreatePrescriptionAnswer::Action::withoutPrescription:
        openAppointmentFinder(patient, std::nullopt);
        break;
    case CreatePrescriptionAnswer::Action::cancel:
        break;
    }
}

// Creates the prescription and opens the appointment finder with it. The count is checked before
// anything is written, so a missing count, 0 or a negative number ends with a message and no row.
QCoro::Task<void> PatientDetailViewModel::createPrescriptionAndPlanAppointments(PatientWithDetails patient,
                                                                               std::optional<int> count,
                                                                               AppointmentType type)
{
    if (!count || *count < 1) {
        toastService().logError(context(), u"Bitte Anzahl Termine angeben."_s);
        co_return;
    }
    const LifeGuard::Token alive = lifeToken();
    const std::shared_ptr<UniversalEntityService> entities = d_.entities;
    const qint64 officeId = co_await d_.officeId();
    if (!alive)
        co_return;
    Prescription row;
    row.createdAt = DateTime::now(*d_.clock);
    row.patientId = patient.patient.id;
    row.officeId = officeId;
    row.numberOfAppointments = *count;
    row.therapyType = dbValue(type);
    const std::optional<Prescription> created = co_await entities->add<Prescription>(row);
    if (!alive)
        co_return;
    if (!created) {
        toastService().logError(context(), u"Rezept konnte nicht erstellt werden."_s);
        co_return;
    }
    PrescriptionWithDetails prescription;
    prescription.prescription = *created;
    // The hook is optional. When it is set, its returned prescription replaces the bare one, so
    // the finder gets what the hook made of it.
    if (d_.ensureTreatments) {
        prescription = co_await d_.ensureTreatments(context(), prescription);
        if (!alive)
            co_return;
    }
    openAppointmentFinder(std::move(patient), std::move(prescription));
}

// Hands the patient over in a shared, read-only copy, so the next screen does not depend on this
// view model. Without a navigate function the call does nothing.
void PatientDetailViewModel::openAppointmentFinder(PatientWithDetails patient,
                                                   std::optional<PrescriptionWithDetails> prescription)
{
    if (!d_.navigate)
        return;
    AddAppointmentFinderRouteArgs args;
    args.selectedPatient = std::make_shared<const PatientWithDetails>(std::move(patient));
    // The two flags are set only together with a prescription; without one the finder is opened
    // with the patient alone.
    if (prescription) {
        args.selectedPrescription = std::make_shared<const PrescriptionWithDetails>(std::move(*prescription));
        args.prescriptionJustCreated = true;
        args.prescriptionStepSkipped = true;
    }
    d_.navigate(context(), AddAppointmentFinderRoute(std::move(args)));
}

// Removes the patient and reports the result, without changing this view model's state or leaving
// the screen. A record that was not saved yet has no id, and the call then ends silently.
QCoro::Task<void> PatientDetailViewModel::deletePatient()
{
    const std::optional<qint64> id = state().patient ? state().patient->patient.id : std::nullopt;
    if (!id)
        co_return;
    const LifeGuard::Token alive = lifeToken();
    const std::shared_ptr<UniversalEntityService> entities = d_.entities;
    const bool removed = co_await entities->remove<Patient>(*id);
    if (!alive)
        co_return;
    if (removed)
        toastService().logInfo(context(), u"Patient erfolgreich gelöscht."_s);
    else
        toastService().logError(context(), u"Fehler beim Löschen des Patienten. Bitte versuche es erneut."_s);
}
