/*
 * Holds the editor and the live data of one patient record. The constructor fills the text
 * controllers and the state from its arguments, then subscribes to the streams handed in with the
 * dependencies. Stream callbacks keep what arrives either in the state through update() or in a
 * plain member followed by notifyListeners(). The badge counts and the check for unsaved changes
 * are computed on request from that state and the current field texts. Leaving the screen goes
 * through a guard registered by attachContext, which asks discardGuard and, when the user
 * discards, refills the editor from the held patient.
 */
#include "app/ui/office/screens/patients/detail/patient_detail_view_model.h"

#include <algorithm>
#include <unordered_set>

#include "app/data/entities/insurance_scope.h"
#include "app/data/services/communication/sent_email_status.h"
#include "app/data/services/patients/address_service.h"
#include "app/data/services/patients/pending_proposals.h"
#include "app/data/services/prescriptions/prescription_completeness.h"
#include "app/data/services/prescriptions/prescription_reports.h"
#include "app/data/services/prescriptions/prescription_status.h"
#include "app/data/services/prescriptions/scan/gemini_scan_call.h"
#include "app/data/services/therapists/sole_active_therapist.h"
#include "app/ui/office/screens/shared/patient_documents_view_model.h"
#include "platform/async/detach.h"

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

QString orEmpty(const std::optional<QString>& text) { return text.value_or(QString()); }

// Messages newest first by when they went out, else when they were made.
DateTime sentOrCreated(const SentEmail& mail) { return mail.sentAt.value_or(mail.createdAt); }

} // namespace

// The order of the steps matters: the controllers are made first because field() dereferences
// them, the initial texts go in next, and the text listeners are connected last, so filling the
// form starts no address lookup or name suggestion.
PatientDetailViewModel::PatientDetailViewModel(Dependencies dependencies, Arguments arguments, QObject* parent)
    : StateViewModel<PatientDetailState>(
          [&] {
              // Runs while the base class is being built, before this class's members exist, so it
              // may read the arguments but not d_ or fields_. The editor starts open for a new
              // patient and when the phone number is to be typed in.
              PatientDetailState initial;
              initial.patient = arguments.patient;
              initial.patientEditMode = !arguments.patient || arguments.focusPhone;
              return initial;
          }(),
          dependencies.toasts, parent)
    , d_(std::move(dependencies))
{
    for (auto& controller : fields_)
        controller = std::make_shared<TextController>();

    if (arguments.patient) {
        initializeWithPatient(*arguments.patient);
        if (arguments.focusPhone)
            focusLater(PatientField::phone, 300ms);
    } else {
        // A new record starts without a chosen locality, so whatever selection the address service
        // still holds is dropped.
        if (d_.address)
            d_.address->setSelectedLocalityObject(std::nullopt);
        for (PatientField which : {PatientField::zip, PatientField::city, PatientField::street, PatientField::houseNumber})
            field(which).clear();
        // The target is chosen when the timer fires, not here, so names filled in below already
        // count. With "Anna Berg" as search name both names are present and the email gets the
        // focus; with "Anna" the last name is missing and the first name gets it.
        delays_.push_back(d_.scheduler->singleShot(300ms, [this] {
            const bool nameMissing = field(PatientField::firstName).text().trimmed().isEmpty()
                                     || field(PatientField::lastName).text().trimmed().isEmpty();
            emit focusRequested(nameMissing ? PatientField::firstName : PatientField::email);
        }));
        if (arguments.prefilledScanData && arguments.prefilledScanData->is_object()) {
            Row scanData = *arguments.prefilledScanData;
            // The prescription part is copied out before the erase, which would invalidate the
            // iterator, and is removed so that neither prefill path receives it. Erasing an absent
            // key does nothing.
            const auto scan = scanData.find("_prescription_scan");
            if (scan != scanData.end() && scan->is_object())
                pendingPrescriptionScan_ = *scan;
            scanData.erase("_prescription_scan");
            if (d_.prefillFromIdScanData)
                d_.prefillFromIdScanData(std::move(scanData));
            else
                prefillFromIdScanData(gemini_scan::toVariant(scanData).toMap());
        }
    }
    // Comes after the scan prefill, so a search name replaces a first name taken from the scan. A
    // name of blanks is ignored.
    if (arguments.initialSearchName && !arguments.initialSearchName->trimmed().isEmpty())
        applySearchName(arguments.initialSearchName->trimmed());

    // Empty for a new record and for a patient without an id; both then run without the patient
    // lists and without watching the patient row.
    const std::optional<qint64> patientId = arguments.patient ? arguments.patient->patient.id : std::nullopt;
    if (patientId)
        listenForPatientLists(*patientId);
    // Subscribed before the patient row, because onPatientRows looks up a changed therapist in the
    // list that this subscription puts into the state.
    listenForTherapists();
    if (patientId)
        listenForPatientRow();
    listenForRole();
    listenForAddress();
    listenForPractice();
    listenForTextFields();
}

