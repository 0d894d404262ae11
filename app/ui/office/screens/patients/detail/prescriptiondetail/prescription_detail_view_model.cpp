/*
 * Fills and runs the form of one prescription: it loads the text controllers and the state from
 * the saved row or, for a new one, from the patient, and then keeps both in step with live
 * streams. Typed text lives in the controllers, while dates, types, treatments and suggestions
 * live in the state and change through update. Further values such as the statutory extras and the
 * permissions are plain members whose setters and listeners notify by themselves. Derived values
 * such as completeness and deadlines are computed anew on each call. The constructor loads the
 * form before it connects the text listeners, and work that needs the finished page goes through
 * afterNextFrame.
 */
#include "app/ui/office/screens/patients/detail/prescriptiondetail/prescription_detail_view_model.h"

#include <algorithm>
#include <set>

#include "app/data/billing/invoice_status_utils.h"
#include "app/data/billing/treatment_kinds.h"
#include "app/data/entities/insurance_scope.h"
#include "app/data/entities/therapist.h"
#include "app/data/services/appointmentfinder/therapist_role_usage.h"
#include "app/data/services/patients/address_service.h"
#include "app/data/services/universal/universal_entity_service.h"
#include "app/ui/office/screens/patients/detail/prescriptiondetail/prescription_form_text.h"
#include "app/data/services/patients/insurer_names.h"
#include "platform/async/detach.h"
#include "platform/errors/error_hook.h"
#include "platform/log/dev_log.h"

using namespace Qt::StringLiterals;
using F = PrescriptionFormField;
using prescription_form::orEmpty;
using prescription_form::parsedInteger;

namespace {

// Six appointments for statutory insurance, ten for everything else, including a type not chosen
// yet.
qint64 defaultCountFor(std::optional<InsuranceType> type)
{
    return type == InsuranceType::law ? 6 : 10;
}

// A missing number becomes an empty field rather than a zero.
QString integerText(const std::optional<qint64>& value) { return value ? QString::number(*value) : QString(); }


// The text columns a form field loads from and saves to, beside the three integer fields.
struct PrescriptionTextColumn {
    PrescriptionFormField field;
    std::optional<QString> Prescription::*column;
};
// Pairs each form field with its column through a pointer to member, so initializeWithPrescription
// can fill them in one loop. A new text column needs a row here, or that loop leaves its field
// untouched.
const PrescriptionTextColumn kPrescriptionTextColumns[] = {
    {F::insuranceCompany, &Prescription::insuranceCompany},
    {F::diagnosis, &Prescription::diagnosis},
    {F::firstName, &Prescription::firstName},
    {F::lastName, &Prescription::lastName},
    {F::patientZipCode, &Prescription::patientZipCode},
    {F::patientCity, &Prescription::patientCity},
    {F::patientStreet, &Prescription::patientStreet},
    {F::patientHouseNumber, &Prescription::patientHouseNumber},
    {F::doctor, &Prescription::doctor},
    {F::additionalDoctor, &Prescription::additionalDoctor},
    {F::officePhone, &Prescription::officePhone},
    {F::officeFax, &Prescription::officeFax},
    {F::officeName, &Prescription::officeName},
    {F::officeZipCode, &Prescription::officeZipCode},
    {F::officeCity, &Prescription::officeCity},
    {F::officeStreet, &Prescription::officeStreet},
    {F::officeHouseNumber, &Prescription::officeHouseNumber},
    {F::doctorBsnr, &Prescription::doctorBsnr},
    {F::doctorLanr, &Prescription::doctorLanr},
    {F::icd10Code, &Prescription::icd10Code},
    {F::indicationKey, &Prescription::indicationKey},
    {F::approvalMark, &Prescription::approvalMark},
    {F::caseNumber, &Prescription::caseNumber},
};

// A missing therapy type stays missing here, so that appointmentType() is asked only when the row
// really holds a value.
std::optional<AppointmentType> storedTherapyType(const Prescription& prescription)
{
    if (!prescription.therapyType)
        return std::nullopt;
    return prescription.appointmentType();
}

} // namespace

