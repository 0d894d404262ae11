// Filling the prescription form from a scanned or photographed form, and mailing the stored scan.
//
// Decided: the scan's map carries the patient's name, birth date and address, so the developer log names
// only what happens, never a value from the map.

#include <exception>

#include "app/data/billing/treatment_kinds.h"
#include "app/data/services/mail/mail_failure.h"
#include "app/data/services/patients/patient_search.h"
#include "app/ui/office/screens/patients/detail/prescriptiondetail/prescription_detail_view_model.h"
#include "app/ui/office/screens/patients/detail/prescriptiondetail/prescription_form_text.h"
#include "platform/async/detach.h"
#include "platform/backend/backend_client.h"
#include "platform/errors/error_hook.h"
#include "platform/log/dev_log.h"

using namespace Qt::StringLiterals;
using F = PrescriptionFormField;
using prescription_form::orEmpty;

namespace {

// The value's text as the scan wrote it; empty when absent.
QString prescriptionScanText(const QVariantMap& scan, const QString& key)
{
    // A missing key gives an invalid QVariant, so absent and null values both end as empty text
    // and callers need only one isEmpty() test.
    const QVariant value = scan.value(key);
    if (!value.isValid() || value.isNull())
        return {};
    if (value.typeId() == QMetaType::Bool)
        return value.toBool() ? u"true"_s : u"false"_s;
    return value.toString();
}

// Keeps the ASCII digits in their order and drops everything else: "12 34-567" becomes "1234567".
// Callers check the length afterwards, because nothing here reports what was dropped.
QString scanDigits(const QString& text)
{
    QString digits;
    for (const QChar c : text) {
        if (c >= u'0' && c <= u'9')
            digits.append(c);
    }
    return digits;
}

// Starts with a space because it is appended directly to a finished sentence. It holds true
// because processPrescriptionImage stores the image before any reading begins.
const QString kImageKeptSuffix = u" Das Bild wird trotzdem übernommen."_s;

} // namespace

// Runs the whole scan in a fixed order: keep the image, read it, close the dialog, fill the form,
// save, report. The result says whether the prescription was saved, not whether the scan could be
// read.
QCoro::Task<bool> PrescriptionDetailViewModel::processPrescriptionImage(QByteArray bytes, ScanDialog dialog)
{
    // Taken before the first co_await. The view model may be gone when a suspended step resumes,
    // so the token is tested after each await here before a member is touched.
    const LifeGuard::Token alive = lifeToken();
    devLog(u"Bytes received: "_s + QString::number(bytes.size()));
    // Stored before the reading starts, so a failed or refused extraction still leaves an image
    // for savePrescription.
    pendingPrescriptionImage_ = bytes;
    notifyListeners();
    if (dependencies_.track)
        dependencies_.track(u"scanner_used"_s, Row{{"type", "prescription"}});

    QCoro::Task<ExtractedScan> extracting = extractPrescriptionData(bytes, dialog.context);
    const ExtractedScan extracted = co_await extracting;
    if (!alive)
        co_return false;
    // The scanner dialog stays open until the reading is over, because the question about using
    // the AI is asked on top of it. A dialog that has gone in the meantime is not closed again.
    if (dialog.context && dialog.close)
        dialog.close();

    // Data wins. Without data, the reader's own failure text is shown, and a general message
    // stands in when there is none.
    if (extracted.data)
        prefillFromPrescriptionScanData(*extracted.data);
    else if (!extracted.failureText.isEmpty())
        toastService().logError(context(), extracted.failureText + kImageKeptSuffix);
    else
        toastService().logError(context(), u"Fehler beim Scannen des Bildes."_s + kImageKeptSuffix);

    // Saving is tried even when nothing was read, since the image alone was already taken over.
    QCoro::Task<bool> saving = savePrescription();
    const bool saved = co_await saving;
    // Returns the real result instead of false, because the save has already finished at this
    // point and the caller decides by it how to go on.
    if (!alive)
        co_return saved;
    if (saved) {
        toastService().logInfo(context(), u"Rezept gescannt und gespeichert."_s);
    } else {
        // A save that did not succeed leaves the form open for editing, so the user can check the
        // filled values and save by hand.
        update([](PrescriptionDetailState& s) { s.prescriptionEditMode = true; });
        toastService().logInfo(context(), u"Rezept gescannt — bitte Daten prüfen und speichern."_s);
    }
    // Comes after the save and does not influence it: a missing signature leads to a hint, never
    // to a refused scan.
    if (extracted.data)
        warnIfDoctorSignatureMissing(*extracted.data);
    co_return saved;
}