PatientDetailViewModel::~PatientDetailViewModel()
{
    if (guard_)
        clearActiveDiscardGuard(guard_);
    // The controllers are shared through fieldController() and may outlive this object. Qt would
    // drop the connections itself only in the QObject destructor, when the members used by the
    // lambdas are already gone.
    for (const QMetaObject::Connection& connection : fieldConnections_)
        QObject::disconnect(connection);
}

DateTime PatientDetailViewModel::now() const { return DateTime::now(*d_.clock); }

// Splits at the last blank, so "Anna Maria Berg" becomes first name "Anna Maria" and last name
// "Berg". A single word goes into the first name and leaves the last name as it was. The caller
// passes trimmed text; a trailing blank would give an empty last name.
void PatientDetailViewModel::applySearchName(const QString& name)
{
    const qsizetype blank = name.lastIndexOf(u' ');
    if (blank < 0) {
        field(PatientField::firstName).setText(name);
        return;
    }
    field(PatientField::firstName).setText(name.left(blank).trimmed());
    field(PatientField::lastName).setText(name.mid(blank + 1).trimmed());
}

void fillPatientFieldTexts(const Patient& p, const std::function<TextController&(PatientField)>& field)
{
    field(PatientField::firstName).setText(p.firstName);
    field(PatientField::lastName).setText(p.lastName);
    field(PatientField::phone).setText(orEmpty(p.phoneNumber));
    field(PatientField::email).setText(orEmpty(p.email));
    field(PatientField::zip).setText(orEmpty(p.zip));
    field(PatientField::city).setText(orEmpty(p.city));
    field(PatientField::street).setText(orEmpty(p.street));
    field(PatientField::houseNumber).setText(orEmpty(p.houseNumber));
    field(PatientField::doctor).setText(orEmpty(p.doctor));
    field(PatientField::availability).setText(orEmpty(p.availability));
    field(PatientField::insuranceCompany).setText(orEmpty(p.insuranceCompany));
    field(PatientField::insuranceNumber).setText(orEmpty(p.insuranceNumber));
    field(PatientField::insuredPerson).setText(orEmpty(p.insuredPerson));
    field(PatientField::notes).setText(orEmpty(p.notes));
}

// Resets the editor to a stored row: texts, chosen values, pending preferences and the base row
// for the next save. It does not set the state's patient, so a caller with a newer row has to put
// that into the state itself.
void PatientDetailViewModel::initializeWithPatient(const PatientWithDetails& details)
{
    // hasUnsavedChanges reports a change as long as an entry is left here, so a refilled editor
    // must start with none.
    pendingPreferences_.clear();
    const Patient& p = details.patient;
    fillPatientFieldTexts(p, [this](PatientField which) -> TextController& { return field(which); });
    loadedFirstName_ = p.firstName;
    editBase_ = p;
    update([&](PatientDetailState& s) {
        s.title = titleTypeFromName(p.title);
        s.gender = genderTypeFromValue(p.gender);
        s.birthDate = p.birthDate;
        s.selectedTherapist = details.therapist;
        s.insuranceType = insuranceTypeFromDbValue(p.insuranceType);
        s.beihilfe = p.beihilfe;
        s.coPaymentExempt = p.coPaymentExempt;
        s.coPaymentExemptUntil = p.coPaymentExemptUntil;
    });
}

