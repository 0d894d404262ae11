/*
 * Holds the entries of the patient wizard, decides which steps it has and stores the result. The
 * constructor prefills text controllers and prescription entries, then listens to therapists,
 * treatments and office, whose data reshape the state. buildSteps derives the step list from
 * arguments and state, and recomputeSteps has to run after a change to either so that the current
 * step stays within the list. Appointment counts are typed into controllers kept by entry key, and
 * commitCounts copies them into the entries. finish wraps finishRun, which stores patient,
 * prescriptions and treatment links in that order and remembers them for a retry;
 * finishAndContinue then books the slot or returns the finder route.
 */
#include "app/ui/office/screens/patients/wizard/patient_wizard_view_model.h"

#include <algorithm>

#include <QRegularExpression>
#include <QTimer>

#include "app/data/billing/treatment_kinds.h"
#include "app/data/entities/prescription_treatment.h"
#include "app/data/services/appointments/dragged_slot_duration.h"
#include "app/data/services/office/office_id_source.h"
#include "app/data/services/patients/address_service.h"
#include "app/data/services/therapists/sole_active_therapist.h"
#include "app/data/services/appointmentfinder/therapist_role_usage.h"
#include "app/data/services/universal/universal_association_service.h"
#include "app/data/services/universal/universal_entity_service.h"
#include "app/ui/office/navigation/routes.h"
#include "platform/errors/error_hook.h"
#include "platform/log/dev_log.h"

using namespace Qt::StringLiterals;

namespace {

// Blank input becomes nullopt, so an optional field stays unset instead of holding an empty
// string: "  " gives nullopt, " Bonn " gives "Bonn".
std::optional<QString> trimmedOrNone(const QString& text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    return trimmed;
}

// " 6 " gives 6, while an empty text, "6x" or a number too large for 64 bits gives nullopt. Zero
// and negative numbers pass, so canProceed tests the sign itself.
std::optional<qint64> parseCount(const QString& text)
{
    bool ok = false;
    const qint64 value = text.trimmed().toLongLong(&ok);
    if (!ok)
        return std::nullopt;
    return value;
}

// The nullopt for other means that the form says nothing about the insurance;
// selectPrescriptionFormType then leaves the chosen insurance as it is.
std::optional<InsuranceType> insuranceOfForm(PrescriptionFormType form)
{
    switch (form) {
    case PrescriptionFormType::statutory:
    case PrescriptionFormType::statutoryBlanko:
    case PrescriptionFormType::dentist:
    case PrescriptionFormType::dischargeManagement: return InsuranceType::law;
    case PrescriptionFormType::private_: return InsuranceType::private_;
    case PrescriptionFormType::professionalAssociation: return InsuranceType::professionalAssociation;
    case PrescriptionFormType::other: return std::nullopt;
    }
    // Reached only with a value outside the listed enumerators. Without a default label the
    // compiler can warn when a new form is added but not mapped.
    return std::nullopt;
}

// Not an exact inverse of insuranceOfForm: dentist leads to law, but law leads back to statutory.
// Self payers have no form of their own and share other.
std::optional<PrescriptionFormType> formOfInsurance(std::optional<InsuranceType> type)
{
    if (!type)
        return std::nullopt;
    switch (*type) {
    case InsuranceType::law: return PrescriptionFormType::statutory;
    case InsuranceType::private_: return PrescriptionFormType::private_;
    case InsuranceType::professionalAssociation: return PrescriptionFormType::professionalAssociation;
    case InsuranceType::selfPayer:
    case InsuranceType::other: return PrescriptionFormType::other;
    }
    return std::nullopt;
}

// Keeps a therapist without roles apart from one with a known kind. selectableTherapistsFor relies
// on the nullopt to offer such a therapist for any entry.
std::optional<AppointmentType> kindOfRoles(const QList<TherapistRole>& roles)
{
    if (roles.isEmpty())
        return std::nullopt;
    return appointmentTypeFromTherapistRoles(roles);
}

// Outside the coroutines: GCC mishandles braced rows with text keys inside them.
Row oneField(const char* key, const Row& value)
{
    Row row = Row::object();
    row[key] = value;
    return row;
}

// Names the same four forms that insuranceOfForm maps to law; a new statutory form has to be added
// in both places.
bool isStatutoryForm(PrescriptionFormType form)
{
    return form == PrescriptionFormType::statutory || form == PrescriptionFormType::statutoryBlanko
           || form == PrescriptionFormType::dentist || form == PrescriptionFormType::dischargeManagement;
}

} // namespace