// The base class is built first, so the lambda and the toasts argument read the parameters before
// the member initialisers move them away. Edit mode starts on for a new prescription and for
// values carried over from a scan; the banner additionally needs a saved prescription and the scan
// data itself.
PrescriptionDetailViewModel::PrescriptionDetailViewModel(Dependencies dependencies, PatientWithDetails patient,
                                                         std::optional<PrescriptionWithDetails> prescription,
                                                         Options options, QObject* parent)
    : StateViewModel<PrescriptionDetailState>(
          [&] {
              PrescriptionDetailState initial;
              initial.patient = patient;
              initial.prescription = prescription;
              initial.prescriptionEditMode = !prescription || options.carryoverFromScan;
              initial.showScanCarryoverBanner =
                  options.carryoverFromScan && prescription && options.prefilledScanData.has_value();
              return initial;
          }(),
          dependencies.toasts, parent)
    , dependencies_(std::move(dependencies))
    , options_(std::move(options))
{
    // The controllers must exist before the initialisers below, which write into them.
    for (auto& controller : fields_)
        controller = std::make_shared<TextController>();
    newPrescriptionWithScan_ = !prescription && options_.prefilledScanData.has_value();

    // Deferred, because editPrescription emits a focus request that nobody could be connected to
    // while the constructor is still running.
    if (options_.startInEditMode)
        afterNextFrame([this] { editPrescription(); });
    if (prescription)
        initializeWithPrescription(*prescription);
    else {
        initializeWithPatientData();
        afterNextFrame([this] { emit focusRequested(PrescriptionFocusTarget::firstField); });
    }
    // A scan handed over with the route fills the form once the page stands; a carried-over one only an
    // existing prescription.
    if (options_.prefilledScanData && (!prescription || options_.carryoverFromScan)) {
        // Runs after the constructor, so the scan's values land on top of those loaded from the
        // row or the patient, with the listeners already in place.
        afterNextFrame([this] {
            const QVariantMap scan = *options_.prefilledScanData;
            prefillFromPrescriptionScanData(scan);
            warnIfDoctorSignatureMissing(scan);
        });
    }

    listenForAddressLookups();
    listenForRole();
    detach(loadGkvTariffs());
    listenForAccidentInsurers();
    // A new prescription has no id yet, so this call attaches nothing for it.
    attachPrescriptionStreams(prescription ? prescription->prescription.id : std::nullopt);
    listenForPatientPrescriptions();
    listenForTherapists();
    listenForSingleTherapist();
    listenForPractice();
    // Connected only after the form was loaded, so filling in the stored address starts no lookup
    // and the stored city is not replaced by a search result.
    listenForTextFields();
    listenForTreatments();
}

// The controllers are shared and can outlive this object. Qt would cut the connections only in the
// QObject destructor, when this class's members are already gone, so they are cut here first.
PrescriptionDetailViewModel::~PrescriptionDetailViewModel()
{
    for (const QMetaObject::Connection& connection : fieldConnections_)
        QObject::disconnect(connection);
}

// The image is kept outside the state, so the listeners are told explicitly. Passing nullopt drops
// a pending image.
void PrescriptionDetailViewModel::setPendingPrescriptionImage(std::optional<QByteArray> bytes)
{
    pendingPrescriptionImage_ = std::move(bytes);
    notifyListeners();
}

void PrescriptionDetailViewModel::setActiveTab(int index)
{
    if (index == activeTab_)
        return;
    activeTab_ = index;
    notifyListeners();
}

// Ends what this class started before the base class is disposed. Clearing the connection list
// leaves the destructor nothing to disconnect afterwards.
void PrescriptionDetailViewModel::dispose()
{
    patientDiffFadeTimer_.cancel();
    frameShots_.clear();
    for (const QMetaObject::Connection& connection : fieldConnections_)
        QObject::disconnect(connection);
    fieldConnections_.clear();
    ViewModelBase::dispose();
}

// Queues the action with zero delay, so it runs in a later turn of the scheduler and not inside
// the caller. The handle is kept in frameShots_ until dispose, and after disposal nothing more is
// queued. The scheduler dependency must not be null.
void PrescriptionDetailViewModel::afterNextFrame(std::function<void()> action)
{
    if (isDisposed())
        return;
    frameShots_.push_back(dependencies_.scheduler->singleShot(Scheduler::Duration::zero(), std::move(action)));
}

// --- Initialisers ---

void PrescriptionDetailViewModel::initializeWithPrescription(const PrescriptionWithDetails& details)
{
    const Prescription& p = details.prescription;
    update([&](PrescriptionDetailState& s) {
        s.date = p.date;
        s.birthDate = p.birthDate;
        s.insuranceType = insuranceTypeFromDbValue(p.insuredType);
        s.selectedTreatments = QList<Treatment>(details.treatments.begin(), details.treatments.end());
        // Needs the treatments assigned on the line before, since the counts are normalised
        // against that selection.
        s.selectedTreatmentCounts = normalizedTreatmentCounts(s.selectedTreatments, details.treatmentCounts);
    });
    field(F::numberOfAppointments).setText(integerText(p.numberOfAppointments));
    for (const PrescriptionTextColumn& column : kPrescriptionTextColumns)
        field(column.field).setText(orEmpty(p.*column.column));
    field(F::frequencyPerWeekMin).setText(integerText(p.frequencyPerWeekMin));
    field(F::frequencyPerWeekMax).setText(integerText(p.frequencyPerWeekMax));
    gkvPrescriptionCategory_ = p.prescriptionCategory;
    gkvCoPaymentStatus_ = p.coPaymentStatus;
    gkvUrgent_ = p.urgent;
    gkvInterruptionMark_ = p.interruptionMark;
    update([&](PrescriptionDetailState& s) {
        s.formType = prescriptionFormTypeFromDbValue(p.formType);
        s.therapyType = storedTherapyType(p);
        s.accidentDate = p.accidentDate;
        s.accidentInsurerId = p.accidentInsurerId;
    });
    // The form now shows the saved row, so an image chosen but not stored is dropped with the
    // other unsaved values.
    pendingPrescriptionImage_.reset();
}