void PatientDetailViewModel::focusLater(PatientField which, Scheduler::Duration delay)
{
    // dispose() empties delays_ once; a timer added after that would be held until destruction and
    // could still fire.
    if (isDisposed())
        return;
    delays_.push_back(d_.scheduler->singleShot(delay, [this, which] { emit focusRequested(which); }));
}

// --- Subscriptions ---

void PatientDetailViewModel::listenForPatientLists(qint64 patientId)
{
    // A new patient gets its id only with the first save, so this can be reached later than the
    // constructor. The flag keeps a repeated call from subscribing to each list twice.
    if (patientListsStarted_)
        return;
    patientListsStarted_ = true;
    listenForImages(patientId);
    listenTo(
        d_.prescriptions,
        [this, patientId](const std::vector<PrescriptionWithDetails>& all) {
            // The stream carries the whole practice, so the patient's rows are picked here.
            // Prescriptions marked deleted stay in the list; incompletePrescriptionCount skips
            // them on its own.
            std::vector<PrescriptionWithDetails> own;
            for (const PrescriptionWithDetails& entry : all) {
                if (entry.prescription.patientId == patientId)
                    own.push_back(entry);
            }
            update([&](PatientDetailState& s) { s.prescriptions = std::move(own); });
            recalculateAppointmentsWithoutPrescription();
        },
        [this](std::exception_ptr) { toastService().logError(context(), u"Fehler beim Laden der Rezepte."_s); });
    // The per-patient sources are std::functions that may be left empty, and calling an empty one
    // throws, hence the check here and before the similar sources below.
    if (d_.appointments) {
        listenTo(
            d_.appointments(patientId),
            [this](const std::vector<AppointmentWithDetails>& appointments) {
                // The list without prescription is set back to all appointments first, because the
                // recalculation that follows only removes entries from the list it finds.
                update([&](PatientDetailState& s) {
                    s.allAppointments = appointments;
                    s.appointmentsWithoutPrescription = s.allAppointments;
                });
                recalculateAppointmentsWithoutPrescription();
            },
            [this](std::exception_ptr) { toastService().logError(context(), u"Fehler beim Laden der Termine."_s); });
    }
    listenTo(
        d_.invoices,
        [this, patientId](const std::vector<Invoice>& all) {
            std::vector<Invoice> own;
            for (const Invoice& invoice : all) {
                if (invoice.patientId == patientId)
                    own.push_back(invoice);
            }
            update([&](PatientDetailState& s) { s.invoices = std::move(own); });
        },
        [this](std::exception_ptr) { toastService().logError(context(), u"Fehler beim Laden der Rechnungen."_s); });
    listenTo(
        d_.sentEmails,
        [this, patientId](const std::vector<SentEmail>& all) {
            std::vector<SentEmail> own;
            for (const SentEmail& mail : all) {
                // Letters are listed whatever their status, other messages once they are no longer
                // pending: a pending letter shows, a pending email does not.
                if (!mail.deleted && mail.patientId == patientId
                    && (mail.provider == u"letter"_s || mail.status != u"pending"_s))
                    own.push_back(mail);
            }
            // The swapped arguments put the newest message first, and the stable sort keeps
            // messages of the same time in the order they arrived.
            std::stable_sort(own.begin(), own.end(), [](const SentEmail& a, const SentEmail& b) {
                return sentOrCreated(b) < sentOrCreated(a);
            });
            update([&](PatientDetailState& s) { s.sentEmails = std::move(own); });
        },
        [this](std::exception_ptr) { toastService().logError(context(), u"Fehler beim Laden der Nachrichten."_s); });
    if (d_.painAreas) {
        listenTo(
            d_.painAreas(patientId),
            [this](const std::vector<PainArea>& areas) { update([&](PatientDetailState& s) { s.painAreas = areas; }); },
            [this](std::exception_ptr) { toastService().logError(context(), u"Fehler beim Laden der Beschwerden."_s); });
    }
    if (d_.complaints) {
        listenTo(
            d_.complaints(patientId),
            [this](const std::vector<Complaint>& complaints) {
                update([&](PatientDetailState& s) { s.complaints = complaints; });
            },
            [](std::exception_ptr) {});
    }
    listenTo(
        d_.referrals,
        [this, patientId](const std::vector<PatientReferral>& all) {
            std::vector<PatientReferral> own;
            for (const PatientReferral& referral : all) {
                if (!referral.deleted && referral.patientId == patientId)
                    own.push_back(referral);
            }
            // Newest first; one without a date counts as made in the year 0.
            const DateTime yearZero = DateTime::utc(0, 1, 1);
            std::stable_sort(own.begin(), own.end(), [&](const PatientReferral& a, const PatientReferral& b) {
                return b.createdAt.value_or(yearZero) < a.createdAt.value_or(yearZero);
            });
            update([&](PatientDetailState& s) { s.referrals = std::move(own); });
        },
        [](std::exception_ptr) {});
    if (d_.signatures) {
        listenTo(
            d_.signatures(patientId),
            [this](const std::vector<PatientSignature>& rows) {
                update([&](PatientDetailState& s) { s.signatures = rows; });
            },
            [](std::exception_ptr) {});
    }
    if (d_.pendingProposals) {
        listenTo(
            d_.pendingProposals(patientId),
            [this](const std::vector<PatientSignature>& rows) {
                update([&](PatientDetailState& s) { s.pendingProposals = rows; });
                // Runs on its own after the state has the new rows; nobody waits for its result.
                // The coroutine takes the vector by value, so it keeps its own copy when this
                // callback's reference ends.
                detach(autoApplyAvailabilityFromProposals(rows));
            },
            [](std::exception_ptr) {});
    }
    if (d_.pendingComplaintProposals) {
        listenTo(
            d_.pendingComplaintProposals(patientId),
            [this](const std::vector<PatientSignature>& rows) {
                update([&](PatientDetailState& s) { s.pendingComplaintProposals = rows; });
            },
            [](std::exception_ptr) {});
    }
    listenTo(
        d_.officeDocuments,
        [this](const std::vector<OfficeDocument>& rows) {
            update([&](PatientDetailState& s) { s.officeDocuments = rows; });
        },
        [](std::exception_ptr) {});
    listenTo(
        d_.anamnesisForms,
        [this](const std::vector<AnamnesisForm>& rows) { update([&](PatientDetailState& s) { s.anamnesisForms = rows; }); },
        [](std::exception_ptr) {});
}