// The base class is initialised before the members, so dependencies.toasts is read before
// dependencies is moved from.
PatientWizardViewModel::PatientWizardViewModel(Dependencies dependencies, PatientWizardArgs args, QObject* parent)
    : StateViewModel<PatientWizardState>(PatientWizardState{}, dependencies.toasts, parent),
      dependencies_(std::move(dependencies)),
      args_(std::move(args))
{
    // The loop runs over pointers to the members, so the assignment fills the members themselves.
    // Each text change notifies the listeners because canProceed and patientName read the
    // controllers directly and no state update would announce the change.
    for (auto* input : {&firstName_, &lastName_, &email_, &phone_, &availability_, &treatmentSearch_, &street_,
                        &houseNumber_, &postalCode_, &city_, &insuranceCompany_, &insuranceNumber_}) {
        *input = std::make_shared<TextController>();
        connect(input->get(), &TextController::textChanged, this, [this] { notifyListeners(); });
    }

    // Address and insurance number stay empty for a stored patient: buildSteps leaves out the name
    // and contact steps, and finishRun writes only availability and a missing insurance type.
    if (args_.patient) {
        const Patient& p = args_.patient->patient;
        firstName_->setText(p.firstName);
        lastName_->setText(p.lastName);
        email_->setText(p.email.value_or(QString()));
        phone_->setText(p.phoneNumber.value_or(QString()));
        availability_->setText(p.availability.value_or(QString()));
        const std::optional<InsuranceType> insurance = insuranceTypeFromDbValue(p.insuranceType);
        update([&](PatientWizardState& s) { s.insuranceType = insurance; });
    } else if (args_.initialName) {
        // The last word becomes the last name and the rest the first name: "Anna Maria Schmidt"
        // gives "Anna Maria" and "Schmidt". A single word is taken as the last name, and repeated
        // spaces are ignored.
        const QStringList words = args_.initialName->trimmed().split(QRegularExpression(u"\\s+"_s), Qt::SkipEmptyParts);
        if (words.size() == 1) {
            lastName_->setText(words.first());
        } else if (words.size() > 1) {
            firstName_->setText(words.mid(0, words.size() - 1).join(u' '));
            lastName_->setText(words.last());
        }
    }

    // Taken after the prefill, so handed-over text does not count as an entry in hasEntries.
    openedWith_ = entriesFingerprint();
    // Connected only after the prefill, so loading a stored patient does not derive a title from
    // the name. For a new patient the call below makes up for it, since it also sets title and
    // gender.
    connect(firstName_.get(), &TextController::textChanged, this, [this] { suggestFromFirstName(); });
    if (!args_.patient) {
        suggestFromFirstName();
        // A name handed over at opening was typed in full; completing it would only cover the last name.
        firstNameSuggestion_.reset();
    }

    if (dependencies_.address) {
        AddressService* address = dependencies_.address.get();
        connect(postalCode_.get(), &TextController::textChanged, this,
                [address](const QString& text) { address->postalCodeQuery().add(text); });
        connect(street_.get(), &TextController::textChanged, this,
                [address](const QString& text) { address->streetQuery().add(text); });
        // Clears a locality the service may still hold from before, so the wizard starts without a
        // chosen town.
        address->setSelectedLocalityObject(std::nullopt);
    }
    connect(treatmentSearch_.get(), &TextController::textChanged, this,
            [this](const QString& text) { update([&](PatientWizardState& s) { s.treatmentSearch = text; }); });

    // Entries are identified by a running key, because a new one has no database id yet;
    // existingId marks those that are already stored. A missing number of appointments becomes
    // "0", which finishRun does not write back, as it only updates counts above zero.
    QList<PatientWizardPrescription> entries;
    for (const PrescriptionWithDetails& active : args_.activePrescriptions) {
        const int key = nextKey_++;
        const QString count = QString::number(active.prescription.numberOfAppointments.value_or(0));
        counts_[key] = std::make_shared<TextController>(count);
        connect(counts_[key].get(), &TextController::textChanged, this, [this] { notifyListeners(); });
        PatientWizardPrescription entry;
        entry.key = key;
        entry.existingId = active.prescription.id;
        entry.therapyType = appointmentTypeFromValue(active.prescription.therapyType);
        entry.appointmentCount = count;
        entry.treatments = QList<Treatment>(active.treatments.begin(), active.treatments.end());
        entries << entry;
    }
    if (!entries.isEmpty())
        update([&](PatientWizardState& s) { s.prescriptions = entries; });

    // Active prescriptions that all have treatments need no treatments step. addPrescription sets
    // the flag to true later, since a new entry starts without treatments.
    treatmentsStepNeeded_ = entries.isEmpty()
                            || std::any_of(entries.begin(), entries.end(),
                                           [](const PatientWizardPrescription& e) { return e.treatments.isEmpty(); });
    // Gives the wizard a step list before any data has arrived; the office listener computes it
    // again.
    recomputeSteps();

    if (dependencies_.address) {
        // The first hit is taken without asking, so a matching postal code fills in the city and
        // moves the focus to the street.
        listenTo(dependencies_.address->localityResults(), [this](const std::vector<Locality>& localities) {
            if (!localities.empty())
                selectLocality(localities.front());
        });
        listenTo(dependencies_.address->streetResults(), [this](const std::vector<Street>& streets) {
            streetSuggestions_ = uniqueStreetNames(streets);
            notifyListeners();
        });
    }
    // Runs for each delivery of the therapist list. Deleted and inactive therapists are dropped
    // before the therapy types are derived, so a kind that only they cover is not offered. The
    // same selection is collected twice because the state holds a QList and the role helper is
    // given a std::vector.
    listenTo(dependencies_.therapists, [this](const std::vector<Therapist>& therapists) {
        QList<Therapist> active;
        std::vector<Therapist> activeVector;
        for (const Therapist& therapist : therapists) {
            if (!therapist.deleted && therapist.active) {
                active << therapist;
                activeVector.push_back(therapist);
            }
        }
        const QList<AppointmentType> kinds = TherapistRoleUsage::fromTherapists(activeVector).prescriptionTypes();
        update([&](PatientWizardState& s) {
            s.allTherapists = active;
            s.therapyTypes = kinds;
        });
        therapistsLoaded_ = true;
        // Has to follow the update above: slotTherapyType looks up the preselected therapist in
        // allTherapists, and addPrescription picks from therapyTypes.
        ensureFirstPrescription();
        notifyListeners();
    });
    listenTo(dependencies_.treatments, [this](const std::vector<Treatment>& treatments) {
        QList<Treatment> kept;
        for (const Treatment& treatment : treatments) {
            if (!treatment.deleted)
                kept << treatment;
        }
        update([&](PatientWizardState& s) { s.allTreatments = kept; });
    });
    listenTo(dependencies_.office, [this](const std::optional<Office>& office) {
        // A missing office or an unset flag counts as enabled.
        const bool gkv = office && office->gkvEnabled ? *office->gkvEnabled : true;
        const QString scope = office && office->insuranceScope ? office->insuranceScope->trimmed().toLower() : QString();
        QString effectiveScope = scope;
        // An empty or unknown scope is replaced by one that follows the gkv flag: both when it is
        // on, private_only when it is off.
        if (scope != u"both"_s && scope != u"private_only"_s && scope != u"statutory_only"_s)
            effectiveScope = gkv ? u"both"_s : u"private_only"_s;
        QList<InsuranceType> types;
        for (InsuranceType type : {InsuranceType::private_, InsuranceType::law, InsuranceType::professionalAssociation,
                                   InsuranceType::selfPayer, InsuranceType::other}) {
            // Law depends on the gkv flag and private_ on the scope, while the other three types
            // are kept in any case. With the flag on and the scope "statutory_only" the list is
            // law, professionalAssociation, selfPayer, other.
            if (type == InsuranceType::law && !gkv)
                continue;
            if (type == InsuranceType::private_ && effectiveScope == u"statutory_only"_s)
                continue;
            types << type;
        }
        update([&](PatientWizardState& s) {
            s.gkvEnabled = gkv;
            s.insuranceTypes = types;
        });
        practiceLoaded_ = true;
        // prescriptionFormTypes reads the two values just stored, so the form step can appear or
        // vanish here.
        recomputeSteps();
        notifyListeners();
    });
}

