/*
 * Holds the editable questionnaire data of one patient and stores changes as a proposal with a
 * pending review instead of altering the patient record. Texts live in the controllers and choices
 * in the state; collectProposedData() joins both into one row, which is compared with a baseline
 * taken at construction. Streams supply therapists, address suggestions and office flags, while
 * edits to the postal code and street send queries back to the lookup. Both save coroutines check
 * a life token after an await before they touch members again.
 */
#include "app/ui/office/screens/patients/questionnaire/patient_questionnaire_view_model.h"

#include <QSet>

#include "app/data/entities/insurance_scope.h"
#include "app/data/services/patients/address_service.h"
#include "app/data/services/patients/insurer_names.h"
#include "app/data/services/questionnaire/patient_signature_writer.h"
#include "platform/log/dev_log.h"

using namespace Qt::StringLiterals;

namespace {

// Trimming means that outer spaces alone do not count as a change: " Anna " compares equal to
// "Anna".
std::string trimmed(const TextController& controller)
{
    return controller.text().trimmed().toStdString();
}

// A missing name and an unknown one both give an empty result.
std::optional<GenderType> genderByName(const std::optional<QString>& name)
{
    if (!name)
        return std::nullopt;
    for (GenderType gender : {GenderType::male, GenderType::female, GenderType::diverse, GenderType::notSpecified}) {
        if (genderTypeName(gender) == *name)
            return gender;
    }
    return std::nullopt;
}

QString errorText(std::exception_ptr error)
{
    // An exception_ptr cannot be inspected directly, so it is rethrown here to reach the message;
    // types outside std::exception get a fixed text.
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return u"unknown error"_s;
    }
}

} // namespace

QuestionnaireAddressLookup QuestionnaireAddressLookup::of(std::shared_ptr<AddressService> address)
{
    QuestionnaireAddressLookup lookup;
    // Without a service the functions stay empty, which is why the view model tests each of them
    // before calling.
    if (!address)
        return lookup;
    lookup.localities = address->localityResults();
    lookup.streets = address->streetResults();
    // Each function captures the shared pointer, so the service lives at least as long as the
    // lookup or a copy of it.
    lookup.queryPostalCode = [address](const QString& text) { address->postalCodeQuery().add(text); };
    lookup.queryStreet = [address](const QString& text) { address->streetQuery().add(text); };
    lookup.selectLocality = [address](std::optional<Locality> locality) {
        address->setSelectedLocalityObject(std::move(locality));
    };
    return lookup;
}