void PatientDetailViewModel::listenForTherapists()
{
    listenTo(
        d_.therapists, [this](const std::vector<Therapist>& therapists) { onTherapists(therapists); },
        [this](std::exception_ptr) { toastService().logError(context(), u"Fehler beim Laden der Therapeuten."_s); });
}

// Keeps the therapist choice of a new record in step with the list. A record with a patient
// returns early and keeps its therapist even when the list no longer holds that person.
void PatientDetailViewModel::onTherapists(const std::vector<Therapist>& therapists)
{
    update([&](PatientDetailState& s) { s.therapists = therapists; });
    if (state().patient)
        return;
    // Refers into the state, so it must not be read after the update below changes that state.
    const RecordRow<Therapist>& selected = state().selectedTherapist;
    if (selected) {
        const bool present = std::any_of(therapists.begin(), therapists.end(),
                                         [&](const Therapist& therapist) { return therapist.id == selected->id; });
        if (!present)
            update([](PatientDetailState& s) { s.selectedTherapist = std::nullopt; });
        return;
    }
    // With nobody chosen yet, a practice with exactly one active therapist gets that one
    // preselected.
    if (std::optional<Therapist> sole = soleActiveTherapist(therapists))
        update([&](PatientDetailState& s) { s.selectedTherapist = std::move(sole); });
}

void PatientDetailViewModel::listenForPatientRow()
{
    listenTo(d_.patientRows, [this](const std::vector<Patient>& rows) { onPatientRows(rows); }, [](std::exception_ptr) {});
}