PatientWizardViewModel::~PatientWizardViewModel()
{
    // Called while the members still exist; they are destroyed before the base class destructor
    // runs.
    dispose();
}

// ---- name and address -------------------------------------------------------------------------------------

QString PatientWizardViewModel::entriesFingerprint() const
{
    // Covers the patient's text fields and the birth date. Salutation, insurance type and
    // prescriptions are not part of it, so changing only those does not alter the result.
    QStringList parts;
    for (const auto* input : {&firstName_, &lastName_, &email_, &phone_, &availability_, &street_, &houseNumber_,
                              &postalCode_, &city_, &insuranceCompany_, &insuranceNumber_})
        parts << (*input)->text().trimmed();
    parts << (birthDate_ ? QString::number(birthDate_->microsecondsSinceEpoch()) : QString());
    // The control character keeps neighbouring fields apart: "ab" followed by "c" must not look
    // like "a" followed by "bc". A join without a separator would miss such a change.
    return parts.join(QChar(0x1F));
}

bool PatientWizardViewModel::hasEntries() const
{
    // Compares with the snapshot from the constructor, so text that was changed and then restored
    // counts as no entry.
    return !finished_ && entriesFingerprint() != openedWith_;
}

// An empty code passes, so a field not yet filled in is not treated as foreign. "80331" matches,
// "8010" does not. The pattern is static and thus compiled only once.
bool PatientWizardViewModel::postalCodeLooksGerman() const
{
    static const QRegularExpression fiveDigits(u"^\\d{5}$"_s);
    const QString code = postalCode_->text().trimmed();
    return code.isEmpty() || fiveDigits.match(code).hasMatch();
}

void PatientWizardViewModel::suggestFromFirstName()
{
    const QString name = firstName_->text();
    // Uses the title as it was before this call; the title is worked out again only below.
    firstNameSuggestion_ = names_.getAutocompleteSuggestion(name, title_ == TitleType::herr, title_ == TitleType::frau);
    // Follows the name until title or gender has been picked by hand. The male test comes first,
    // so it decides for a name that passes both. An unknown name clears both values, otherwise
    // those of an earlier spelling would remain.
    if (!salutationByHand_) {
        if (names_.isMale(name)) {
            title_ = TitleType::herr;
            gender_ = GenderType::male;
        } else if (names_.isFemale(name)) {
            title_ = TitleType::frau;
            gender_ = GenderType::female;
        } else {
            title_.reset();
            gender_.reset();
        }
    }
    notifyListeners();
}

void PatientWizardViewModel::updateTitle(TitleType title)
{
    title_ = title;
    // One flag covers title and gender: choosing either one by hand stops the name from changing
    // both.
    salutationByHand_ = true;
    notifyListeners();
}

void PatientWizardViewModel::updateGender(GenderType gender)
{
    gender_ = gender;
    salutationByHand_ = true;
    notifyListeners();
}

// Setting the text runs suggestFromFirstName through the connection from the constructor, so title
// and gender follow the choice. An empty name changes nothing and only moves the focus on.
void PatientWizardViewModel::selectFirstName(const QString& name)
{
    if (!name.isEmpty())
        firstName_->setText(name);
    requestFocusLater(FocusTarget::lastName);
}

void PatientWizardViewModel::updateBirthDate(std::optional<DateTime> date)
{
    birthDate_ = date;
    notifyListeners();
}

void PatientWizardViewModel::toggleMoreFields()
{
    moreFields_ = !moreFields_;
    notifyListeners();
}

void PatientWizardViewModel::selectLocality(const Locality& locality)
{
    if (dependencies_.address)
        dependencies_.address->setSelectedLocalityObject(locality);
    postalCode_->setText(locality.postalCode);
    city_->setText(locality.name);
    notifyListeners();
    requestFocusLater(FocusTarget::street);
}

void PatientWizardViewModel::selectStreet(const Street& street)
{
    // Cleared before the text is set, because setText already notifies the listeners and they
    // should find the list empty by then.
    streetSuggestions_.clear();
    street_->setText(street.name);
    notifyListeners();
    requestFocusLater(FocusTarget::houseNumber);
}

// The zero timer lets the current event finish, so views can react to the state change before the
// focus moves. With `this` as context the timer is dropped when the object is destroyed; the
// isDisposed check covers the time between disposal and destruction.
void PatientWizardViewModel::requestFocusLater(FocusTarget target)
{
    QTimer::singleShot(0, this, [this, target] {
        if (!isDisposed())
            emit focusRequested(target);
    });
}

// ---- steps --------------------------------------------------------------------------------------------------

bool PatientWizardViewModel::insuranceMissing() const
{
    // Computed once and cached. It looks at the patient handed over and not at the state, so
    // choosing an insurance type inside the wizard does not remove the form step while the user is
    // moving through it.
    if (!insuranceMissing_)
        insuranceMissing_ = !args_.patient || !insuranceTypeFromDbValue(args_.patient->patient.insuranceType).has_value();
    return *insuranceMissing_;
}

// Prescriptions that are already stored need no questions; one new entry, or an empty list, is
// enough to bring the step in.
bool PatientWizardViewModel::asksPrescriptions() const
{
    if (state().withoutPrescription)
        return false;
    const auto& entries = state().prescriptions;
    return entries.isEmpty() || std::any_of(entries.begin(), entries.end(), [](const PatientWizardPrescription& e) {
               return !e.existingId.has_value();
           });
}

bool PatientWizardViewModel::asksPrescriptionForm() const
{
    return insuranceMissing() && prescriptionFormTypes().size() > 1 && asksPrescriptions();
}

// With the gkv flag off and private insurance on offer, the result is private_,
// professionalAssociation, other. The step order depends on it, as asksPrescriptionForm wants more
// than one choice.
QList<PrescriptionFormType> PatientWizardViewModel::prescriptionFormTypes() const
{
    QList<PrescriptionFormType> forms;
    for (PrescriptionFormType form :
         {PrescriptionFormType::statutory, PrescriptionFormType::statutoryBlanko, PrescriptionFormType::dentist,
          PrescriptionFormType::dischargeManagement, PrescriptionFormType::private_,
          PrescriptionFormType::professionalAssociation, PrescriptionFormType::other}) {
        if (isStatutoryForm(form) && !state().gkvEnabled)
            continue;
        if (form == PrescriptionFormType::private_ && !state().insuranceTypes.contains(InsuranceType::private_))
            continue;
        forms << form;
    }
    return forms;
}

