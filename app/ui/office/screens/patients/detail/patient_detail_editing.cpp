// The record's editor: opening and cancelling it, the edited values, the suggestions and shortcuts, the
// title and gender guessed from a new first name, the pending communication preferences.

#include "app/data/services/patients/address_service.h"
#include "app/data/services/patients/insurer_names.h"
#include "app/data/services/universal/universal_entity_service.h"
#include "app/ui/office/screens/patients/detail/patient_detail_view_model.h"
#include "platform/async/outcome.h"
#include "platform/log/dev_log.h"

using namespace Qt::StringLiterals;

namespace {

// A null stands for a cleared choice and gives nothing, as does any value that is not text.
std::optional<QString> pendingText(const Row& value)
{
    if (value.is_string())
        return QString::fromStdString(value.get<std::string>());
    return std::nullopt;
}

} // namespace

// The state changes before the signal goes out, so edit mode is already on when the focus request
// arrives.
void PatientDetailViewModel::editPatient(bool highlightMissing)
{
    update([&](PatientDetailState& s) {
        s.patientEditMode = true;
        s.highlightMissingFields = highlightMissing;
    });
    emit focusRequested(PatientField::firstName);
}

// Opens the editor with the therapist picker requested. Unlike editPatient, it asks for no focus
// and leaves highlightMissingFields as it was.
void PatientDetailViewModel::editPatientForTherapist()
{
    update([](PatientDetailState& s) {
        s.patientEditMode = true;
        s.therapistPickerRequested = true;
    });
}

void PatientDetailViewModel::cancelEditPatient()
{
    // Without a loaded patient there is no record to return to, so cancelling does nothing.
    if (!state().patientEditMode || !state().patient)
        return;
    // Unsaved changes only raise the warning; edit mode and the edited values stay untouched.
    if (hasUnsavedChanges()) {
        update([](PatientDetailState& s) { s.editWarning = true; });
        return;
    }
    // The record's values are loaded back before edit mode ends, so whoever reacts to the closed
    // editor finds them in place.
    initializeWithPatient(*state().patient);
    update([](PatientDetailState& s) {
        s.patientEditMode = false;
        s.highlightMissingFields = false;
    });
}

void PatientDetailViewModel::updateTitle(std::optional<TitleType> title)
{
    update([&](PatientDetailState& s) { s.title = title; });
}

void PatientDetailViewModel::updateGender(std::optional<GenderType> gender)
{
    update([&](PatientDetailState& s) { s.gender = gender; });
}

void PatientDetailViewModel::updateBirthDate(std::optional<DateTime> birthDate)
{
    update([&](PatientDetailState& s) { s.birthDate = birthDate; });
}

// The type decides which insurer names are offered, so the suggestions are refreshed once the
// state holds the new type.
void PatientDetailViewModel::updateInsuranceType(std::optional<InsuranceType> type)
{
    update([&](PatientDetailState& s) { s.insuranceType = type; });
    updateInsuranceSuggestions();
}

// The chosen name is not used here; the selection only moves the focus on to the insurance number.
void PatientDetailViewModel::onInsuranceSelected(const QString&)
{
    emit focusRequested(PatientField::insuranceNumber);
}

// Taking the exemption away also clears its end date, so no date is left behind a switched-off
// flag. Switching it on sets no date; updateCoPaymentExemptUntil does that.
void PatientDetailViewModel::updateCoPaymentExempt(bool exempt)
{
    update([&](PatientDetailState& s) {
        s.coPaymentExempt = exempt;
        if (!exempt)
            s.coPaymentExemptUntil = std::nullopt;
    });
}

void PatientDetailViewModel::updateCoPaymentExemptUntil(std::optional<DateTime> until)
{
    update([&](PatientDetailState& s) { s.coPaymentExemptUntil = until; });
}

void PatientDetailViewModel::updateBeihilfe(bool beihilfe)
{
    update([&](PatientDetailState& s) { s.beihilfe = beihilfe; });
}

void PatientDetailViewModel::updateSelectedTherapist(std::optional<Therapist> therapist)
{
    update([&](PatientDetailState& s) { s.selectedTherapist = std::move(therapist); });
}

// The name itself is ignored, the call only sends the focus to the next field.
void PatientDetailViewModel::selectName(const QString&)
{
    focusLater(PatientField::lastName);
}