// Reads the image with the chosen engine. Any engine other than ocr goes straight to the AI; with
// ocr, the AI is used only after the text recognition failed and the user agreed. A result with
// neither data nor failure text means that nothing was read and no reason is known.
QCoro::Task<PrescriptionDetailViewModel::ExtractedScan>
PrescriptionDetailViewModel::extractPrescriptionData(QByteArray bytes, QPointer<QWidget> dialog)
{
    const LifeGuard::Token alive = lifeToken();
    // The local shared_ptr keeps the scan service alive across the awaits, even if the view model
    // is destroyed meanwhile.
    const std::shared_ptr<PrescriptionScanService> scans = dependencies_.scans;
    if (!scans)
        co_return ExtractedScan{};
    // This branch uses only locals after its await, so it needs no test of the token, and bytes
    // can be moved because nothing reads them afterwards.
    if (scanEngine_ != PrescriptionScanEngine::ocr) {
        QCoro::Task<AiScanMap> reading = scans->scanWithAi(std::move(bytes));
        const AiScanMap answer = co_await reading;
        co_return ExtractedScan{answer.value, answer.failureText};
    }
    // bytes are not moved here: they are compared with the returned image below and may still have
    // to go to the AI.
    QCoro::Task<PrescriptionScanOutcome> reading = scans->scanWithOcr(bytes);
    const PrescriptionScanOutcome outcome = co_await reading;
    if (!alive)
        co_return ExtractedScan{};
    // The recognition can hand back a different picture, which then replaces the pending one. An
    // empty or identical picture changes nothing and causes no notification.
    if (!outcome.image.isEmpty() && outcome.image != bytes) {
        pendingPrescriptionImage_ = outcome.image;
        notifyListeners();
    }
    if (outcome.status == PrescriptionScanStatus::recognized)
        co_return ExtractedScan{outcome.data, {}};
    // The dialog may have been closed while the recognition ran. Nobody can then be asked, so the
    // reading ends without data.
    if (!dialog)
        co_return ExtractedScan{};
    QCoro::Task<bool> asking = askToUseAiAfterOcr(dialog, outcome.status);
    const bool useAi = co_await asking;
    if (!alive || !useAi)
        co_return ExtractedScan{};
    // Sends the picture that came back from the recognition if there is one, otherwise the
    // original bytes, so the AI reads the same image that is pending.
    QCoro::Task<AiScanMap> aiReading = scans->scanWithAi(outcome.image.isEmpty() ? bytes : outcome.image);
    const AiScanMap answer = co_await aiReading;
    co_return ExtractedScan{answer.value, answer.failureText};
}

// Returns true only on an explicit yes. Without a dialog or a confirm callback the answer is no,
// so after a failed recognition the image does not go to the server unasked.
QCoro::Task<bool> PrescriptionDetailViewModel::askToUseAiAfterOcr(QPointer<QWidget> dialog, PrescriptionScanStatus status)
{
    if (!dialog || !dependencies_.confirm)
        co_return false;
    // Only ocrUnsupported gets the text about the device; any other status is described as a
    // recognition that found nothing usable.
    PrescriptionConfirmQuestion question{
        .title = u"Mit KI auswerten?"_s,
        .message = status == PrescriptionScanStatus::ocrUnsupported
                       ? u"Auf diesem Gerät gibt es keine Texterkennung. Soll die KI das Rezept auslesen? Dabei wird "
                         "das Rezeptbild an den Server übertragen."_s
                       : u"Die Texterkennung hat auf dem Rezept nichts Brauchbares gefunden — auch nicht gespiegelt. "
                         "Soll die KI es auslesen? Dabei wird das Rezeptbild an den Server übertragen."_s,
        .confirmLabel = u"Mit KI auswerten"_s,
        .cancelLabel = u"Nur Bild übernehmen"_s,
        .width = 380};
    QCoro::Task<bool> asking = dependencies_.confirm(dialog.data(), std::move(question));
    co_return co_await asking;
}