// The base class is initialised first, so it can still read toasts from the parameter before d_
// takes the rest by move.
PatientQuestionnaireViewModel::PatientQuestionnaireViewModel(Dependencies dependencies, PatientWithDetails patient,
                                                             QObject* parent)
    : StateViewModel<PatientDetailState>(PatientDetailState{.patientEditMode = true}, dependencies.toasts, parent),
      d_(std::move(dependencies))
{
    // The controllers have to exist before initializeWithPatient() writes the patient's texts into
    // them.
    for (auto& field : fields_)
        field = std::make_shared<TextController>();
    for (auto& field : referral_)
        field = std::make_shared<TextController>();
    // Filling comes before the textChanged connections below, so loading the patient sends no
    // address queries and computes no suggestions. It also comes before the streams, so the
    // locality handler already sees the patient's city.
    initializeWithPatient(patient);

    listenTo(
        d_.therapists,
        [this](const std::vector<Therapist>& therapists) {
            update([&](PatientDetailState& s) { s.therapists = therapists; });
        },
        [](std::exception_ptr) {});
    listenTo(
        d_.address.streets,
        [this](const std::vector<Street>& streets) {
            // Keeps the first street of each name in the order received, so a name that occurs in
            // two places is offered once.
            std::vector<Street> distinct;
            QSet<QString> seen;
            for (const Street& street : streets) {
                if (!seen.contains(street.name)) {
                    seen.insert(street.name);
                    distinct.push_back(street);
                }
            }
            update([&](PatientDetailState& s) { s.streetSuggestions = std::move(distinct); });
        },
        [](std::exception_ptr) {});
    listenTo(
        d_.address.localities,
        [this](const std::vector<Locality>& localities) {
            // A single match fills in the address by itself, but only while the city is blank, so
            // a city already entered is not overwritten here. Otherwise the matches are just
            // offered as suggestions.
            if (localities.size() == 1 && field(PatientField::city).text().trimmed().isEmpty())
                selectLocality(localities.front());
            else
                update([&](PatientDetailState& s) { s.localitySuggestions = localities; });
        },
        [](std::exception_ptr) {});
    listenTo(
        d_.office,
        [this](const std::optional<Office>& office) {
            // Without an office, or with the flag unset, statutory insurance counts as enabled.
            // Private insurance is ruled out only when an office is present and its scope is
            // statutoryOnly.
            const bool gkv = office ? office->gkvEnabled.value_or(true) : true;
            const bool privateAllowed =
                !office || insuranceScopeFromValue(office->insuranceScope, office->gkvEnabled) != InsuranceScope::statutoryOnly;
            if (gkv == gkvEnabled_ && privateAllowed == allowsPrivateInsurance_)
                return;
            gkvEnabled_ = gkv;
            allowsPrivateInsurance_ = privateAllowed;
            // The flags sit outside the state, so no update() call announces them. Listeners are
            // told here, and only after a real change.
            notifyListeners();
        },
        [](std::exception_ptr) {});

    connections_.push_back(connect(&field(PatientField::firstName), &TextController::textChanged, this,
                                   [this] { updateFirstNameSuggestion(); }));
    connections_.push_back(connect(&field(PatientField::zip), &TextController::textChanged, this, [this](const QString& text) {
        if (d_.address.queryPostalCode)
            d_.address.queryPostalCode(text);
    }));
    connections_.push_back(connect(&field(PatientField::street), &TextController::textChanged, this,
                                   [this](const QString& text) {
                                       if (d_.address.queryStreet)
                                           d_.address.queryStreet(text);
                                   }));
    connections_.push_back(connect(&field(PatientField::insuranceCompany), &TextController::textChanged, this,
                                   [this] { updateInsuranceSuggestions(); }));
}

PatientQuestionnaireViewModel::~PatientQuestionnaireViewModel()
{
    // A suspended save sees the expired token on resuming and leaves the members alone. The
    // controllers are shared and may outlive this object, so their connections are cut explicitly.
    alive_.expire();
    for (const QMetaObject::Connection& connection : connections_)
        disconnect(connection);
}

void PatientQuestionnaireViewModel::initializeWithPatient(const PatientWithDetails& details)
{
    const Patient& p = details.patient;
    fillPatientFieldTexts(p, [this](PatientField which) -> TextController& { return field(which); });
    update([&](PatientDetailState& s) {
        s.patient = details;
        // A missing title stays empty, while a title that cannot be parsed becomes herr. The
        // insurance type below works the same way with private_ as its fallback, whereas an
        // unknown gender is left empty.
        s.title = p.title ? std::optional<TitleType>(titleTypeFromName(p.title).value_or(TitleType::herr)) : std::nullopt;
        s.gender = genderByName(p.gender);
        s.insuranceType = p.insuranceType
                              ? std::optional<InsuranceType>(insuranceTypeFromDbValue(p.insuranceType).value_or(InsuranceType::private_))
                              : std::nullopt;
        s.birthDate = p.birthDate;
        s.beihilfe = p.beihilfe;
    });
    // Taken last and with the function that saving uses, so trimming and the fallbacks above are
    // already in the baseline and an untouched form compares equal.
    baseline_ = collectProposedData();
}

// Choices that are not set become null, while blank texts stay empty strings. Saving and comparing
// share this row, so a field added here takes part in both.
Row PatientQuestionnaireViewModel::collectProposedData() const
{
    const PatientDetailState& s = state();
    Row data = Row::object();
    data["title"] = s.title ? Row(titleTypeName(*s.title).toStdString()) : Row();
    data["gender"] = s.gender ? Row(genderTypeName(*s.gender).toStdString()) : Row();
    data["first_name"] = trimmed(field(PatientField::firstName));
    data["last_name"] = trimmed(field(PatientField::lastName));
    // The first ten characters of the ISO text are the date alone: 1980-05-17T00:00:00 becomes
    // 1980-05-17.
    data["birth_date"] = s.birthDate ? Row(s.birthDate->toIso8601String().left(10).toStdString()) : Row();
    data["street"] = trimmed(field(PatientField::street));
    data["house_number"] = trimmed(field(PatientField::houseNumber));
    data["zip"] = trimmed(field(PatientField::zip));
    data["city"] = trimmed(field(PatientField::city));
    data["phone_number"] = trimmed(field(PatientField::phone));
    data["email"] = trimmed(field(PatientField::email));
    data["doctor"] = trimmed(field(PatientField::doctor));
    data["availability"] = trimmed(field(PatientField::availability));
    data["insurance_type"] = s.insuranceType ? Row(dbValue(*s.insuranceType).toStdString()) : Row();
    data["insurance_company"] = trimmed(field(PatientField::insuranceCompany));
    data["insurance_number"] = trimmed(field(PatientField::insuranceNumber));
    data["beihilfe"] = s.beihilfe;
    data["insured_person"] = trimmed(field(PatientField::insuredPerson));
    return data;
}