// A new patient without a preselected slot can get the full run: name, contact, prescriptionForm,
// prescriptions, treatments, therapists, availability. The list can also be empty, namely for a
// stored patient whose active prescriptions all have treatments when both start and therapist are
// preselected. Callers have to cope with that.
QList<PatientWizardStep> PatientWizardViewModel::buildSteps() const
{
    QList<PatientWizardStep> steps;
    if (!args_.patient)
        steps << PatientWizardStep::name << PatientWizardStep::contact;
    if (args_.patient && args_.activePrescriptions.empty() && !state().withoutPrescription)
        steps << PatientWizardStep::noActivePrescription;
    if (asksPrescriptionForm())
        steps << PatientWizardStep::prescriptionForm;
    if (asksPrescriptions())
        steps << PatientWizardStep::prescriptions;
    if (!state().withoutPrescription) {
        if (treatmentsStepNeeded_)
            steps << PatientWizardStep::treatments;
        // The therapist question falls away only when start and therapist are both given; a start
        // alone still leaves open who treats. Availability, in contrast, is settled by the start
        // alone.
        if (!(args_.preSelectedStart && args_.preSelectedTherapistId))
            steps << PatientWizardStep::therapists;
    }
    if (!args_.preSelectedStart)
        steps << PatientWizardStep::availability;
    return steps;
}

QList<PatientWizardStep> PatientWizardViewModel::activeSteps() const
{
    return state().steps.isEmpty() ? buildSteps() : state().steps;
}

void PatientWizardViewModel::recomputeSteps()
{
    const QList<PatientWizardStep> steps = buildSteps();
    if (steps.isEmpty()) {
        update([](PatientWizardState& s) { s.steps = {}; });
        return;
    }
    // Keeps the user on the current step while it still exists, otherwise starts again at the
    // first one.
    PatientWizardStep step = steps.contains(state().step) ? state().step : steps.first();
    const qsizetype formIndex = steps.indexOf(PatientWizardStep::prescriptionForm);
    // The form step can turn up late, for example when the office data arrive after the user has
    // moved on. Without this jump back the user would pass it with no form chosen.
    if (formIndex >= 0 && !chosenForm_ && steps.indexOf(step) > formIndex)
        step = PatientWizardStep::prescriptionForm;
    update([&](PatientWizardState& s) {
        s.step = step;
        s.steps = steps;
    });
}

int PatientWizardViewModel::position() const
{
    // Gives -1 when the current step is not in the list; canGoBack is then false and
    // progressFraction gives 0.
    return int(activeSteps().indexOf(state().step));
}

bool PatientWizardViewModel::isLastStep() const
{
    const QList<PatientWizardStep> steps = activeSteps();
    return !steps.isEmpty() && position() == steps.size() - 1;
}

bool PatientWizardViewModel::canProceed() const
{
    if (state().saving)
        return false;
    switch (state().step) {
    case PatientWizardStep::name:
        return !firstName_->text().trimmed().isEmpty() && !lastName_->text().trimmed().isEmpty();
    // A filled email field decides alone: "anna" blocks the step even with a phone number present.
    // The phone number counts only when the email is blank.
    case PatientWizardStep::contact: {
        const QString mail = email_->text().trimmed();
        if (!mail.isEmpty())
            return mail.contains(u'@');
        return !phone_->text().trimmed().isEmpty();
    }
    case PatientWizardStep::prescriptionForm:
        return chosenForm_.has_value();
    case PatientWizardStep::prescriptions: {
        if (state().prescriptions.isEmpty())
            return false;
        for (const PatientWizardPrescription& entry : state().prescriptions) {
            // Reads the controller because the entry's own count lags behind the typing until
            // commitCounts runs. The lookup uses find, as countControllerFor would create a
            // missing controller and cannot be called from a const method.
            const auto found = counts_.find(entry.key);
            const QString text = found != counts_.end() ? found->second->text() : entry.appointmentCount;
            const std::optional<qint64> count = parseCount(text);
            if (!count || *count <= 0)
                return false;
        }
        return true;
    }
    case PatientWizardStep::noActivePrescription:
    case PatientWizardStep::treatments:
    case PatientWizardStep::therapists:
    case PatientWizardStep::availability: return true;
    }
    return true;
}

bool PatientWizardViewModel::canGoBack() const
{
    return !state().saving && position() > 0;
}

bool PatientWizardViewModel::canSkip() const
{
    return !state().saving
           && (state().step == PatientWizardStep::noActivePrescription || state().step == PatientWizardStep::prescriptions);
}

QString PatientWizardViewModel::nextLabel() const
{
    return state().step == PatientWizardStep::noActivePrescription ? u"Neues Rezept erstellen"_s : u"Weiter"_s;
}

double PatientWizardViewModel::progressFraction() const
{
    const QList<PatientWizardStep> steps = activeSteps();
    if (steps.isEmpty())
        return 1.0;
    // Counts the current step as reached: the second of five steps gives 2 / 5 = 0.4.
    return std::clamp(double(position() + 1) / double(steps.size()), 0.0, 1.0);
}

QString PatientWizardViewModel::patientName() const
{
    // The outer trim removes the joining space when one of the two names is empty.
    return (firstName_->text().trimmed() + u' ' + lastName_->text().trimmed()).trimmed();
}

// Never leaves the last step; saving goes through finish instead.
void PatientWizardViewModel::next()
{
    if (isLastStep() || !canProceed())
        return;
    const QList<PatientWizardStep> steps = activeSteps();
    const int at = position();
    if (at + 1 >= steps.size())
        return;
    // Has to come before the step change, so the views of the next step find the typed counts in
    // the entries.
    commitCounts();
    update([&](PatientWizardState& s) { s.step = steps[at + 1]; });
}

void PatientWizardViewModel::back()
{
    if (!canGoBack())
        return;
    commitCounts();
    const QList<PatientWizardStep> steps = activeSteps();
    update([&](PatientWizardState& s) { s.step = steps[position() - 1]; });
}