// Starts a new prescription from the patient's own data. The therapy type follows the roles of the
// patient's therapist, or is physiotherapy when the patient has none.
void PrescriptionDetailViewModel::initializeWithPatientData()
{
    const PatientWithDetails& patient = state().patient;
    field(F::firstName).setText(patient.patient.firstName);
    field(F::lastName).setText(patient.patient.lastName);
    field(F::patientZipCode).setText(orEmpty(patient.patient.zip));
    field(F::patientCity).setText(orEmpty(patient.patient.city));
    field(F::patientStreet).setText(orEmpty(patient.patient.street));
    field(F::patientHouseNumber).setText(orEmpty(patient.patient.houseNumber));
    field(F::insuranceCompany).setText(orEmpty(patient.patient.insuranceCompany));
    update([&](PrescriptionDetailState& s) {
        s.birthDate = patient.patient.birthDate;
        s.therapyType = patient.therapist ? appointmentTypeFromTherapistRoles(patient.therapist->roleList())
                                          : AppointmentType::physiotherapie;
    });
    // The insurance type is still unset at this point, so an empty count field starts at 10.
    applyDefaultAppointmentCount(std::nullopt);
    pendingPrescriptionImage_.reset();
}

// Replaces the appointment count only while it is empty or still shows the default of the previous
// insurance type. With 10 shown for no type, a change to statutory insurance gives 6, but a typed
// 8 stays. A typed 10 cannot be told from the default and changes too. The new type must already
// be in the state, and a count taken from a scan is left alone.
void PrescriptionDetailViewModel::applyDefaultAppointmentCount(std::optional<InsuranceType> previous)
{
    if (appointmentCountFromScan_)
        return;
    TextController& count = field(F::numberOfAppointments);
    const QString current = count.text().trimmed();
    if (current.isEmpty() || current == QString::number(defaultCountFor(previous)))
        count.setText(QString::number(defaultCountFor(state().insuranceType)));
}

// --- Subscriptions ---

void PrescriptionDetailViewModel::attachPrescriptionStreams(std::optional<qint64> prescriptionId)
{
    if (!prescriptionId || prescriptionId == attachedPrescriptionId_)
        return;
    attachedPrescriptionId_ = prescriptionId;
    listenForInvoices(*prescriptionId);
    if (!dependencies_.appointmentsForPrescription)
        return;
    listenTo(dependencies_.appointmentsForPrescription(*prescriptionId),
             [this](const std::vector<AppointmentWithDetails>& all) {
                 // Splits the appointments in one pass that keeps their order, skips blockers, and
                 // publishes both lists in a single update so that no listener sees one list new
                 // and the other old.
                 std::vector<AppointmentWithDetails> active;
                 std::vector<AppointmentWithDetails> cancelled;
                 for (const AppointmentWithDetails& entry : all) {
                     if (entry.appointment.blocker)
                         continue;
                     (entry.appointment.wasCanceled() ? cancelled : active).push_back(entry);
                 }
                 update([&](PrescriptionDetailState& s) {
                     s.appointments = std::move(active);
                     s.canceledAppointments = std::move(cancelled);
                 });
             });
}

// Subscribes to the results of the queries that the text listeners send. Without an address
// service the form works without lookups.
void PrescriptionDetailViewModel::listenForAddressLookups()
{
    if (!dependencies_.address)
        return;
    listenTo(dependencies_.address->localityResults(), [this](const std::vector<Locality>& localities) {
        // The first match is taken at once and fills the city of whichever address was typed in
        // last. Only an empty result goes to the state, where it clears the suggestions.
        if (!localities.empty()) {
            if (addressTargetIsPatient_)
                selectPatientLocality(localities.front());
            else
                selectOfficeLocality(localities.front());
            return;
        }
        update([&](PrescriptionDetailState& s) { s.localitySuggestions = localities; });
    });
    listenTo(dependencies_.address->streetResults(), [this](const std::vector<Street>& streets) {
        std::vector<Street> unique;
        std::set<QString> seen;
        for (const Street& street : streets) {
            // insert reports whether the name was new, so of several streets with the same name
            // the first is kept and the order of the results stays.
            if (seen.insert(street.name).second)
                unique.push_back(street);
        }
        update([&](PrescriptionDetailState& s) { s.streetSuggestions = std::move(unique); });
    });
}