// Hands the locality to the address service, empties the suggestion list and then fills both
// fields. Choosing 50667 Köln writes "50667" and "Köln" and moves on to the street.
void PatientDetailViewModel::selectLocality(const Locality& locality)
{
    if (d_.address)
        d_.address->setSelectedLocalityObject(locality);
    update([](PatientDetailState& s) { s.localitySuggestions = {}; });
    field(PatientField::zip).setText(locality.postalCode);
    field(PatientField::city).setText(locality.name);
    focusLater(PatientField::street);
}

void PatientDetailViewModel::selectStreet(const Street& street)
{
    devLog(u"Selected street: "_s + street.name);
    // Same order as in selectLocality: empty the list, fill the field, then move the focus on.
    update([](PatientDetailState& s) { s.streetSuggestions = {}; });
    field(PatientField::street).setText(street.name);
    focusLater(PatientField::houseNumber);
}

// Offers the insurer names that fit the chosen type and the typed text. Without a type both lists
// are used, the statutory names first. The text may stand anywhere in the name and case does not
// count, so "kk" finds "Muster BKK"; an empty field offers the whole list.
void PatientDetailViewModel::updateInsuranceSuggestions()
{
    const QString query = field(PatientField::insuranceCompany).text().trimmed().toLower();
    const std::optional<InsuranceType> type = state().insuranceType;
    QStringList candidates;
    if (type == InsuranceType::law)
        candidates = statutoryInsurerNames();
    else if (type == InsuranceType::private_)
        candidates = privateInsurerNames();
    else
        candidates = statutoryInsurerNames() + privateInsurerNames();
    QStringList suggestions;
    if (query.isEmpty())
        suggestions = candidates;
    else {
        for (const QString& name : candidates) {
            if (name.toLower().contains(query))
                suggestions << name;
        }
    }
    // An unchanged list ends here, so listeners are not notified for nothing, and one that calls
    // this method again would not go round in circles.
    if (suggestions == state().insuranceSuggestions)
        return;
    update([&](PatientDetailState& s) { s.insuranceSuggestions = std::move(suggestions); });
}

void PatientDetailViewModel::updateFirstNameSuggestion()
{
    const std::optional<TitleType> title = state().title;
    // At most one of the two flags is true; without a title both are false.
    std::optional<QString> suggestion = names_.getAutocompleteSuggestion(
        field(PatientField::firstName).text(), title == TitleType::herr, title == TitleType::frau);
    if (suggestion == state().firstNameSuggestion)
        return;
    update([&](PatientDetailState& s) { s.firstNameSuggestion = std::move(suggestion); });
}

// Guesses title and gender when the field loses the focus, not with each typed letter.
void PatientDetailViewModel::onFirstNameFocusChanged(bool hasFocus)
{
    if (hasFocus)
        return;
    const QString firstName = field(PatientField::firstName).text().trimmed();
    // The name is compared with the loaded one, both trimmed, so merely passing through the field
    // changes nothing. A title that is already set is never overwritten by the guess.
    if (firstName == loadedFirstName_.trimmed() || state().title)
        return;
    if (names_.isMale(firstName)) {
        // Title and gender change in one update, and a gender chosen before is kept.
        update([](PatientDetailState& s) {
            s.title = TitleType::herr;
            if (!s.gender)
                s.gender = GenderType::male;
        });
    } else if (names_.isFemale(firstName)) {
        update([](PatientDetailState& s) {
            s.title = TitleType::frau;
            if (!s.gender)
                s.gender = GenderType::female;
        });
    }
}

// --- Pending communication preferences ---

void PatientDetailViewModel::setPendingPreference(const QString& column, Row value)
{
    // One value is kept per column, so a later change replaces the earlier one. The map is changed
    // without update, which is why the listeners are told by hand.
    pendingPreferences_[column] = std::move(value);
    notifyListeners();
}