void PatientWizardViewModel::skipPrescriptions()
{
    if (!canSkip())
        return;
    // The flag removes all steps about prescriptions, treatments and therapists at once, and
    // finishRun stops after the patient because of it.
    update([](PatientWizardState& s) { s.withoutPrescription = true; });
    recomputeSteps();
    // Jumps to the end of what remains. Without a preselected start that is availability; a new
    // patient with one ends up on contact. For a stored patient with a preselected start nothing
    // remains, and last() on an empty list would be undefined.
    if (!state().steps.isEmpty())
        update([](PatientWizardState& s) { s.step = s.steps.last(); });
}

// ---- counts and forms ---------------------------------------------------------------------------------------

QString PatientWizardViewModel::defaultCount() const
{
    return state().insuranceType == InsuranceType::law ? u"6"_s : u"10"_s;
}

// Creates the controller on first use with the default count of that moment. The shared pointer
// keeps it usable for a holder even after removePrescription has erased it from the map.
std::shared_ptr<TextController> PatientWizardViewModel::countControllerFor(int key)
{
    auto found = counts_.find(key);
    if (found != counts_.end())
        return found->second;
    auto input = std::make_shared<TextController>(defaultCount());
    connect(input.get(), &TextController::textChanged, this, [this] { notifyListeners(); });
    counts_[key] = input;
    return input;
}

// Works on a copy and publishes it in one update, so listeners do not see half of the counts
// changed. The text is trimmed but not parsed; canProceed and finishRun do that.
void PatientWizardViewModel::commitCounts()
{
    QList<PatientWizardPrescription> entries = state().prescriptions;
    for (PatientWizardPrescription& entry : entries)
        entry.appointmentCount = countControllerFor(entry.key)->text().trimmed();
    update([&](PatientWizardState& s) { s.prescriptions = entries; });
}

void PatientWizardViewModel::selectInsuranceType(InsuranceType type)
{
    update([&](PatientWizardState& s) { s.insuranceType = type; });
    const QString fallback = defaultCount();
    for (const PatientWizardPrescription& entry : state().prescriptions) {
        const std::shared_ptr<TextController> input = countControllerFor(entry.key);
        const QString text = input->text().trimmed();
        // Only a blank or one of the two default values follows the insurance: after a switch to
        // law "10" becomes "6", while "8" stays. A 6 or 10 typed by hand cannot be told apart from
        // a default and changes too.
        if (text == u"6"_s || text == u"10"_s || text.isEmpty())
            input->setText(fallback);
    }
    notifyListeners();
}

// A form chosen in the wizard wins over the one derived from the insurance type; with neither
// known the result is nullopt.
std::optional<PrescriptionFormType> PatientWizardViewModel::effectiveFormType() const
{
    if (chosenForm_)
        return chosenForm_;
    return formOfInsurance(state().insuranceType);
}

// Applies one form to all entries, and chosenForm_ passes it on to entries added later. Where the
// form implies an insurance, the default counts follow as well: dentist selects law, which turns
// "10" into "6".
void PatientWizardViewModel::selectPrescriptionFormType(PrescriptionFormType form)
{
    chosenForm_ = form;
    update([&](PatientWizardState& s) {
        for (PatientWizardPrescription& entry : s.prescriptions)
            entry.formType = form;
    });
    if (const std::optional<InsuranceType> insurance = insuranceOfForm(form))
        selectInsuranceType(*insurance);
}

// ---- prescription entries -----------------------------------------------------------------------------------

std::optional<AppointmentType> PatientWizardViewModel::slotTherapyType() const
{
    // Gives nullopt when no therapist is preselected, when the therapist is not among the active
    // ones, or when no roles are set. It therefore has no answer before the therapist list has
    // arrived.
    if (!args_.preSelectedTherapistId)
        return std::nullopt;
    for (const Therapist& therapist : state().allTherapists) {
        if (therapist.id == args_.preSelectedTherapistId)
            return kindOfRoles(therapist.roleList());
    }
    return std::nullopt;
}

void PatientWizardViewModel::ensureFirstPrescription()
{
    if (state().prescriptions.isEmpty())
        addPrescription(slotTherapyType());
    else
        ensureSlotPrescription();
}

void PatientWizardViewModel::ensureSlotPrescription()
{
    if (slotPrescriptionEnsured_)
        return;
    // Set before the lookup, so the rest runs only once. Otherwise a later therapist update would
    // add the entry again after the user had removed it or changed its type.
    slotPrescriptionEnsured_ = true;
    const std::optional<AppointmentType> kind = slotTherapyType();
    if (!kind)
        return;
    const auto& entries = state().prescriptions;
    if (std::none_of(entries.begin(), entries.end(),
                     [&](const PatientWizardPrescription& e) { return e.therapyType == *kind; }))
        addPrescription(kind);
}

bool PatientWizardViewModel::canAddPrescription() const
{
    // Allows as many entries as there are therapy types, one for each. The first is allowed even
    // while no types are known.
    return state().prescriptions.isEmpty() || state().prescriptions.size() < state().therapyTypes.size();
}

// Without a given type it takes the first kind no entry uses yet; if all are in use it takes the
// first kind, and with no kinds known it stays with physiotherapie. With two kinds and the first
// one taken, the new entry gets the second.
void PatientWizardViewModel::addPrescription(std::optional<AppointmentType> type)
{
    AppointmentType kind = AppointmentType::physiotherapie;
    if (type) {
        kind = *type;
    } else {
        const auto& entries = state().prescriptions;
        const QList<AppointmentType>& kinds = state().therapyTypes;
        const auto unused = std::find_if(kinds.begin(), kinds.end(), [&](AppointmentType k) {
            return std::none_of(entries.begin(), entries.end(),
                                [&](const PatientWizardPrescription& e) { return e.therapyType == k; });
        });
        if (unused != kinds.end())
            kind = *unused;
        else if (!kinds.isEmpty())
            kind = kinds.first();
    }
    const int key = nextKey_++;
    // Creates the controller before the entry is published, so listeners reacting to the update
    // find one for the new key.
    countControllerFor(key);
    PatientWizardPrescription entry;
    entry.key = key;
    entry.therapyType = kind;
    // Provisional, as commitCounts replaces it with the controller's text, which starts at 6 for
    // law.
    entry.appointmentCount = u"10"_s;
    entry.formType = effectiveFormType();
    update([&](PatientWizardState& s) { s.prescriptions << entry; });
    // Has to be set before recomputeSteps, which reads it when it rebuilds the list.
    treatmentsStepNeeded_ = true;
    recomputeSteps();
}