// Notifies only when the right to delete really changes, since the permissions stream may report
// other changes as well.
void PrescriptionDetailViewModel::listenForRole()
{
    listenTo(dependencies_.permissions, [this](const OfficePermissions& permissions) {
        const bool can = permissions.can(OfficePermission::deleteRecords);
        if (can == canDeleteRecords_)
            return;
        canDeleteRecords_ = can;
        notifyListeners();
    });
}

// Loads the tariffs and then the insurers, and publishes both together. If either load fails, the
// earlier lists stay and the failure only goes to the log. Nothing is loaded while statutory
// billing is switched off.
QCoro::Task<void> PrescriptionDetailViewModel::loadGkvTariffs()
{
    if (!gkvEnabled_)
        co_return;
    // Taken before the first suspension and tested after each one, because the view model may be
    // gone when a load returns and its members must not be touched then.
    const LifeGuard::Token alive = lifeToken();
    std::exception_ptr failure;
    std::vector<GkvTariff> tariffs;
    std::vector<HealthInsurer> insurers;
    try {
        QCoro::Task<std::vector<GkvTariff>> loadingTariffs = dependencies_.entities->getAll<GkvTariff>();
        tariffs = co_await loadingTariffs;
        if (!alive)
            co_return;
        QCoro::Task<std::vector<HealthInsurer>> loadingInsurers = dependencies_.entities->getAll<HealthInsurer>();
        insurers = co_await loadingInsurers;
    } catch (...) {
        // The exception is only stored here, so that the life check below comes first for success
        // and failure alike.
        failure = std::current_exception();
    }
    if (!alive)
        co_return;
    if (failure) {
        devLog(u"⚠️ GKV-Tarife für die Zuzahlung nicht geladen: "_s + describeError(failure));
        co_return;
    }
    gkvTariffs_ = std::move(tariffs);
    healthInsurers_ = std::move(insurers);
    notifyListeners();
}

void PrescriptionDetailViewModel::listenForAccidentInsurers()
{
    listenTo(dependencies_.entities->observe<AccidentInsurer>(), [this](const std::vector<AccidentInsurer>& all) {
        std::vector<AccidentInsurer> sorted = all;
        // Ignores case by comparing lower-case names. The comparison goes by character code and
        // not by German sorting rules, so a name starting with "Ä" comes after one starting with
        // "Z".
        std::stable_sort(sorted.begin(), sorted.end(), [](const AccidentInsurer& a, const AccidentInsurer& b) {
            return a.name.toLower() < b.name.toLower();
        });
        update([&](PrescriptionDetailState& s) { s.accidentInsurers = std::move(sorted); });
    });
}

// Picks this patient's prescriptions out of the full list, for otherPatientPrescriptions. The
// empty error handler means a failure shows nothing and the last list stays.
void PrescriptionDetailViewModel::listenForPatientPrescriptions()
{
    listenTo(
        dependencies_.prescriptions,
        [this](const std::vector<PrescriptionWithDetails>& all) {
            std::vector<PrescriptionWithDetails> mine;
            for (const PrescriptionWithDetails& entry : all) {
                if (entry.prescription.patientId == state().patient.patient.id)
                    mine.push_back(entry);
            }
            patientPrescriptions_ = std::move(mine);
            notifyListeners();
        },
        [](std::exception_ptr) {});
}

// Derives from the therapists' roles which therapy types the form may offer; availableTherapyTypes
// builds on the result. An error is ignored and keeps the last types.
void PrescriptionDetailViewModel::listenForTherapists()
{
    listenTo(
        dependencies_.entities->observe<Therapist>(),
        [this](const std::vector<Therapist>& therapists) {
            prescriptionTypes_ = TherapistRoleUsage::fromTherapists(therapists).prescriptionTypes();
            notifyListeners();
        },
        [](std::exception_ptr) {});
}

void PrescriptionDetailViewModel::listenForSingleTherapist()
{
    listenTo(dependencies_.isSingleTherapistPractice, [this](const bool& single) {
        if (single == isSingleTherapistPractice_)
            return;
        isSingleTherapistPractice_ = single;
        notifyListeners();
    });
}

void PrescriptionDetailViewModel::listenForPractice()
{
    listenTo(dependencies_.office, [this](const std::optional<Office>& office) {
        // Without a practice row or without a stored switch, statutory billing counts as on. A
        // missing practice also leaves non-statutory insurance allowed.
        const std::optional<bool> switchValue = office ? office->gkvEnabled : std::nullopt;
        const bool enabled = switchValue.value_or(true);
        const bool nonStatutory =
            !office || insuranceScopeFromValue(office->insuranceScope, office->gkvEnabled) != InsuranceScope::statutoryOnly;
        // Set before the early return, so a changed scan engine is taken over even when the two
        // switches stay the same and nobody is notified.
        scanEngine_ = prescriptionScanEngineFromValue(office ? office->scanEngine : std::nullopt);
        if (enabled == gkvEnabled_ && nonStatutory == allowsNonStatutoryInsurance_)
            return;
        gkvEnabled_ = enabled;
        allowsNonStatutoryInsurance_ = nonStatutory;
        notifyListeners();
    });
}