void PatientDetailViewModel::updatePreferredTherapistGender(std::optional<QString> gender)
{
    // An empty choice is stored as a null value and not left out: a present key means the
    // preference was changed, a null in it means it was cleared.
    setPendingPreference(u"preferred_therapist_gender"_s, gender ? Row(gender->toStdString()) : Row());
}
void PatientDetailViewModel::updateBirthdayGreetings(bool enabled)
{
    setPendingPreference(u"birthday_greetings_enabled"_s, enabled);
}
void PatientDetailViewModel::updateAppointmentReminders(bool enabled)
{
    setPendingPreference(u"appointment_reminders_enabled"_s, enabled);
}
void PatientDetailViewModel::updateReviewRequests(bool enabled)
{
    setPendingPreference(u"review_requests_enabled"_s, enabled);
}
void PatientDetailViewModel::updateRecallEmails(bool enabled)
{
    setPendingPreference(u"recall_emails_enabled"_s, enabled);
}
void PatientDetailViewModel::updateNewsletter(bool enabled)
{
    setPendingPreference(u"newsletter_enabled"_s, enabled);
}
void PatientDetailViewModel::updatePostalDispatch(bool enabled)
{
    setPendingPreference(u"postal_dispatch"_s, enabled);
}
void PatientDetailViewModel::updateAnamnesisForm(std::optional<qint64> formId)
{
    setPendingPreference(u"anamnesis_form_id"_s, formId ? Row(*formId) : Row());
}
void PatientDetailViewModel::updateSalutation(std::optional<QString> salutation)
{
    setPendingPreference(u"salutation"_s, salutation ? Row(salutation->toStdString()) : Row());
}

// Lays the pending values over the given patient and returns the result; the map keeps its
// entries. The column names must match those in the update methods above, since a name that is not
// found is passed over silently.
Patient PatientDetailViewModel::applyPendingPreferences(Patient patient) const
{
    // nullptr means the column was not touched, which differs from a stored null. The pointer
    // leads into the map and holds only while its entry is there.
    const auto pending = [this](const char* column) -> const Row* {
        const auto found = pendingPreferences_.find(QString::fromLatin1(column));
        return found == pendingPreferences_.end() ? nullptr : &found->second;
    };
    if (const Row* value = pending("preferred_therapist_gender"))
        patient.preferredTherapistGender = pendingText(*value);
    if (const Row* value = pending("salutation"))
        patient.salutation = pendingText(*value);
    // A stored null, or anything else that is not a whole number, clears the form; a stored 7 sets
    // it to 7.
    if (const Row* value = pending("anamnesis_form_id"))
        patient.anamnesisFormId = value->is_number_integer() ? std::optional<qint64>(value->get<qint64>()) : std::nullopt;
    // Pairs each column with the member it sets, so a further switch needs an entry here besides
    // its update method.
    const std::pair<const char*, bool Patient::*> flags[] = {
        {"birthday_greetings_enabled", &Patient::birthdayGreetingsEnabled},
        {"appointment_reminders_enabled", &Patient::appointmentRemindersEnabled},
        {"review_requests_enabled", &Patient::reviewRequestsEnabled},
        {"recall_emails_enabled", &Patient::recallEmailsEnabled},
        {"newsletter_enabled", &Patient::newsletterEnabled},
        {"postal_dispatch", &Patient::postalDispatch},
    };
    for (const auto& [column, member] : flags) {
        // A value that is not a boolean leaves the member as it is, because a plain bool cannot
        // express a cleared choice.
        if (const Row* value = pending(column); value && value->is_boolean())
            patient.*member = value->get<bool>();
    }
    return patient;
}

std::optional<PatientWithDetails> PatientDetailViewModel::patientWithPendingPreferences() const
{
    // With nothing pending the loaded record is returned unchanged, which is an empty optional
    // when no patient is loaded.
    if (!state().patient || pendingPreferences_.empty())
        return state().patient;
    PatientWithDetails details = *state().patient;
    details.patient = applyPendingPreferences(details.patient);
    return details;
}

QCoro::Task<void> PatientDetailViewModel::toggleReferralContacted(PatientReferral referral)
{
    if (!referral.id)
        co_return;
    const LifeGuard::Token alive = lifeToken();
    const std::shared_ptr<UniversalEntityService> entities = d_.entities;
    // Writes the opposite of the flag in the passed referral. The state is not changed here, so a
    // successful write shows only once the new row comes in from elsewhere.
    Row fields{{"contacted", !referral.contacted}};
    QCoro::Task<bool> write = entities->updateFields<PatientReferral>(*referral.id, std::move(fields));
    const Outcome<bool> written = co_await outcomeOf(std::move(write));
    if (!alive)
        co_return;
    // An exception and an answer of false both count as failure. The error is tested first, so the
    // value is read only when there is none.
    if (written.error || !*written.value)
        toastService().logError(context(), u"Empfehlung konnte nicht gespeichert werden."_s);
}