void PatientWizardViewModel::removePrescription(int key)
{
    // One entry always remains, so the prescriptions step does not end up with an empty list,
    // which canProceed would refuse.
    if (state().prescriptions.size() <= 1)
        return;
    counts_.erase(key);
    update([&](PatientWizardState& s) {
        s.prescriptions.removeIf([&](const PatientWizardPrescription& e) { return e.key == key; });
    });
    // Removing the last new entry can make the prescriptions and form steps disappear.
    recomputeSteps();
}

// A kind used by another entry is left out, except the entry's own. That one is offered even when
// it is missing from therapyTypes, so the current value can be found among the choices.
QList<AppointmentType> PatientWizardViewModel::selectableTypesFor(const PatientWizardPrescription& entry) const
{
    QList<AppointmentType> kinds;
    for (AppointmentType kind : state().therapyTypes) {
        const bool usedByOther = std::any_of(state().prescriptions.begin(), state().prescriptions.end(),
                                             [&](const PatientWizardPrescription& e) {
                                                 return e.key != entry.key && e.therapyType == kind;
                                             });
        if (!usedByOther || kind == entry.therapyType)
            kinds << kind;
    }
    if (!kinds.contains(entry.therapyType))
        kinds << entry.therapyType;
    return kinds;
}

// The callback runs inside the update, before this call returns, so it may capture the caller's
// locals by reference. An unknown key changes nothing.
void PatientWizardViewModel::changeEntry(int key, const std::function<void(PatientWizardPrescription&)>& change)
{
    update([&](PatientWizardState& s) {
        for (PatientWizardPrescription& entry : s.prescriptions) {
            if (entry.key == key)
                change(entry);
        }
    });
}

void PatientWizardViewModel::selectTherapyType(int key, AppointmentType type)
{
    changeEntry(key, [&](PatientWizardPrescription& entry) {
        entry.therapyType = type;
        // Treatments and therapists were picked from lists filtered by the old type and may not
        // fit the new one.
        entry.treatments.clear();
        entry.therapists.clear();
    });
}

// Narrows to the entry's therapy type first, then sorts by name without regard to case; the stable
// sort keeps the order of equal names. The search matches any part of the full or short name, and
// a blank search returns the whole list.
QList<Treatment> PatientWizardViewModel::selectableTreatmentsFor(const PatientWizardPrescription& entry) const
{
    QList<Treatment> list = selectableTreatments(treatmentsForTherapyType(state().allTreatments, entry.therapyType));
    std::stable_sort(list.begin(), list.end(), [](const Treatment& a, const Treatment& b) {
        return a.name.toLower() < b.name.toLower();
    });
    const QString search = state().treatmentSearch.trimmed().toLower();
    if (search.isEmpty())
        return list;
    QList<Treatment> matching;
    for (const Treatment& treatment : list) {
        if (treatment.name.toLower().contains(search) || treatment.shortName.value_or(QString()).toLower().contains(search))
            matching << treatment;
    }
    return matching;
}

void PatientWizardViewModel::toggleTreatment(int key, const Treatment& treatment)
{
    changeEntry(key, [&](PatientWizardPrescription& entry) {
        // removeIf returns how many it removed, so a single pass both looks for the treatment and
        // deselects it; zero means it was not selected and is added. The id is compared, so a
        // reloaded copy with other content still counts as the same treatment.
        const qsizetype removed = entry.treatments.removeIf([&](const Treatment& t) { return t.id == treatment.id; });
        if (removed == 0)
            entry.treatments << treatment;
    });
}

void PatientWizardViewModel::toggleTherapist(int key, const Therapist& therapist)
{
    changeEntry(key, [&](PatientWizardPrescription& entry) {
        const qsizetype removed = entry.therapists.removeIf([&](const Therapist& t) { return t.id == therapist.id; });
        if (removed == 0)
            entry.therapists << therapist;
    });
}

QList<Therapist> PatientWizardViewModel::selectableTherapistsFor(const PatientWizardPrescription& entry) const
{
    QList<Therapist> list;
    for (const Therapist& therapist : state().allTherapists) {
        // Therapists without roles are offered for each entry, since nothing rules them out.
        const std::optional<AppointmentType> kind = kindOfRoles(therapist.roleList());
        if (!kind || *kind == entry.therapyType)
            list << therapist;
    }
    return list;
}

// ---- finish -------------------------------------------------------------------------------------------------

QCoro::Task<bool> PatientWizardViewModel::finish()
{
    // A second call while a save is running is refused, so a double click does not store twice.
    // After a completed run the call succeeds without saving again.
    if (state().saving)
        co_return false;
    if (finished_)
        co_return true;
    // finishRun reads the counts from the entries and not from the controllers, so the typed texts
    // have to be copied first.
    commitCounts();
    update([](PatientWizardState& s) { s.saving = true; });
    // Taken before the first co_await, because the wizard can be closed while the save is running;
    // members may be touched afterwards only while the token holds.
    const LifeGuard::Token alive = lifeToken();
    bool ok = false;
    try {
        ok = co_await finishRun();
    } catch (...) {
        devLog(u"❌ Patienten-Assistent: "_s + describeError(std::current_exception()));
        if (!alive)
            co_return false;
        dependencies_.toasts->logError(dialogParent(), u"Anlegen fehlgeschlagen. Bitte erneut versuchen."_s);
        ok = false;
    }
    if (!alive)
        co_return ok;
    // Reached after a failure too, so the buttons work again and the user can retry.
    update([](PatientWizardState& s) { s.saving = false; });
    co_return ok;
}