// Brings the held patient in line with the live list. Once the record is marked deleted, later
// deliveries are ignored, so a row that turns up again does not revive it.
void PatientDetailViewModel::onPatientRows(const std::vector<Patient>& rows)
{
    if (!state().patient || patientDeleted_)
        return;
    // A copy, because the update further down replaces the patient in the state while these values
    // are still needed.
    const PatientWithDetails held = *state().patient;
    const auto found = std::find_if(rows.begin(), rows.end(), [&](const Patient& row) { return row.id == held.patient.id; });
    if (found == rows.end()) {
        // A missing row means deletion only after the row was seen once. A patient that the list
        // has not delivered yet therefore stays open instead of being closed as deleted.
        if (patientRowSeen_)
            markPatientDeleted();
        return;
    }
    patientRowSeen_ = true;
    // The list delivers again when other patients change too. Comparing the serialized rows stops
    // here when this patient is the same, which avoids refilling the editor for nothing.
    if (found->toJson(false) == held.patient.toJson(false))
        return;
    std::optional<Therapist> therapist = held.therapist;
    // The held therapist is kept unless the id changed. When it goes from 4 to 7, therapist 7 is
    // taken from the loaded list, and if the list lacks 7 the therapist stays empty although the
    // row names one. The check for a set id keeps an empty id from matching a therapist without
    // one.
    if (found->therapistId != held.patient.therapistId) {
        therapist.reset();
        for (const Therapist& candidate : state().therapists) {
            if (found->therapistId && candidate.id == found->therapistId)
                therapist = candidate;
        }
    }
    PatientWithDetails next{*found, std::move(therapist), held.nextAppointment};
    update([&](PatientDetailState& s) { s.patient = next; });
    // While the editor is open only the held patient moves on; the texts and the base row stay, so
    // a change from another device does not overwrite what the user is typing.
    if (!state().patientEditMode)
        initializeWithPatient(next);
}

void PatientDetailViewModel::markPatientDeleted()
{
    // Set before the update, so that whoever is notified by it already reads patientDeleted() as
    // true. The patient itself stays in the state.
    patientDeleted_ = true;
    update([](PatientDetailState& s) {
        s.patientEditMode = false;
        s.highlightMissingFields = false;
        s.editWarning = false;
    });
}

void PatientDetailViewModel::listenForRole()
{
    listenTo(
        d_.permissions,
        [this](const OfficePermissions& permissions) {
            const bool may = permissions.can(OfficePermission::deleteRecords);
            // Listeners are told only when the value flips. Until the first delivery the defaults
            // apply: deleting is allowed and the role is not therapist.
            if (may == canDeleteRecords_)
                return;
            canDeleteRecords_ = may;
            notifyListeners();
        },
        [](std::exception_ptr) {});
    listenTo(
        d_.appLock,
        [this](const AppLockState& lock) {
            const bool therapist = lock.effectiveRole() == UserRole::therapist;
            if (therapist == isTherapist_)
                return;
            isTherapist_ = therapist;
            notifyListeners();
        },
        [](std::exception_ptr) {});
}

