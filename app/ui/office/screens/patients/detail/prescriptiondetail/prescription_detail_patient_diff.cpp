// Taking the patient's data printed on the prescription over into the patient's record, or rejecting it,
// field by field. Either way the field is settled on the prescription and never offered again for it.

#include <exception>

#include "app/data/services/patients/patient_service.h"
#include "app/data/services/patients/zip_geocoding.h"
#include "app/data/services/prescriptions/prescription_patient_diff.h"
#include "app/data/services/universal/universal_entity_service.h"
#include "app/ui/office/screens/patients/detail/prescriptiondetail/prescription_detail_view_model.h"
#include "platform/errors/error_hook.h"
#include "platform/log/dev_log.h"

using namespace Qt::StringLiterals;

namespace {

// How long patientDiffFadingOut_ stays set after the last difference is gone.
constexpr auto kPatientDiffFadeOut = std::chrono::milliseconds(950);

Row diffTextOrNull(const std::optional<QString>& value)
{
    return value ? Row(value->toStdString()) : Row(nullptr);
}

} // namespace

// The keys are the patient's column names, so "zip" reads patientZipCode. An unknown key gives
// null, which applyFieldsToPatient skips just like a missing value.
std::optional<QString> PrescriptionDetailViewModel::prescriptionValueForKey(const QString& key, const Prescription& p)
{
    if (key == u"first_name")
        return p.firstName;
    if (key == u"last_name")
        return p.lastName;
    if (key == u"street")
        return p.patientStreet;
    if (key == u"house_number")
        return p.patientHouseNumber;
    if (key == u"zip")
        return p.patientZipCode;
    if (key == u"city")
        return p.patientCity;
    // The birth date travels as ISO text so that all keys share one value type; patientWithField
    // parses it back.
    if (key == u"birth_date")
        return p.birthDate ? std::optional<QString>(p.birthDate->toIso8601String()) : std::nullopt;
    return std::nullopt;
}

// Makes in memory the change that updateFields makes to the row, so its keys must match those of
// prescriptionValueForKey. It works on its own copy, and an unknown key returns the patient
// unchanged.
Patient PrescriptionDetailViewModel::patientWithField(Patient patient, const QString& key, const std::optional<QString>& value)
{
    // The names are set to an empty text when there is no value, while the address parts keep
    // null.
    if (key == u"first_name")
        patient.firstName = value.value_or(QString());
    else if (key == u"last_name")
        patient.lastName = value.value_or(QString());
    else if (key == u"street")
        patient.street = value;
    else if (key == u"house_number")
        patient.houseNumber = value;
    else if (key == u"zip")
        patient.zip = value;
    else if (key == u"city")
        patient.city = value;
    else if (key == u"birth_date") {
        // A text that does not parse clears the birth date instead of keeping the old one.
        const std::optional<DateTime> parsed = value ? DateTime::tryParse(*value) : std::nullopt;
        patient.birthDate = parsed ? std::optional<DateTime>(parsed->toLocal()) : std::nullopt;
    }
    return patient;
}

// Without a "location" key the patient keeps the location it has; a key that is present but holds
// no text clears it.
Patient PrescriptionDetailViewModel::withLocationFromFields(Patient patient, const Row& fields)
{
    if (!fields.is_object() || !fields.contains("location"))
        return patient;
    const Row& location = fields["location"];
    patient.location = location.is_string() ? std::optional<QString>(QString::fromStdString(location.get<std::string>()))
                                            : std::nullopt;
    return patient;
}

QCoro::Task<void> PrescriptionDetailViewModel::applyPrescriptionFieldToPatient(QString key)
{
    QStringList keys{key};
    co_await applyFieldsToPatient(std::move(keys), true);
}

QCoro::Task<void> PrescriptionDetailViewModel::applyAllPrescriptionFieldsToPatient(QStringList keys)
{
    co_await applyFieldsToPatient(std::move(keys), false);
}