// An empty result means that there is no route to open, because the save failed, the wizard is
// gone or the slot has been booked directly. Only when no booking took place does the caller get
// the appointment finder with the data filled in.
QCoro::Task<std::optional<PageRouteInfo>> PatientWizardViewModel::finishAndContinue()
{
    const LifeGuard::Token alive = lifeToken();
    const bool ok = co_await finish();
    if (!ok || !alive || !savedPatient_)
        co_return std::nullopt;
    // Copied into the coroutine, so the values stay fixed across the co_awaits below whatever
    // happens to the members meanwhile.
    const PatientWithDetails patient = *savedPatient_;
    const PatientWizardArgs args = args_;
    const std::optional<PrescriptionWithDetails> firstDetail = firstDetail_;
    if (args.preSelectedStart) {
        std::optional<int> duration;
        // The duration of the dragged slot is picked up here and handed back at the end of this
        // branch when no booking came about, so the finder can still use it.
        if (dependencies_.draggedSlot)
            duration = dependencies_.draggedSlot->consumeFor(*args.preSelectedStart);
        std::optional<PrescriptionWithDetails> chosen;
        if (!details_.empty()) {
            std::optional<AppointmentType> kind;
            if (dependencies_.therapyTypeOf)
                kind = co_await dependencies_.therapyTypeOf(args.preSelectedTherapistId);
            if (!alive)
                co_return std::nullopt;
            // Prefers the first prescription that fits the therapist's kind. If the kind is
            // unknown or none fits, the first one saved is used.
            for (const PrescriptionWithDetails& detail : details_) {
                if (kind && appointmentTypeFromValue(detail.prescription.therapyType) == *kind) {
                    chosen = detail;
                    break;
                }
            }
            if (!chosen)
                chosen = details_.front();
        }
        // Without a saved prescription, booking still needs one, so it is requested through the
        // orphanPrescription callback. This needs the patient's database id.
        if (!chosen && patient.patient.id) {
            std::optional<Prescription> orphan;
            try {
                if (dependencies_.orphanPrescription && dependencies_.officeIds) {
                    const qint64 officeId = co_await dependencies_.officeIds->getOfficeId();
                    if (!alive)
                        co_return std::nullopt;
                    orphan = co_await dependencies_.orphanPrescription(officeId, *patient.patient.id);
                }
            } catch (...) {
                // An exception is treated like an empty answer and leads to the same message
                // below.
                orphan.reset();
            }
            if (!alive)
                co_return std::nullopt;
            if (orphan) {
                PrescriptionWithDetails detail;
                detail.prescription = *orphan;
                chosen = detail;
            } else {
                toastService().logError(dialogParent(), u"Termin ohne Rezept konnte nicht vorbereitet werden."_s);
            }
        }
        if (chosen && dependencies_.bookSlot) {
            const bool booked = co_await dependencies_.bookSlot(dialogParent(), duration, *chosen, patient,
                                                               args.preSelectedTherapistId, *args.preSelectedStart);
            // A booked slot needs no finder. The liveness check matters as well, because the code
            // below reads members again.
            if (booked || !alive)
                co_return std::nullopt;
        }
        if (dependencies_.draggedSlot)
            dependencies_.draggedSlot->request(duration, args.preSelectedStart);
    }
    co_return AddAppointmentFinderRoute({
        .selectedPatient = std::make_shared<const PatientWithDetails>(patient),
        .selectedPrescription = firstDetail ? std::make_shared<const PrescriptionWithDetails>(*firstDetail)
                                            : RouteObject<PrescriptionWithDetails>(),
        .preSelectedStart = args.preSelectedStart,
        .preSelectedTherapistId = args.preSelectedTherapistId,
        .initialAvailability = availability_->text().trimmed(),
        .prescriptionStepSkipped = true,
        .prescriptionJustCreated = firstDetail.has_value(),
        .initialTherapistsByPrescription = therapistsByPrescription_,
    });
}