void PatientDetailViewModel::listenForAddress()
{
    if (!d_.address)
        return;
    // Answers to the postal codes that listenForTextFields sends into the query. The first
    // locality is selected at once without asking; an empty result clears the suggestions.
    listenTo(
        d_.address->localityResults(),
        [this](const std::vector<Locality>& localities) {
            if (!localities.empty())
                selectLocality(localities.front());
            else
                update([](PatientDetailState& s) { s.localitySuggestions = {}; });
        },
        [](std::exception_ptr) {});
    listenTo(
        d_.address->streetResults(),
        [this](const std::vector<Street>& streets) {
            // Keeps the first street of each name in the order delivered: "Hauptstraße", "Ring",
            // "Hauptstraße" gives two suggestions.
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
}

void PatientDetailViewModel::listenForPractice()
{
    listenTo(
        d_.office,
        [this](const std::optional<Office>& office) {
            office_ = office;
            // Without an office, or with the switch unset, statutory billing counts as enabled.
            // Private insurance is ruled out only when an office is present and its scope resolves
            // to statutory only.
            gkvEnabled_ = office ? office->gkvEnabled.value_or(true) : true;
            allowsPrivateInsurance_ =
                !office || insuranceScopeFromValue(office->insuranceScope, office->gkvEnabled) != InsuranceScope::statutoryOnly;
            notifyListeners();
        },
        [](std::exception_ptr) {});
}

// Feeds typed text onward: zip and street into the address queries, whose results return through
// listenForAddress, first name and insurer into their suggestion updates. The connections are
// stored so that dispose() and the destructor can cut them.
void PatientDetailViewModel::listenForTextFields()
{
    fieldConnections_.push_back(QObject::connect(&field(PatientField::firstName), &TextController::textChanged, this,
                                                 [this] { updateFirstNameSuggestion(); }));
    fieldConnections_.push_back(QObject::connect(&field(PatientField::zip), &TextController::textChanged, this,
                                                 [this](const QString& text) {
                                                     if (d_.address)
                                                         d_.address->postalCodeQuery().add(text);
                                                 }));
    fieldConnections_.push_back(QObject::connect(&field(PatientField::street), &TextController::textChanged, this,
                                                 [this](const QString& text) {
                                                     if (d_.address)
                                                         d_.address->streetQuery().add(text);
                                                 }));
    fieldConnections_.push_back(QObject::connect(&field(PatientField::insuranceCompany), &TextController::textChanged,
                                                 this, [this] { updateInsuranceSuggestions(); }));
}

// Removes from the list the appointments that a prescription already holds: with 11, 12 and 13
// listed and 12 on a prescription, 11 and 13 remain. An appointment without an id cannot be
// matched and stays.
void PatientDetailViewModel::recalculateAppointmentsWithoutPrescription()
{
    std::unordered_set<qint64> withPrescription;
    for (const PrescriptionWithDetails& prescription : state().prescriptions) {
        for (const Appointment& appointment : prescription.appointments) {
            if (appointment.id)
                withPrescription.insert(*appointment.id);
        }
    }
    std::vector<AppointmentWithDetails> without;
    // Reserved: growing a list of 50 000 rows copies the rows again on every reallocation.
    without.reserve(state().appointmentsWithoutPrescription.size());
    for (const AppointmentWithDetails& entry : state().appointmentsWithoutPrescription) {
        if (!entry.appointment.id || !withPrescription.contains(*entry.appointment.id))
            without.push_back(entry);
    }
    // The loop can only leave entries out, so an equal size means that nothing changed and the
    // state need not be written again.
    if (without.size() == state().appointmentsWithoutPrescription.size()) {
        notifyListeners();
        return;
    }
    update([&](PatientDetailState& s) { s.appointmentsWithoutPrescription = std::move(without); });
}

// --- Derived values ---

bool PatientDetailViewModel::canMergePatients() const
{
    return !isTherapist_ && state().patient.has_value();
}

bool PatientDetailViewModel::isSingleTherapistPractice() const
{
    return soleActiveTherapist(state().therapists).has_value();
}

int PatientDetailViewModel::failedEmailsCount() const
{
    const auto& mails = state().sentEmails;
    return int(std::count_if(mails.begin(), mails.end(), [](const SentEmail& mail) { return isFailedEmailNeedingAction(mail); }));
}

int PatientDetailViewModel::missingReportCount() const
{
    // Counted in place: the rule of appointmentsWithoutReport without copying and sorting every row.
    const Clock& clock = *d_.clock;
    const auto& all = state().allAppointments;
    return int(std::count_if(all.begin(), all.end(), [&](const AppointmentWithDetails& entry) {
        return appointmentNeedsReport(entry.appointment, clock);
    }));
}

int PatientDetailViewModel::incompletePrescriptionCount() const
{
    const std::vector<PrescriptionWithDetails>& prescriptions = state().prescriptions;
    const std::vector<Invoice>& invoices = state().invoices;
    // Taken once, so that every prescription in the loop is judged at the same moment.
    const DateTime at = now();
    int count = 0;
    for (const PrescriptionWithDetails& entry : prescriptions) {
        if (entry.prescription.deleted)
            continue;
        // The status is resolved against the full prescription and invoice lists, not just this
        // entry. The patient pointer is null for a new record.
        if (showsIncompletePill(entry.prescription, gkvEnabled_, resolvePrescriptionStatus(prescriptions, invoices, entry, at),
                                state().patient ? &state().patient->patient : nullptr))
            ++count;
    }
    return count;
}

int PatientDetailViewModel::consentPendingCount() const
{
    const QList<OfficeDocument> documents(state().officeDocuments.begin(), state().officeDocuments.end());
    return PatientDocumentsViewModel::pendingConsentCount(office_, documents, state().signatures);
}

std::vector<PatientSignature> PatientDetailViewModel::actionableMasterDataProposals() const
{
    std::vector<PatientSignature> actionable;
    // Proposals are compared with the stored patient, so without one there is nothing to review.
    if (!state().patient)
        return actionable;
    for (const PatientSignature& proposal : state().pendingProposals) {
        if (hasReviewableMasterDataChanges(proposal, state().patient->patient))
            actionable.push_back(proposal);
    }
    return actionable;
}

std::vector<PatientSignature> PatientDetailViewModel::actionableComplaintProposals() const
{
    std::vector<PatientSignature> actionable;
    for (const PatientSignature& proposal : state().pendingComplaintProposals) {
        if (hasActionableComplaints(proposal))
            actionable.push_back(proposal);
    }
    return actionable;
}

int PatientDetailViewModel::actionableProposalCount() const
{
    return int(actionableMasterDataProposals().size() + actionableComplaintProposals().size());
}

// Counts gaps by group from the texts in the form, saved or not. Email or phone is enough for one
// point; street with house number and zip with city count as one point each. An empty form without
// an insurance type gives 8, an empty form of a self-payer 5.
int PatientDetailViewModel::patientMissingFieldCount() const
{
    const auto has = [this](PatientField which) { return !field(which).text().trimmed().isEmpty(); };
    int missing = 0;
    missing += !has(PatientField::firstName);
    missing += !has(PatientField::lastName);
    missing += !(has(PatientField::email) || has(PatientField::phone));
    missing += !(has(PatientField::street) && has(PatientField::houseNumber));
    missing += !(has(PatientField::zip) && has(PatientField::city));
    const std::optional<InsuranceType> type = state().insuranceType;
    missing += !type.has_value();
    // An unset type differs from all three values, so the insurer and the number are asked for
    // until a type without them is chosen.
    const bool statutoryFields = type != InsuranceType::private_ && type != InsuranceType::selfPayer
                                 && type != InsuranceType::professionalAssociation;
    if (statutoryFields) {
        missing += !has(PatientField::insuranceCompany);
        missing += !has(PatientField::insuranceNumber);
    }
    return missing;
}

int PatientDetailViewModel::stammdatenBadgeCount() const
{
    return patientMissingFieldCount() + actionableProposalCount() + consentPendingCount();
}

// Compares the editor with the patient now held in the state, which may be newer than the row the
// fields were filled from. A new record reports no changes, so discardGuard lets the user leave it
// without a question.
bool PatientDetailViewModel::hasUnsavedChanges() const
{
    if (!state().patient)
        return false;
    const Patient& p = state().patient->patient;
    // The typed text is trimmed and an absent column counts as empty, so a field of blanks equals
    // a column that was never set.
    const auto differs = [this](PatientField which, const std::optional<QString>& column) {
        return field(which).text().trimmed() != column.value_or(QString());
    };
    const PatientDetailState& s = state();
    if (differs(PatientField::firstName, p.firstName) || differs(PatientField::lastName, p.lastName))
        return true;
    for (const auto& [which, column] : {std::pair{PatientField::email, p.email}, std::pair{PatientField::phone, p.phoneNumber},
                                        std::pair{PatientField::street, p.street},
                                        std::pair{PatientField::houseNumber, p.houseNumber}, std::pair{PatientField::zip, p.zip},
                                        std::pair{PatientField::city, p.city}, std::pair{PatientField::doctor, p.doctor},
                                        std::pair{PatientField::notes, p.notes}}) {
        if (differs(which, column))
            return true;
    }
    // The stored value passes through the same conversion as in initializeWithPatient; compared
    // raw, a value the conversion maps differently would look like an edit.
    if (s.insuranceType != insuranceTypeFromDbValue(p.insuranceType))
        return true;
    if (differs(PatientField::insuranceCompany, p.insuranceCompany) || differs(PatientField::insuranceNumber, p.insuranceNumber))
        return true;
    if (s.beihilfe != p.beihilfe || s.coPaymentExempt != p.coPaymentExempt || s.coPaymentExemptUntil != p.coPaymentExemptUntil)
        return true;
    if (differs(PatientField::insuredPerson, p.insuredPerson) || differs(PatientField::availability, p.availability))
        return true;
    if (s.birthDate != p.birthDate)
        return true;
    const std::optional<qint64> therapistId = s.selectedTherapist ? s.selectedTherapist->id : std::nullopt;
    if (therapistId != p.therapistId)
        return true;
    if (s.title != titleTypeFromName(p.title) || s.gender != genderTypeFromValue(p.gender))
        return true;
    // A pending preference counts as a change even when its value equals the stored one.
    if (!pendingPreferences_.empty())
        return true;
    return anamnese_.hasChanges();
}

// --- Life cycle ---

void PatientDetailViewModel::attachContext(QWidget* context)
{
    setDialogParent(context);
    // Built once and registered again on later calls, so destructor and dispose() hand back the
    // same guard that was set. The life token covers a guard called after this object is gone,
    // which then allows leaving.
    if (!guard_) {
        const LifeGuard::Token alive = lifeToken();
        guard_ = std::make_shared<const DiscardGuard>([this, alive]() -> QCoro::Task<bool> {
            // The outer lambda is no coroutine itself but returns a task. The inner one captures
            // nothing, so its task does not depend on a closure that is destroyed right after the
            // call.
            if (!alive)
                return []() -> QCoro::Task<bool> { co_return true; }();
            return discardGuard();
        });
    }
    setActiveDiscardGuard(guard_);
}

void PatientDetailViewModel::setActiveTab(int index)
{
    activeTab_ = index;
    notifyListeners();
}

void PatientDetailViewModel::jumpToTab(int index)
{
    // Unlike setActiveTab, a jump also sets the start index and raises the counter, so a second
    // jump to the same tab can still be told from the first.
    activeTab_ = index;
    tabStartIndex_ = index;
    ++tabJumpCounter_;
    notifyListeners();
}

QCoro::Task<bool> PatientDetailViewModel::discardGuard()
{
    // Leaving is allowed without a question when the editor is closed, nothing differs, or there
    // is no dialog parent or prompt to ask with.
    if (!state().patientEditMode || !hasUnsavedChanges() || !hasDialogParent() || !d_.prompts)
        co_return true;
    // The dialog may outlast this object. The token keeps the discard callback from touching it
    // then, the local pointer keeps the prompts alive, and no member is used after the await.
    const LifeGuard::Token alive = lifeToken();
    const std::shared_ptr<PatientDetailPrompts> prompts = d_.prompts;
    // Named before the await: g++ 12 destroys temporaries of a co_await expression twice.
    std::function<void()> onDiscard = [this, alive] {
        if (alive)
            confirmDiscardUnsavedChanges();
    };
    QCoro::Task<bool> asking = prompts->confirmDiscard(context(), std::move(onDiscard));
    const bool discard = co_await std::move(asking);
    co_return discard;
}

void PatientDetailViewModel::confirmDiscardUnsavedChanges()
{
    // Refills from the patient now in the state, so changes that arrived from other devices during
    // editing become visible here.
    if (state().patient)
        initializeWithPatient(*state().patient);
    update([](PatientDetailState& s) {
        s.patientEditMode = false;
        s.highlightMissingFields = false;
        s.editWarning = false;
    });
    toastService().logInfo(context(), u"Änderungen verworfen."_s);
}

void PatientDetailViewModel::clearDiscardWarning()
{
    update([](PatientDetailState& s) { s.editWarning = false; });
}

// Hands out a request once: the first call returns true and clears the flag, further calls return
// false until it is set again.
bool PatientDetailViewModel::consumeTherapistPickerRequest()
{
    if (!state().therapistPickerRequested)
        return false;
    update([](PatientDetailState& s) { s.therapistPickerRequested = false; });
    return true;
}

void PatientDetailViewModel::dispose()
{
    if (guard_)
        clearActiveDiscardGuard(guard_);
    delays_.clear();
    for (const QMetaObject::Connection& connection : fieldConnections_)
        QObject::disconnect(connection);
    // Emptied so that the destructor, which walks the same list, finds nothing left to disconnect.
    // The base class is disposed last, after this class has let go of its guard, timers and
    // connections.
    fieldConnections_.clear();
    ViewModelBase::dispose();
}