void PrescriptionDetailViewModel::listenForTextFields()
{
    // Connects one address field to its query. The two flags say which address it belongs to and
    // whether it holds a postal code or a street.
    const auto lookup = [this](PrescriptionFormField which, bool patientAddress, bool postalCode) {
        fieldConnections_.push_back(QObject::connect(
            fields_[std::size_t(which)].get(), &TextController::textChanged, this,
            [this, patientAddress, postalCode](const QString& text) {
                // Remembered before the query goes out, because the result stream is shared by
                // both addresses and does not say which one asked.
                addressTargetIsPatient_ = patientAddress;
                if (!dependencies_.address)
                    return;
                if (postalCode)
                    dependencies_.address->postalCodeQuery().add(text);
                else
                    dependencies_.address->streetQuery().add(text);
            }));
    };
    lookup(F::patientZipCode, true, true);
    lookup(F::patientStreet, true, false);
    lookup(F::officeZipCode, false, true);
    lookup(F::officeStreet, false, false);
    fieldConnections_.push_back(QObject::connect(fields_[std::size_t(F::firstName)].get(), &TextController::textChanged,
                                                 this, [this](const QString& text) {
                                                     // The suggestion is stored even when there is none,
                                                     // which removes the one for the previous text.
                                                     const std::optional<QString> suggestion =
                                                         names_.getAutocompleteSuggestion(text, false, false);
                                                     update([&](PrescriptionDetailState& s) {
                                                         s.firstNameSuggestion = suggestion;
                                                     });
                                                 }));
    fieldConnections_.push_back(QObject::connect(fields_[std::size_t(F::insuranceCompany)].get(),
                                                 &TextController::textChanged, this,
                                                 [this](const QString&) { updateInsuranceSuggestions(); }));
}

// Keeps the treatment list current and finishes a scan that came in before the treatments did.
// Such a scan leaves its tokens in pendingScannedTreatmentTokens_.
void PrescriptionDetailViewModel::listenForTreatments()
{
    listenTo(
        dependencies_.entities->observe<Treatment>(),
        [this](const std::vector<Treatment>& treatments) {
            update([&](PrescriptionDetailState& s) { s.allTreatments = QList<Treatment>(treatments.begin(), treatments.end()); });
            if (!pendingScannedTreatmentTokens_)
                return;
            // The tokens are taken out and the member is reset before they are used, so a later
            // list does not resolve the same scan again. The first list to arrive uses them up
            // even when it is empty; the message then names the scanned values that found no
            // match.
            const std::vector<ScannedTreatment> tokens = std::move(*pendingScannedTreatmentTokens_);
            pendingScannedTreatmentTokens_.reset();
            if (tokens.empty())
                return;
            if (!treatments.empty()) {
                resolveScannedTreatments(tokens);
                return;
            }
            QStringList names;
            for (const ScannedTreatment& token : tokens)
                names << token.shortName;
            toastService().logError(context(), u"Keine Behandlungen in der Praxis hinterlegt — gescannte Werte ("_s
                                                   + names.join(u", "_s) + u") konnten nicht zugeordnet werden."_s);
        },
        [this](std::exception_ptr) { toastService().logError(context(), u"Laden der Behandlungen fehlgeschlagen."_s); });
}

// --- Editing ---

bool PrescriptionDetailViewModel::blockIfBilled(std::optional<QString> message)
{
    if (!isBilled_)
        return false;
    toastService().logInfo(context(),
                           message.value_or(u"Das Rezept wurde bereits abgerechnet – es kann nicht mehr geändert werden."_s));
    return true;
}

void PrescriptionDetailViewModel::editPrescription(bool highlightMissing)
{
    if (blockIfBilled())
        return;
    // Set before the update, since it is not part of the state and a listener reacting to the
    // update should already find it.
    highlightMissing_ = highlightMissing;
    update([](PrescriptionDetailState& s) { s.prescriptionEditMode = true; });
    emit focusRequested(PrescriptionFocusTarget::firstField);
}