// Writes the scan's values into the form. Absent or empty values leave a field as it is, so a
// partial scan does not erase what was typed. The order of the steps matters where two of them set
// the same value, as with the insurance type.
void PrescriptionDetailViewModel::prefillFromPrescriptionScanData(const QVariantMap& scan)
{
    devLog(u"Prefilling prescription form from scan data"_s);
    const auto text = [&](const char* key) { return prescriptionScanText(scan, QString::fromLatin1(key)); };
    // Stores the text exactly as scanned, with surrounding spaces. A value made only of spaces
    // counts as present here but is skipped by fillTrimmed.
    const auto fill = [&](PrescriptionFormField which, const char* key) {
        const QString value = text(key);
        if (!value.isEmpty())
            field(which).setText(value);
    };
    const auto fillTrimmed = [&](PrescriptionFormField which, const char* key) {
        const QString value = text(key).trimmed();
        if (!value.isEmpty())
            field(which).setText(value);
    };

    // 1. The image, then the date.
    const QVariant image = scan.value(u"_scan_image_bytes"_s);
    // An image inside the map takes precedence over the one that processPrescriptionImage or the
    // recognition stored earlier.
    if (image.typeId() == QMetaType::QByteArray && !image.toByteArray().isEmpty())
        pendingPrescriptionImage_ = image.toByteArray();
    // An unreadable date keeps the form's present date and is reported; an absent one is passed
    // over silently.
    if (const QString date = text("date"); !date.isEmpty()) {
        if (const std::optional<DateTime> parsed = scanned_treatments::parseScanDate(date))
            updateDate(*parsed);
        else
            toastService().logError(context(), u"Ungültiges Datum gescannt."_s);
    }

    // 2. Form type, insurance, accident, case number, insurer.
    if (scan.contains(u"prescription_form_type"_s)) {
        // A key that is present but null is passed on as a JSON null, which differs from a missing
        // key: the latter never reaches the conversion. When the conversion gives no type, the
        // form keeps its own.
        const QVariant value = scan.value(u"prescription_form_type"_s);
        const Row scanned = value.isNull() ? Row(nullptr) : Row(text("prescription_form_type").toStdString());
        if (const std::optional<PrescriptionFormType> type = prescriptionFormTypeFromScanValue(scanned))
            setFormType(*type);
    }
    // Searches for the word inside the text, so "Privat versichert" is enough. Private is tested
    // first and wins if both words occur; other texts leave the type unchanged.
    if (const QString insurance = text("insurance_type").toLower(); !insurance.isEmpty()) {
        if (insurance.contains(u"privat"_s))
            updateInsuranceType(InsuranceType::private_);
        else if (insurance.contains(u"gesetzlich"_s))
            updateInsuranceType(InsuranceType::law);
    }
    if (const QString accident = text("accident_date").trimmed(); !accident.isEmpty()) {
        if (const std::optional<DateTime> parsed = scanned_treatments::parseScanDate(accident))
            updateAccidentDate(*parsed);
        else
            toastService().logError(context(), u"Ungültiger Unfalltag gescannt."_s);
    }
    fillTrimmed(F::caseNumber, "case_number");
    fill(F::insuranceCompany, "insurance_company");

    // 3. An accident insurer the practice knows.
    const QString insurerName =
        scan.contains(u"accident_insurer"_s) && !scan.value(u"accident_insurer"_s).isNull() ? text("accident_insurer")
                                                                                            : text("insurance_company");
    // A non-null accident_insurer is used even when its text is empty; then nothing is matched,
    // and insurance_company is not tried in its place.
    if (!insurerName.isEmpty()) {
        if (const std::optional<AccidentInsurer> insurer = matchAccidentInsurer(insurerName, state().accidentInsurers)) {
            // Deliberately after the insurance_type step: a known accident insurer overrides the
            // type set there, and both members change in one update.
            update([&](PrescriptionDetailState& s) {
                s.insuranceType = InsuranceType::professionalAssociation;
                s.accidentInsurerId = insurer->id;
            });
        }
    }

    // 4. Treatments: resolved now, or once the practice's list arrived.
    const std::vector<ScannedTreatment> tokens = scanned_treatments::parseScannedTreatments(scan);
    if (!tokens.empty()) {
        if (state().allTreatments.isEmpty())
            pendingScannedTreatmentTokens_ = tokens;
        else
            resolveScannedTreatments(tokens);
    }

    // 5. Patient, doctor and practice.
    fill(F::diagnosis, "diagnosis");
    fill(F::firstName, "first_name");
    fill(F::lastName, "last_name");
    if (const QString birth = text("birth_date"); !birth.isEmpty()) {
        if (const std::optional<DateTime> parsed = scanned_treatments::parseScanDate(birth))
            updateBirthDate(normalizeBirthCentury(*parsed, clock()));
        else
            toastService().logWarning(context(), u"Ungültiges Geburtsdatum gescannt."_s);
    }
    fill(F::patientZipCode, "patient_zip_code");
    fill(F::patientCity, "patient_city");
    fill(F::patientStreet, "patient_street");
    fill(F::patientHouseNumber, "patient_house_number");
    fill(F::doctor, "doctor");
    fill(F::additionalDoctor, "additional_doctor");
    // Slashes are removed before trimming, so "030/1234 " is stored as "0301234".
    if (const QString phone = text("office_phone"); !phone.isEmpty())
        field(F::officePhone).setText(QString(phone).remove(u'/').trimmed());
    fill(F::officeFax, "office_fax");
    fill(F::officeName, "office_name");
    fill(F::officeZipCode, "office_zip_code");
    fill(F::officeCity, "office_city");
    fill(F::officeStreet, "office_street");
    fill(F::officeHouseNumber, "office_house_number");
    if (const QString count = text("number_of_appointments").trimmed(); !count.isEmpty()) {
        field(F::numberOfAppointments).setText(count);
        // Set only when the scan really supplied a count, which tells this origin apart from other
        // ways of filling the field.
        appointmentCountFromScan_ = true;
    }

    // 6. The statutory fields.
    prefillGkvFieldsFromScan(scan);
    notifyListeners();
}