// Returns true when the proposal was written or nothing had changed, false when writing failed,
// and an empty value when another save is running or this object was destroyed meanwhile.
QCoro::Task<std::optional<bool>> PatientQuestionnaireViewModel::saveProposal(qint64 patientId)
{
    if (saving_)
        co_return std::nullopt;
    saving_ = true;
    const LifeGuard::Token alive = alive_.token();
    // An unchanged form counts as saved without writing a row; the flag must be released on this
    // early exit as well.
    if (collectProposedData() == baseline_) {
        saving_ = false;
        co_return true;
    }
    // The exception is carried out of the try block, so success and failure go through the same
    // life check and the same reset of saving_.
    std::exception_ptr failure;
    try {
        QCoro::Task<qint64> reading = d_.officeId();
        const qint64 officeId = co_await reading;
        if (!alive)
            co_return std::nullopt;
        const DateTime now = DateTime::now(*d_.clock);
        PatientSignature row;
        row.officeId = officeId;
        row.patientId = patientId;
        row.documentType = SignatureDocumentTypes::questionnaire;
        row.documentVersion = kProposalDocumentVersion;
        row.storagePath = QString();
        // Collected after the office id has arrived, so edits made during that wait are included.
        row.proposedData = collectProposedData();
        row.reviewStatus = SignatureReviewStates::pending;
        row.signedAt = now;
        row.createdAt = now;
        row.deleted = false;
        QCoro::Task<void> writing = d_.writeProposal(std::move(row));
        co_await writing;
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure)
        devLog(u"❌ Failed to save questionnaire proposal: "_s + errorText(failure));
    // The flag is a member, so it may be reset only while the object still exists. The log call
    // above needs no member.
    if (!alive)
        co_return std::nullopt;
    saving_ = false;
    co_return !failure;
}

QCoro::Task<void> PatientQuestionnaireViewModel::saveReferral(qint64 patientId)
{
    const QString name = referral_[0]->text().trimmed();
    // The name decides whether there is a referral at all; a phone number or email without it is
    // not stored.
    if (name.isEmpty())
        co_return;
    const LifeGuard::Token alive = alive_.token();
    std::exception_ptr failure;
    try {
        QCoro::Task<qint64> reading = d_.officeId();
        const qint64 officeId = co_await reading;
        if (!alive)
            co_return;
        PatientReferral referral;
        referral.officeId = officeId;
        referral.patientId = patientId;
        referral.name = name;
        const QString phone = referral_[1]->text().trimmed();
        const QString email = referral_[2]->text().trimmed();
        // A blank contact detail is stored as absent rather than as an empty string.
        referral.phone = phone.isEmpty() ? std::nullopt : std::optional<QString>(phone);
        referral.email = email.isEmpty() ? std::nullopt : std::optional<QString>(email);
        QCoro::Task<void> adding = d_.addReferral(std::move(referral));
        co_await adding;
        if (!alive)
            co_return;
        // With the name cleared, a second call returns at the top instead of adding the same
        // referral again. After a failure the entries stay in place.
        for (const auto& field : referral_)
            field->clear();
    } catch (...) {
        failure = std::current_exception();
    }
    // The failure ends here in the log; the caller gets no result and carries on.
    if (failure)
        devLog(u"❌ Failed to save referral: "_s + errorText(failure));
}

void PatientQuestionnaireViewModel::updateTitle(std::optional<TitleType> title)
{
    update([&](PatientDetailState& s) { s.title = title; });
}