// Leaves edit mode only when nothing would be lost. With unsaved changes it just raises
// editWarning and stays in edit mode. A new prescription has no saved values to return to, so the
// call does nothing there.
void PrescriptionDetailViewModel::cancelEditPrescription()
{
    if (!state().prescriptionEditMode || !state().prescription)
        return;
    if (hasUnsavedChanges()) {
        update([](PrescriptionDetailState& s) { s.editWarning = true; });
        return;
    }
    // A copy, because initializeWithPrescription changes the state while it reads from the row it
    // was given.
    const PrescriptionWithDetails saved = *state().prescription;
    initializeWithPrescription(saved);
    update([](PrescriptionDetailState& s) { s.prescriptionEditMode = false; });
}

void PrescriptionDetailViewModel::updateDate(std::optional<DateTime> date)
{
    update([&](PrescriptionDetailState& s) { s.date = date; });
}

void PrescriptionDetailViewModel::updateBirthDate(std::optional<DateTime> date)
{
    update([&](PrescriptionDetailState& s) { s.birthDate = date; });
}

void PrescriptionDetailViewModel::updateAccidentDate(std::optional<DateTime> date)
{
    update([&](PrescriptionDetailState& s) { s.accidentDate = date; });
}

// The previous type is read before the update, as applyDefaultAppointmentCount needs it to
// recognise an untouched default. A saved prescription keeps its count. The suggestions are
// rebuilt because the insurer list depends on the type.
void PrescriptionDetailViewModel::updateInsuranceType(std::optional<InsuranceType> type)
{
    const std::optional<InsuranceType> previous = state().insuranceType;
    update([&](PrescriptionDetailState& s) { s.insuranceType = type; });
    devLog(u"Insurance type changed to "_s + (type ? dbValue(*type) : u"null"_s));
    if (!state().prescription)
        applyDefaultAppointmentCount(previous);
    updateInsuranceSuggestions();
}

// A form that implies an insurance type sets both in one update; one that implies none, or
// clearing the form, leaves the chosen insurance type as it is. The default count then follows as
// in updateInsuranceType, for new prescriptions only.
void PrescriptionDetailViewModel::setFormType(std::optional<PrescriptionFormType> type)
{
    const std::optional<InsuranceType> previous = state().insuranceType;
    const std::optional<InsuranceType> implied = type ? defaultInsuranceType(*type) : std::nullopt;
    update([&](PrescriptionDetailState& s) {
        s.formType = type;
        if (implied)
            s.insuranceType = implied;
    });
    if (!state().prescription)
        applyDefaultAppointmentCount(previous);
}

void PrescriptionDetailViewModel::setTherapyType(AppointmentType type)
{
    if (state().therapyType == type)
        return;
    update([&](PrescriptionDetailState& s) { s.therapyType = type; });
    // Treatments that do not belong to the new therapy type are deselected. Comparing the sizes is
    // enough to see whether something dropped out, and only then are the counts rebuilt.
    const QList<Treatment> kept = treatmentsForTherapyType(state().selectedTreatments, type);
    if (kept.size() != state().selectedTreatments.size())
        updateTreatments(kept);
}

// The current type is added even when no therapist offers it any more, so an older prescription
// can still show its own value.
QList<AppointmentType> PrescriptionDetailViewModel::availableTherapyTypes() const
{
    QList<AppointmentType> types = prescriptionTypes_;
    if (state().therapyType && !types.contains(*state().therapyType))
        types << *state().therapyType;
    return types;
}

void PrescriptionDetailViewModel::updateAccidentInsurer(std::optional<qint64> insurerId)
{
    update([&](PrescriptionDetailState& s) { s.accidentInsurerId = insurerId; });
}

// Rebuilds the counts for the new selection, so deselected treatments lose theirs. An initial
// consultation counts 1, a treatment already selected keeps its count, and a new one gets the
// number of appointments. With 6 appointments and an existing count of 3, the old treatment keeps
// 3 and the added one gets 6.
void PrescriptionDetailViewModel::updateTreatments(const QList<Treatment>& treatments)
{
    const std::optional<qint64> parsed = parsedInteger(field(F::numberOfAppointments).text());
    // An empty, unreadable, zero or negative number of appointments gives 1, so that no treatment
    // starts with a count below one.
    const qint64 fallback = parsed && *parsed > 0 ? *parsed : 1;
    std::map<qint64, qint64> counts;
    for (const Treatment& treatment : treatments) {
        // A treatment without an id stays selected but gets no count, since the counts are keyed
        // by id.
        if (!treatment.id)
            continue;
        if (treatment.initialConsultation) {
            counts[*treatment.id] = 1;
            continue;
        }
        const auto current = state().selectedTreatmentCounts.find(*treatment.id);
        counts[*treatment.id] = current != state().selectedTreatmentCounts.end() ? current->second : fallback;
    }
    update([&](PrescriptionDetailState& s) {
        s.selectedTreatments = treatments;
        s.selectedTreatmentCounts = std::move(counts);
    });
}