// Values that do not fit are dropped here without a message, unlike the dates, and the field keeps
// its content.
void PrescriptionDetailViewModel::prefillGkvFieldsFromScan(const QVariantMap& scan)
{
    const auto text = [&](const char* key) { return prescriptionScanText(scan, QString::fromLatin1(key)); };
    if (const QString icd = text("icd10_code").trimmed(); !icd.isEmpty())
        field(F::icd10Code).setText(icd);
    if (const QString key = text("indication_key").trimmed(); !key.isEmpty())
        field(F::indicationKey).setText(key.toUpper());
    // Exactly nine digits must remain once separators are gone: "123 456 789" is accepted and
    // stored as "123456789", while eight digits are ignored. The doctor_bsnr value below follows
    // the same rule.
    if (const QString lanr = scanDigits(text("doctor_lanr").trimmed()); lanr.size() == 9)
        field(F::doctorLanr).setText(lanr);
    if (const QString bsnr = scanDigits(text("doctor_bsnr").trimmed()); bsnr.size() == 9)
        field(F::doctorBsnr).setText(bsnr);
    // Writes the parsed number back, not the scanned text. Zero, negative values and text that is
    // no integer leave the field alone.
    const auto frequency = [&](PrescriptionFormField which, const char* key) {
        const std::optional<qint64> value = prescription_form::parsedInteger(text(key));
        if (value && *value > 0)
            field(which).setText(QString::number(*value));
    };
    frequency(F::frequencyPerWeekMin, "frequency_per_week_min");
    frequency(F::frequencyPerWeekMax, "frequency_per_week_max");
    const QVariant urgent = scan.value(u"urgent"_s);
    // A real boolean can switch the flag on or off. Text can only switch it on, so "nein" or an
    // unknown word leaves the flag as it was.
    if (urgent.typeId() == QMetaType::Bool) {
        setGkvUrgent(urgent.toBool());
    } else if (urgent.isValid() && !urgent.isNull()) {
        const QString word = urgent.toString().trimmed().toLower();
        if (word == u"yes" || word == u"ja" || word == u"true")
            setGkvUrgent(true);
    }
}

// Needs the loaded treatment list, which is why the prefill keeps the tokens back while that list
// is empty. Matches replace the whole selection; if no token matches, the earlier selection stays.
void PrescriptionDetailViewModel::resolveScannedTreatments(const std::vector<ScannedTreatment>& tokens)
{
    QList<Treatment> matched;
    std::map<qint64, qint64> counts;
    QStringList missing;
    for (const ScannedTreatment& token : tokens) {
        const std::optional<Treatment> treatment =
            scanned_treatments::matchScannedTreatment(token.shortName, state().allTreatments);
        if (!treatment) {
            missing << token.shortName;
            continue;
        }
        matched << *treatment;
        // Counts are keyed by id, so a treatment without one stays in the selection but passes no
        // scanned count to normalizedTreatmentCounts.
        if (treatment->id)
            counts[*treatment->id] = token.count;
    }
    if (!matched.isEmpty()) {
        update([&](PrescriptionDetailState& s) {
            s.selectedTreatments = matched;
            s.selectedTreatmentCounts = normalizedTreatmentCounts(matched, counts);
        });
    }
    if (!missing.isEmpty())
        toastService().logWarning(context(), u"Nicht gefundene Behandlungen: "_s + missing.join(u", "_s));
}