void PatientQuestionnaireViewModel::updateGender(std::optional<GenderType> gender)
{
    update([&](PatientDetailState& s) { s.gender = gender; });
}

void PatientQuestionnaireViewModel::updateBirthDate(std::optional<DateTime> birthDate)
{
    update([&](PatientDetailState& s) { s.birthDate = birthDate; });
}

void PatientQuestionnaireViewModel::updateSelectedTherapist(std::optional<Therapist> therapist)
{
    update([&](PatientDetailState& s) { s.selectedTherapist = std::move(therapist); });
}

void PatientQuestionnaireViewModel::selectName(const QString& firstName)
{
    // Setting the text runs the textChanged handler, which may compute a new suggestion. The reset
    // has to follow it, or that suggestion would remain after the choice.
    field(PatientField::firstName).setText(firstName);
    update([](PatientDetailState& s) { s.firstNameSuggestion.reset(); });
}

void PatientQuestionnaireViewModel::selectLocality(const Locality& locality)
{
    if (d_.address.selectLocality)
        d_.address.selectLocality(locality);
    update([](PatientDetailState& s) {
        s.localitySuggestions = {};
        s.isLocalitySelected = true;
    });
    field(PatientField::zip).setText(locality.postalCode);
    field(PatientField::city).setText(locality.name);
    // With postal code and city filled in, the street is the next field to enter.
    focusLater(PatientField::street);
}

void PatientQuestionnaireViewModel::selectStreet(const Street& street)
{
    update([](PatientDetailState& s) { s.streetSuggestions = {}; });
    field(PatientField::street).setText(street.name);
    focusLater(PatientField::houseNumber);
}

// The argument is not used, because the suggestions are filtered by the text in the insurer field
// itself.
void PatientQuestionnaireViewModel::onInsuranceSelected(const QString&)
{
    updateInsuranceSuggestions();
}

void PatientQuestionnaireViewModel::updateInsuranceType(std::optional<InsuranceType> type)
{
    // The type goes into the state first, since the suggestions read it from there to choose their
    // list of insurers.
    update([&](PatientDetailState& s) { s.insuranceType = type; });
    updateInsuranceSuggestions();
}

void PatientQuestionnaireViewModel::updateBeihilfe(bool beihilfe)
{
    update([&](PatientDetailState& s) { s.beihilfe = beihilfe; });
}

void PatientQuestionnaireViewModel::updateInsuranceSuggestions()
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
    for (const QString& name : std::as_const(candidates)) {
        // Matches anywhere in the name without regard to case, so "kasse" finds a name containing
        // "Krankenkasse". A blank query keeps every candidate.
        if (query.isEmpty() || name.toLower().contains(query))
            suggestions << name;
    }
    update([&](PatientDetailState& s) { s.insuranceSuggestions = std::move(suggestions); });
}

void PatientQuestionnaireViewModel::updateFirstNameSuggestion()
{
    const std::optional<TitleType> title = state().title;
    // The title narrows the lookup; both flags are false when it is neither herr nor frau, or not
    // set.
    std::optional<QString> suggestion = names_.getAutocompleteSuggestion(field(PatientField::firstName).text(),
                                                                         title == TitleType::herr, title == TitleType::frau);
    // This runs on each change of the first name, so an equal suggestion is dropped here to spare
    // listeners a needless update.
    if (suggestion == state().firstNameSuggestion)
        return;
    update([&](PatientDetailState& s) { s.firstNameSuggestion = std::move(suggestion); });
}

// Derives the title from the first name once the input loses focus. A title already set is kept,
// and so is a chosen gender.
void PatientQuestionnaireViewModel::onFirstNameFocusChanged(bool hasFocus)
{
    if (hasFocus || state().title)
        return;
    const QString firstName = field(PatientField::firstName).text().trimmed();
    // The male test comes first, so a name that passes both tests gets herr; one that passes
    // neither changes nothing.
    if (names_.isMale(firstName)) {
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

void PatientQuestionnaireViewModel::focusLater(PatientField which)
{
    // The request goes through the scheduler with zero delay instead of being emitted inside the
    // calling setter, so that setter can finish its changes before the view rebuilds and moves the
    // focus.
    delays_.push_back(d_.scheduler->singleShot(Scheduler::Duration::zero(), [this, which] { emit focusRequested(which); }));
}