// Keeps the count at 1 or more, so 0 becomes 1. An initial consultation stays at 1 whatever is
// passed.
void PrescriptionDetailViewModel::updateTreatmentCount(qint64 treatmentId, qint64 count)
{
    const bool initial = std::any_of(state().selectedTreatments.begin(), state().selectedTreatments.end(),
                                     [&](const Treatment& t) { return t.id == treatmentId && t.initialConsultation; });
    const qint64 value = initial ? 1 : std::max<qint64>(count, 1);
    update([&](PrescriptionDetailState& s) { s.selectedTreatmentCounts[treatmentId] = value; });
}

// This and the next three setters change members outside the state, so they notify the listeners
// themselves. They do so even when the value is the same.
void PrescriptionDetailViewModel::setGkvUrgent(bool urgent)
{
    gkvUrgent_ = urgent;
    notifyListeners();
}

void PrescriptionDetailViewModel::setGkvInterruptionMark(std::optional<QString> mark)
{
    gkvInterruptionMark_ = std::move(mark);
    notifyListeners();
}

void PrescriptionDetailViewModel::setGkvCoPaymentStatus(std::optional<QString> status)
{
    gkvCoPaymentStatus_ = std::move(status);
    notifyListeners();
}

void PrescriptionDetailViewModel::setGkvPrescriptionCategory(std::optional<QString> category)
{
    gkvPrescriptionCategory_ = std::move(category);
    notifyListeners();
}

// Only moves the focus on to the last name; the chosen first name is not written to the field
// here.
void PrescriptionDetailViewModel::selectName(const QString& /*firstName*/)
{
    afterNextFrame([this] { emit focusRequested(PrescriptionFocusTarget::lastName); });
}

// Runs on a choice by the user and also straight from the lookup result. It writes the city and
// not the postal code, so it starts no further postal code lookup. The focus moves in a later
// turn, after the field has its text.
void PrescriptionDetailViewModel::selectPatientLocality(const Locality& locality)
{
    if (dependencies_.address)
        dependencies_.address->setSelectedLocalityObject(locality);
    field(F::patientCity).setText(locality.name);
    afterNextFrame([this] { emit focusRequested(PrescriptionFocusTarget::patientStreet); });
}

void PrescriptionDetailViewModel::selectOfficeLocality(const Locality& locality)
{
    if (dependencies_.address)
        dependencies_.address->setSelectedLocalityObject(locality);
    field(F::officeCity).setText(locality.name);
    afterNextFrame([this] { emit focusRequested(PrescriptionFocusTarget::officeStreet); });
}

void PrescriptionDetailViewModel::selectPatientStreet(const QString& street)
{
    field(F::patientStreet).setText(street);
    afterNextFrame([this] { emit focusRequested(PrescriptionFocusTarget::patientHouseNumber); });
}

void PrescriptionDetailViewModel::selectOfficeStreet(const QString& street)
{
    field(F::officeStreet).setText(street);
    afterNextFrame([this] { emit focusRequested(PrescriptionFocusTarget::officeHouseNumber); });
}

// Offers the insurers of the chosen type, or all of them while the type is neither statutory nor
// private. The typed text may stand anywhere in the name, in either case, and an empty field
// offers the whole list.
void PrescriptionDetailViewModel::updateInsuranceSuggestions()
{
    const QString query = field(F::insuranceCompany).text().trimmed().toLower();
    const std::optional<InsuranceType> type = state().insuranceType;
    const QStringList& source = type == InsuranceType::law        ? statutoryInsurerNames()
                                : type == InsuranceType::private_ ? privateInsurerNames()
                                                                  : insurerNames();
    QStringList result;
    for (const QString& name : source) {
        if (query.isEmpty() || name.toLower().contains(query))
            result << name;
    }
    devLog(u"Insurance suggestions: "_s + result.join(u", "_s));
    update([&](PrescriptionDetailState& s) { s.insuranceSuggestions = std::move(result); });
}

// --- Derived values ---

bool PrescriptionDetailViewModel::showGkvSection() const
{
    return isStatutoryPrescription(state().formType, state().insuranceType, gkvEnabled_);
}

// An image waiting to be stored counts as much as a stored one. For a saved row either the URL or
// the path is enough, and text made of spaces counts as none.
bool PrescriptionDetailViewModel::hasPrescriptionImage() const
{
    if (pendingPrescriptionImage_)
        return true;
    if (!state().prescription)
        return false;
    const Prescription& p = state().prescription->prescription;
    return !orEmpty(p.scanImageUrl).trimmed().isEmpty() || !orEmpty(p.scanImagePath).trimmed().isEmpty();
}