// Can run again after a failure. storedNewPatient_, storedPrescriptions_ and storedLinks_ survive
// between runs and mark what is already in the database, while the results for finishAndContinue
// are rebuilt each time. Exceptions that are not caught here go up to finish.
QCoro::Task<bool> PatientWizardViewModel::finishRun()
{
    const LifeGuard::Token alive = lifeToken();
    ToastService& toasts = *dependencies_.toasts;
    const qint64 officeId = co_await dependencies_.officeIds->getOfficeId();
    if (!alive)
        co_return false;
    const std::vector<Therapist> team(state().allTherapists.begin(), state().allTherapists.end());
    const std::optional<Therapist> sole = soleActiveTherapist(team);
    const std::optional<QString> availability = trimmedOrNone(availability_->text());

    // Clears the results of an earlier attempt, otherwise details_ would hold its prescriptions
    // twice after a retry.
    savedPatient_.reset();
    firstDetail_.reset();
    details_.clear();
    therapistsByPrescription_.clear();

    if (args_.patient) {
        const Patient& stored = args_.patient->patient;
        Row changes = Row::object();
        // Both sides are trimmed, so a stray space causes no write. Text the user has emptied is
        // written as null to clear the stored value.
        if (availability != trimmedOrNone(stored.availability.value_or(QString())))
            changes["availability"] = availability ? Row(availability->toStdString()) : Row(nullptr);
        // Only fills a gap: an insurance type already stored on the patient is not overwritten.
        if (!stored.insuranceType && state().insuranceType)
            changes["insurance_type"] = dbValue(*state().insuranceType).toStdString();
        if (!changes.empty() && stored.id) {
            const bool updated = co_await dependencies_.entities->updateFields<Patient>(*stored.id, changes);
            if (!alive)
                co_return false;
            // A failed update is reported but does not end the run, since the patient exists and
            // prescriptions can still be attached.
            if (!updated)
                toasts.logError(dialogParent(), u"Die Angaben am Patienten konnten nicht gespeichert werden."_s);
        }
        savedPatient_ = *args_.patient;
    } else {
        // When an earlier run stored the patient and then failed on a prescription, the retry
        // skips this block and does not create the patient a second time.
        if (!storedNewPatient_) {
            Patient patient;
            patient.firstName = firstName_->text().trimmed();
            patient.lastName = lastName_->text().trimmed();
            patient.officeId = officeId;
            if (title_)
                patient.title = titleTypeName(*title_);
            if (gender_)
                patient.gender = genderTypeName(*gender_);
            patient.birthDate = birthDate_;
            patient.street = trimmedOrNone(street_->text());
            patient.houseNumber = trimmedOrNone(houseNumber_->text());
            patient.zip = trimmedOrNone(postalCode_->text());
            patient.city = trimmedOrNone(city_->text());
            patient.email = trimmedOrNone(email_->text());
            patient.phoneNumber = trimmedOrNone(phone_->text());
            patient.availability = availability;
            if (state().insuranceType)
                patient.insuranceType = dbValue(*state().insuranceType);
            patient.insuranceCompany = trimmedOrNone(insuranceCompany_->text());
            patient.insuranceNumber = trimmedOrNone(insuranceNumber_->text());
            patient.therapistId = sole ? sole->id : std::nullopt;
            const std::optional<Patient> added = co_await dependencies_.entities->add<Patient>(patient);
            if (!alive)
                co_return false;
            if (!added) {
                toasts.logError(dialogParent(), u"Patient konnte nicht angelegt werden."_s);
                co_return false;
            }
            storedNewPatient_ = *added;
        }
        PatientWithDetails saved;
        saved.patient = *storedNewPatient_;
        saved.therapist = sole;
        savedPatient_ = saved;
    }

    if (state().withoutPrescription)
        co_return true;

    const qint64 patientId = savedPatient_->patient.id.value_or(0);
    // A copy, because the loop waits for the database and the state may be replaced in the
    // meantime.
    const QList<PatientWizardPrescription> entries = state().prescriptions;
    for (const PatientWizardPrescription& entry : entries) {
        const std::optional<qint64> count = parseCount(entry.appointmentCount);
        QList<qint64> therapistIds;
        for (const Therapist& therapist : entry.therapists) {
            if (therapist.id)
                therapistIds << *therapist.id;
        }
        if (entry.existingId) {
            const auto found = std::find_if(args_.activePrescriptions.begin(), args_.activePrescriptions.end(),
                                            [&](const PrescriptionWithDetails& p) { return p.prescription.id == entry.existingId; });
            const bool haveFound = found != args_.activePrescriptions.end();
            // Links are written only when the prescription was loaded without treatments, so links
            // it already had are not touched. storedLinks_ prevents a second write on a retry.
            // found may be read only after haveFound has been tested.
            if ((!haveFound || found->treatments.empty()) && !entry.treatments.isEmpty() && !storedLinks_.contains(entry.key)) {
                co_await saveTreatments(*entry.existingId, entry.key, entry.treatments, count);
                if (!alive)
                    co_return false;
            }
            // Writes only a usable count that differs: with 6 stored, "10" is written, while "6",
            // "0" or unreadable text is not.
            if (count && *count > 0
                && (!haveFound || found->prescription.numberOfAppointments != std::optional<qint64>(*count))) {
                try {
                    co_await dependencies_.entities->updateFields<Prescription>(
                        *entry.existingId, oneField("number_of_appointments", *count));
                } catch (...) {
                    // An exception here is only logged and the run goes on, unlike one from
                    // saveTreatments, which ends the run.
                    devLog(u"⚠️ Patienten-Assistent: Terminzahl nicht gespeichert: "_s
                           + describeError(std::current_exception()));
                }
                if (!alive)
                    co_return false;
            }
            if (haveFound) {
                // The loaded detail is copied with the treatments chosen in the wizard, so booking
                // works with the current selection.
                details_.push_back(found->copyWith({.treatments = std::vector<Treatment>(entry.treatments.begin(),
                                                                                         entry.treatments.end())}));
            }
            if (!therapistIds.isEmpty())
                therapistsByPrescription_[*entry.existingId] = therapistIds;
            continue;
        }
        auto stored = storedPrescriptions_.find(entry.key);
        // Looked up by entry key, so a retry reuses the prescription an earlier run created for
        // this entry.
        if (stored == storedPrescriptions_.end()) {
            Prescription prescription;
            prescription.createdAt = DateTime::now(*dependencies_.clock).toLocal();
            prescription.patientId = patientId;
            prescription.officeId = officeId;
            if (count)
                prescription.numberOfAppointments = *count;
            // An entry added before form or insurance was chosen may have no form of its own and
            // takes the one that applies now.
            const std::optional<PrescriptionFormType> form = entry.formType ? entry.formType : effectiveFormType();
            if (form)
                prescription.formType = dbValue(*form);
            prescription.therapyType = dbValue(entry.therapyType);
            const std::optional<Prescription> added = co_await dependencies_.entities->add<Prescription>(prescription);
            if (!alive)
                co_return false;
            if (!added) {
                toasts.logError(dialogParent(), u"Rezept konnte nicht erstellt werden."_s);
                continue;
            }
            stored = storedPrescriptions_.emplace(entry.key, *added).first;
        }
        const Prescription& prescription = stored->second;
        // Checked apart from the creation above: a run can have stored the prescription and then
        // failed on the links, and the retry has to make up for just those.
        if (prescription.id && !storedLinks_.contains(entry.key)) {
            co_await saveTreatments(*prescription.id, entry.key, entry.treatments, count);
            if (!alive)
                co_return false;
        }
        PrescriptionWithDetails detail;
        detail.prescription = prescription;
        detail.treatments = std::vector<Treatment>(entry.treatments.begin(), entry.treatments.end());
        for (const Treatment& treatment : entry.treatments) {
            if (treatment.id)
                detail.treatmentCounts[*treatment.id] = count.value_or(1);
        }
        details_.push_back(detail);
        if (!therapistIds.isEmpty() && prescription.id)
            therapistsByPrescription_[*prescription.id] = therapistIds;
    }
    // The first saved prescription is the one finishAndContinue preselects in the finder.
    if (!details_.empty())
        firstDetail_ = details_.front();
    // Set only at the very end, so an exception on the way leaves the wizard open for a retry.
    finished_ = true;
    co_return true;
}

// The treatments are passed by value, so the coroutine owns its list while it is suspended. Each
// link carries the entry's count: 6 is stored as 6, while a missing count or 0 becomes 1.
QCoro::Task<void> PatientWizardViewModel::saveTreatments(qint64 prescriptionId, int key, QList<Treatment> treatments,
                                                          std::optional<qint64> count)
{
    if (treatments.isEmpty()) {
        // Nothing to link also counts as done.
        storedLinks_.insert(key);
        co_return;
    }
    const qint64 perLink = count && *count > 0 ? *count : 1;
    std::vector<qint64> ids;
    std::map<qint64, Row> extras;
    for (const Treatment& treatment : treatments) {
        // A treatment without an id cannot be linked; skipping it here keeps ids and extras in
        // step.
        if (!treatment.id)
            continue;
        ids.push_back(*treatment.id);
        extras[*treatment.id] = oneField("count", perLink);
    }
    // A failure goes up: the links carry the billing, so the run must not count as done without them.
    co_await dependencies_.links->syncAssociations<PrescriptionTreatment, Prescription, Treatment>(prescriptionId, ids,
                                                                                                    extras);
    // Marked only once the sync has returned, so after an exception the next run tries the links
    // again.
    storedLinks_.insert(key);
}