// Writes the chosen values to the patient's row, then brings the local store and the state in
// line, and finally settles the keys on the prescription. The flag single only selects the log
// text.
QCoro::Task<void> PrescriptionDetailViewModel::applyFieldsToPatient(QStringList keys, bool single)
{
    if (!state().prescription || !state().patient.patient.id)
        co_return;
    const LifeGuard::Token alive = lifeToken();
    // Copies, because the state can be replaced during the awaits below; the written fields and
    // the updated patient both come from this snapshot.
    const Prescription prescription = state().prescription->prescription;
    const Patient patient = state().patient.patient;
    std::exception_ptr failure;
    bool refused = false;
    try {
        Row fields = Row::object();
        Patient updated = patient;
        for (const QString& key : keys) {
            const std::optional<QString> value = prescriptionValueForKey(key, prescription);
            if (!value)
                continue;
            // The row to write and the patient to show are built side by side, so both hold the
            // same values.
            fields[key.toStdString()] = diffTextOrNull(value);
            updated = patientWithField(updated, key, value);
        }
        // One key without a value ends quietly; so does a list whose keys all lack one.
        if (fields.empty())
            co_return;
        QCoro::Task<Row> locating = addGeocodedLocationToFields(std::move(fields), patient, dependencies_.patients);
        fields = co_await locating;
        if (!alive)
            co_return;
        // Called on the unchanged snapshot, which still holds the name being replaced. The
        // returned row can carry previous_names, which is picked up after the write.
        fields = patient.withNameHistoryForUpdate(fields, clock());
        QCoro::Task<bool> writing = dependencies_.entities->updateFields<Patient>(*patient.id, fields);
        const bool written = co_await writing;
        if (!alive)
            co_return;
        // A refused write leaves the local store, the state and the settled keys as they were.
        if (!written) {
            refused = true;
        } else {
            // The location and the name history entered the fields only after updated was built,
            // so they are copied over from the written row; otherwise the screen would show the
            // old ones.
            updated = withLocationFromFields(updated, fields);
            if (fields.contains("previous_names")) {
                const Row& history = fields["previous_names"];
                updated.previousNames = QString::fromStdString(history.is_string() ? history.get<std::string>()
                                                                                   : history.dump());
            }
            if (dependencies_.storePatientLocally) {
                QCoro::Task<void> storing = dependencies_.storePatientLocally(updated);
                co_await storing;
                if (!alive)
                    co_return;
            }
            update([&](PrescriptionDetailState& s) { s.patient = s.patient.copyWith(updated); });
            // Must follow the state update: persistDismissedKeys ends in
            // maybeStartPatientDiffFadeOut, which compares the prescription with the patient now
            // in the state. Keys skipped for lack of a value are settled as well.
            QCoro::Task<void> settling = persistDismissedKeys(keys);
            co_await settling;
            if (!alive)
                co_return;
            toastService().logInfo(context(), u"Patient aktualisiert."_s);
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (!alive)
        co_return;
    if (failure) {
        devLog((single ? u"❌ Failed to apply prescription field to patient: "_s
                       : u"❌ Failed to apply prescription fields to patient: "_s)
               + describeError(failure));
        toastService().logError(context(), u"Aktualisierung fehlgeschlagen."_s);
        co_return;
    }
    if (refused)
        toastService().logError(context(), u"Aktualisierung fehlgeschlagen."_s);
}

QCoro::Task<void> PrescriptionDetailViewModel::dismissPrescriptionPatientDiff(QString key)
{
    QStringList keys{key};
    co_await persistDismissedKeys(std::move(keys));
}

QCoro::Task<void> PrescriptionDetailViewModel::dismissAllPrescriptionPatientDiffs(QStringList keys)
{
    co_await persistDismissedKeys(std::move(keys));
}

// Replaces the stored list with the union of old and new keys, so earlier decisions survive: "zip"
// stored and "zip", "city" passed gives "zip", "city". The state follows only after the write
// succeeded.
QCoro::Task<void> PrescriptionDetailViewModel::persistDismissedKeys(QStringList keys)
{
    if (!state().prescription || !state().prescription->prescription.id)
        co_return;
    const LifeGuard::Token alive = lifeToken();
    const qint64 id = *state().prescription->prescription.id;
    QStringList merged = state().prescription->prescription.dismissedPatientDiffKeys;
    merged.removeDuplicates();
    for (const QString& key : keys) {
        if (!merged.contains(key))
            merged << key;
    }
    try {
        Row list = Row::array();
        for (const QString& key : merged)
            list.push_back(key.toStdString());
        QCoro::Task<bool> writing =
            dependencies_.entities->updateFields<Prescription>(id, Row{{"dismissed_patient_diff_keys", list}});
        const bool written = co_await writing;
        if (!alive)
            co_return;
        if (!written) {
            toastService().logError(context(), u"Änderung konnte nicht gespeichert werden."_s);
            co_return;
        }
    } catch (...) {
        if (alive)
            devLog(u"❌ Failed to persist dismissed_patient_diff_keys: "_s + describeError(std::current_exception()));
        co_return;
    }
    update([&](PrescriptionDetailState& s) {
        // Checked again because the state can hold another prescription, or none, after the await.
        if (s.prescription && s.prescription->prescription.id == id)
            s.prescription->prescription = s.prescription->prescription.copyWith({.dismissedPatientDiffKeys = merged});
    });
    maybeStartPatientDiffFadeOut();
}

void PrescriptionDetailViewModel::maybeStartPatientDiffFadeOut()
{
    if (!state().prescription || isDisposed())
        return;
    // The fade starts only when no difference is left; while some remain, the flag and the timer
    // are not touched.
    if (patient_diff::hasDiffs(state().patient.patient, state().prescription->prescription))
        return;
    patientDiffFadingOut_ = true;
    notifyListeners();
    // Without the cancel, a timer from an earlier call would clear the flag before the new 950 ms
    // are over.
    patientDiffFadeTimer_.cancel();
    patientDiffFadeTimer_ = dependencies_.scheduler->singleShot(kPatientDiffFadeOut, [this] {
        patientDiffFadingOut_ = false;
        notifyListeners();
    });
}