// Describes the form as it stands now and not the saved row, so the checks react while the user
// types. The patient's row is passed in last, through withPatientRow.
PrescriptionCompletenessInput PrescriptionDetailViewModel::completenessInput() const
{
    // The value is set even for an empty field, so the checks receive an empty string there and
    // not a missing value.
    const auto text = [this](PrescriptionFormField which) { return std::optional<QString>(field(which).text()); };
    PrescriptionCompletenessInput input;
    input.hasScan = hasPrescriptionImage();
    input.date = state().date;
    input.numberOfAppointments = parsedInteger(field(F::numberOfAppointments).text());
    input.insuranceType = state().insuranceType;
    input.insuranceCompany = text(F::insuranceCompany);
    input.diagnosis = text(F::diagnosis);
    input.firstName = text(F::firstName);
    input.lastName = text(F::lastName);
    input.birthDate = state().birthDate;
    input.patientStreet = text(F::patientStreet);
    input.patientHouseNumber = text(F::patientHouseNumber);
    input.patientZipCode = text(F::patientZipCode);
    input.patientCity = text(F::patientCity);
    input.doctor = text(F::doctor);
    input.officePhone = text(F::officePhone);
    input.officeStreet = text(F::officeStreet);
    input.officeHouseNumber = text(F::officeHouseNumber);
    input.officeZipCode = text(F::officeZipCode);
    input.officeCity = text(F::officeCity);
    input.isGkv = showGkvSection();
    input.hasPrescriptionCategory = gkvPrescriptionCategory_.has_value();
    input.hasCoPaymentStatus = gkvCoPaymentStatus_.has_value();
    input.doctorBsnr = text(F::doctorBsnr);
    input.doctorLanr = text(F::doctorLanr);
    input.icd10Code = text(F::icd10Code);
    input.indicationKey = text(F::indicationKey);
    return input.withPatientRow(state().patient.patient);
}

// Passes the typed personal data together with the patient's row, so the result reflects unsaved
// input as well.
PrescriptionPatientData PrescriptionDetailViewModel::shownPatientData() const
{
    return prescriptionPatientData({.firstName = field(F::firstName).text(),
                                    .lastName = field(F::lastName).text(),
                                    .birthDate = state().birthDate,
                                    .street = field(F::patientStreet).text(),
                                    .houseNumber = field(F::patientHouseNumber).text(),
                                    .zipCode = field(F::patientZipCode).text(),
                                    .city = field(F::patientCity).text()},
                                   state().patient.patient);
}

// Lists each field once, in the order of its first failed check, even when several checks fail for
// the same field.
QList<PrescriptionRequiredField> PrescriptionDetailViewModel::missingRequiredFields() const
{
    QList<PrescriptionRequiredField> missing;
    for (const PrescriptionCompletenessCheck& check : prescriptionCompletenessChecks(completenessInput())) {
        if (!check.satisfied && !missing.contains(check.field))
            missing << check.field;
    }
    return missing;
}

// Works from the saved prescription and not from the form, so a new one has no warnings. Cancelled
// appointments are not among the dates passed on, because state().appointments leaves them out.
// The current time comes from the clock dependency, which must not be null.
std::vector<GkvDeadlineWarning> PrescriptionDetailViewModel::deadlineWarnings() const
{
    if (!state().prescription)
        return {};
    GkvDeadlineInputs inputs;
    for (const AppointmentWithDetails& entry : state().appointments)
        inputs.appointmentDates.push_back(entry.appointment.start);
    inputs.coPaymentExemptUntil = state().patient.patient.coPaymentExemptUntil;
    inputs.gkvEnabled = gkvEnabled_;
    inputs.now = DateTime::now(*dependencies_.clock);
    return deadlineWarningsFor(state().prescription->prescription, inputs);
}

// The patient's other prescriptions, newest first, without deleted and orphaned ones and without
// the one on show. While a new prescription is being created there is none to leave out.
std::vector<PrescriptionWithDetails> PrescriptionDetailViewModel::otherPatientPrescriptions() const
{
    const std::optional<PrescriptionWithDetails>& shown = state().prescription;
    std::vector<PrescriptionWithDetails> others;
    for (const PrescriptionWithDetails& entry : patientPrescriptions_) {
        if (entry.prescription.deleted || entry.prescription.isOrphan())
            continue;
        if (shown && entry.prescription.id == shown->prescription.id)
            continue;
        others.push_back(entry);
    }
    // Stands in for a missing date so that undated prescriptions sort to the end: 01.02.2026,
    // undated, 03.03.2026 becomes 03.03.2026, 01.02.2026, undated.
    const DateTime undated = DateTime::local(1900, 1, 1);
    std::stable_sort(others.begin(), others.end(), [&](const PrescriptionWithDetails& a, const PrescriptionWithDetails& b) {
        // The operands are swapped to sort in descending order while staying a strict comparison,
        // as stable_sort requires. Prescriptions with the same date keep the order of the stream.
        return b.prescription.date.value_or(undated) < a.prescription.date.value_or(undated);
    });
    return others;
}