void PrescriptionDetailViewModel::warnIfDoctorSignatureMissing(const QVariantMap& scanData)
{
    if (!scanned_treatments::scanMissesDoctorSignature(scanData) || !hasDialogParent() || !dependencies_.confirm)
        return;
    PrescriptionConfirmQuestion question{
        .title = u"Unterschrift fehlt"_s,
        .message = u"Auf dem Rezept ist keine Unterschrift des Arztes zu erkennen. Ohne Unterschrift ist die "
                   "Verordnung nicht gültig — bitte beim Arzt nachfordern."_s,
        .confirmLabel = u"Verstanden"_s,
        .cancelLabel = QString(),
        .width = 380};
    // Detached, not awaited: the scan finishes without waiting for the user to acknowledge the
    // hint, and the answer is not used.
    QCoro::Task<bool> asking = dependencies_.confirm(context(), std::move(question));
    detach(std::move(asking));
}

// Looks at the prescription in the state, so an image that is merely pending does not count.
// Either a URL or a path is enough, and text made only of spaces counts as empty.
bool PrescriptionDetailViewModel::hasSavedScan() const
{
    if (!state().prescription)
        return false;
    const Prescription& p = state().prescription->prescription;
    return !orEmpty(p.scanImageUrl).trimmed().isEmpty() || !orEmpty(p.scanImagePath).trimmed().isEmpty();
}

QCoro::Task<void> PrescriptionDetailViewModel::sendPrescriptionScan()
{
    if (!state().prescription || !state().prescription->prescription.id || !dependencies_.client)
        co_return;
    const LifeGuard::Token alive = lifeToken();
    // Copied before the await, because the state may hold another prescription by the time the
    // call returns.
    const qint64 id = *state().prescription->prescription.id;
    std::optional<FunctionResponse> response;
    const QString function = u"send_prescription_scan_email"_s;
    std::optional<QString> reason;
    // A failed call must end as a message to the user, so exceptions are turned into a reason
    // here; response then stays empty and the success test below fails.
    try {
        QCoro::Task<FunctionResponse> sending = dependencies_.client->invoke(function, Row{{"prescription_id", id}});
        response = co_await sending;
        reason = mailFailureReason(function, *response);
    } catch (...) {
        devLog(u"❌ send_prescription_scan_email: "_s + describeError(std::current_exception()));
        reason = mailFailureReason(std::current_exception());
    }
    if (!alive)
        co_return;
    const QString kNotSent = u"Rezeptscan konnte nicht versendet werden."_s;
    QString message = kNotSent;
    bool ok = false;
    // Success needs all of it: a 2xx status, an object as body, ok equal to true and at least one
    // mail sent. An answer with ok true and sent 0 is still reported as not sent.
    if (response && response->status >= 200 && response->status < 300 && response->data.is_object()) {
        const Row& d = response->data;
        qint64 sent = 0;
        // The contains() test must come first, since operator[] on a constant JSON object requires
        // an existing key. The count may arrive as 2 or as "2", both give 2; anything unreadable
        // counts as 0.
        if (d.contains("sent")) {
            const Row& value = d["sent"];
            const QString textForm = value.is_string() ? QString::fromStdString(value.get<std::string>())
                                                       : QString::fromStdString(value.dump());
            sent = prescription_form::parsedInteger(textForm).value_or(0);
        }
        if (d.contains("ok") && d["ok"] == true && sent > 0) {
            ok = true;
            message = u"Rezeptscan versendet."_s;
        } else if (d.contains("skipped") && d["skipped"] == "no_email") {
            message = u"Patient hat keine E-Mail-Adresse."_s;
        }
    }
    // The reason is added only to the general message. The text about the missing e-mail address
    // already explains itself and stays alone.
    if (ok)
        toastService().logInfo(context(), message);
    else
        toastService().logError(context(), reason && message == kNotSent ? message + u' ' + *reason : message);
}
