/*
 * Backs an invoice editor: it gathers the data for one of four starting points, turns it into
 * editable lines and takes the result through saving, numbering, PDF storage and mailing. Data
 * flows from the dependency callbacks into a single state object, and the label getters derive
 * their text from that state on demand. Saving feeds the stored invoice back into the state, and
 * sending starts with a save. The work runs in coroutines that can outlive the view model, so they
 * check a life token before touching members again. The saving flag keeps a second save from
 * starting while one runs.
 */
#include "app/ui/office/screens/invoice/invoice_editor/invoice_editor_view_model.h"

#include <algorithm>

#include <QScopeGuard>

#include "app/data/billing/euro_input_utils.h"
#include "app/data/billing/iban_utils.h"
#include "app/data/billing/invoice_format_utils.h"
#include "app/data/billing/invoice_metadata.h"
#include "app/data/billing/invoice_payment_qr_utils.h"
#include "app/data/billing/invoice_payment_term_utils.h"
#include "app/data/billing/no_show_fee_utils.h"
#include "app/data/billing/price_list.h"
#include "app/data/documents/invoice_pdf/invoice_pdf_renderer.h"
#include "app/data/services/mail/mail_failure.h"
#include "app/ui/office/navigation/routes.h"
#include "app/ui/office/screens/invoice/invoice_editor/invoice_editor_rules.h"
#include "platform/async/detach.h"
#include "platform/errors/error_hook.h"
#include "platform/log/dev_log.h"
#include "platform/reactive/first.h"

using namespace Qt::StringLiterals;
using namespace invoice_editor;

namespace {

// What the preview shows in place of practice invoice data that is not set: never an invented value.
const QString kMissingInvoiceValue = u"fehlt"_s;

// Null, empty and whitespace-only text all count as not set and give the fallback; other text
// comes back trimmed.
QString trimmedOr(const std::optional<QString>& text, const QString& fallback)
{
    const QString value = text ? text->trimmed() : QString();
    return value.isEmpty() ? fallback : value;
}

// Skips a blank part together with its separator, so a street without a house number gives just
// the street, with no trailing space. The result is empty only when both parts are blank, which
// callers use as the signal to try the next source.
QString joinedNonEmpty(const std::optional<QString>& a, const std::optional<QString>& b)
{
    QStringList parts;
    for (const auto* part : {&a, &b}) {
        const QString value = *part ? (*part)->trimmed() : QString();
        if (!value.isEmpty())
            parts << value;
    }
    return parts.join(u' ');
}

bool isBlank(const std::optional<QString>& text)
{
    return !text || text->trimmed().isEmpty();
}

// Converts to local time before taking the day. At UTC+1, 23:30 UTC on 1 March therefore reads
// 02.03., the day that the clock on the wall shows.
QString dayLabel(const DateTime& date)
{
    return date.toLocal().toQDate().toString(u"dd.MM.yyyy"_s);
}

} // namespace

// Base classes are initialised before members, so dependencies.toasts is read before the whole
// struct is moved into dependencies_. Code added to this constructor has to use dependencies_,
// since the parameter is moved-from by then.
InvoiceEditorViewModel::InvoiceEditorViewModel(Dependencies dependencies, QObject* parent)
    : StateViewModel<InvoiceEditorState>(InvoiceEditorState{}, dependencies.toasts, parent),
      dependencies_(std::move(dependencies))
{
    // QCoro tasks start eagerly: load() runs up to its first real suspension inside this
    // constructor and carries on later from the event loop. Members it uses must therefore be
    // initialised before the body begins.
    detach(load());
    listenTo(dependencies_.singleTherapistPractice, [this](const bool& single) {
        if (single == singleTherapistPractice_)
            return;
        // The value lives in a member and not in the state object, so listeners have to be told by
        // hand. The comparison above avoids a needless notification when the same value arrives
        // again.
        singleTherapistPractice_ = single;
        notifyListeners();
    });
}

InvoiceEditorViewModel::~InvoiceEditorViewModel() = default;

// Navigation is handed over after construction, so both callbacks can still be empty when they are
// wanted. The code that calls them tests them first and otherwise does nothing.
void InvoiceEditorViewModel::setNavigation(Navigate navigate, std::function<void()> close)
{
    navigate_ = std::move(navigate);
    close_ = std::move(close);
}

// A no-show appointment id outranks the other ids: isManualMode() excludes this mode, and load()
// asks for it first.
bool InvoiceEditorViewModel::isNoShowMode() const
{
    return dependencies_.noShowAppointmentId.has_value();
}

// Manual mode needs a patient id and the absence of both other ids. With a prescription id and a
// manual patient id set together, this is false and the prescription is loaded.
bool InvoiceEditorViewModel::isManualMode() const
{
    return !isNoShowMode() && !dependencies_.prescriptionId && dependencies_.manualPatientId;
}

// --- loading ---

QCoro::Task<void> InvoiceEditorViewModel::load()
{
    // The token is taken before the first suspension and tells afterwards whether the view model
    // still exists. After a co_await, `this` may be gone, so the check has to come before any
    // member access, including the one inside update() or a toast.
    const LifeGuard::Token alive = lifeToken();
    update([](InvoiceEditorState& s) { s.isLoading = true; });
    try {
        std::vector<HeilpraktikerServiceBlock> blocks = co_await dependencies_.serviceBlocks();
        if (!alive)
            co_return;
        // Stored before the mode is loaded, so the service blocks are available even when loading
        // the invoice data then fails.
        update([&](InvoiceEditorState& s) {
            s.serviceBlocks = std::move(blocks);
            ++s.revision;
        });
        // The order decides which mode wins: no-show, manual, then appointments when there is no
        // prescription id, and the prescription last. loadPrescriptionMode() dereferences the
        // prescription id without a test and relies on this chain.
        if (isNoShowMode())
            co_await loadNoShowMode();
        else if (isManualMode())
            co_await loadManualMode();
        else if (!dependencies_.prescriptionId)
            co_await loadAppointmentsMode();
        else
            co_await loadPrescriptionMode();
    } catch (...) {
        if (!alive)
            co_return;
        devLog(u"❌ InvoiceEditorViewModel load failed: "_s + describeError(std::current_exception()));
        toastService().logError(dialogParent(), u"Rechnungserstellung konnte nicht geladen werden."_s);
    }
    // The mode loaders clear the flag in the same update that delivers their data. This one covers
    // the ways out before that point, such as an exception or an early return for a deleted
    // prescription, which would otherwise leave the editor loading forever.
    if (alive)
        update([](InvoiceEditorState& s) { s.isLoading = false; });
}

// Drops deleted treatments and sorts a copy by name. The comparison is case-sensitive and by code
// unit, so "Massage" comes before "krankengymnastik"; equal names keep their incoming order.
std::vector<Treatment> InvoiceEditorViewModel::sortedTreatments(const std::vector<Treatment>& treatments) const
{
    std::vector<Treatment> result;
    std::copy_if(treatments.begin(), treatments.end(), std::back_inserter(result),
                 [](const Treatment& t) { return !t.deleted; });
    std::stable_sort(result.begin(), result.end(),
                     [](const Treatment& a, const Treatment& b) { return QString::compare(a.name, b.name) < 0; });
    return result;
}

// Fetches everything into locals first and publishes it in one update, so the editor does not show
// a half-loaded invoice. If the prescription is missing or deleted, it reports the error and
// leaves the state without a prescription.
QCoro::Task<void> InvoiceEditorViewModel::loadPrescriptionMode()
{
    const LifeGuard::Token alive = lifeToken();
    const qint64 prescriptionId = *dependencies_.prescriptionId;
    std::optional<PrescriptionWithDetails> prescription = co_await dependencies_.prescriptionWithDetails(prescriptionId);
    if (!alive)
        co_return;
    if (!prescription || prescription->prescription.deleted) {
        toastService().logError(dialogParent(), u"Rezept konnte nicht geladen werden."_s);
        co_return;
    }
    std::vector<AppointmentWithDetails> appointments = co_await dependencies_.appointmentsForPrescription(prescriptionId);
    if (!alive)
        co_return;
    std::vector<Invoice> invoices = co_await dependencies_.invoices();
    if (!alive)
        co_return;
    std::vector<Treatment> treatments = co_await dependencies_.treatments();
    if (!alive)
        co_return;
    std::optional<Office> office = co_await dependencies_.office();
    if (!alive)
        co_return;
    std::optional<Patient> patient;
    if (prescription->prescription.patientId) {
        patient = co_await dependencies_.patient(*prescription->prescription.patientId);
        if (!alive)
            co_return;
    }
    // Lines are drafted from the billable appointments only, and an invoice already stored for
    // this prescription is reopened instead of a second one being started.
    std::vector<AppointmentWithDetails> billable = billableAppointments(appointments);
    std::optional<Invoice> existing = findExistingInvoice(invoices, prescriptionId);
    std::vector<InvoiceLineDraft> items = co_await loadDraftItems(billable, existing, office, prescription);
    if (!alive)
        co_return;
    // The insurer is optional for the editor. If its id is not in the list, or the request throws,
    // the inner catch lets loading go on without it and recipient() then passes a null insurer to
    // the address logic.
    std::optional<AccidentInsurer> insurer;
    if (const auto insurerId = prescription->prescription.accidentInsurerId) {
        try {
            const std::vector<AccidentInsurer> insurers = co_await dependencies_.accidentInsurers();
            if (!alive)
                co_return;
            const auto found = std::find_if(insurers.begin(), insurers.end(),
                                            [&](const AccidentInsurer& i) { return i.id == insurerId; });
            if (found != insurers.end())
                insurer = *found;
        } catch (...) {
            if (!alive)
                co_return;
        }
    }
    update([&](InvoiceEditorState& s) {
        s.isLoading = false;
        s.prescription = std::move(prescription);
        s.patient = std::move(patient);
        // Has to stay above the next line: `existing` is moved into the state there, and its
        // service dates could no longer be read from it.
        s.serviceDates = existing ? existing->serviceDateList() : std::nullopt;
        s.invoice = std::move(existing);
        s.office = std::move(office);
        s.billableAppointments = std::move(billable);
        s.items = std::move(items);
        s.treatments = sortedTreatments(treatments);
        s.accidentInsurer = std::move(insurer);
        ++s.revision;
    });
    // Must follow the update, because the fingerprint is taken from the items in the state. The
    // next line reads the patient from the state for a similar reason: the local one has been
    // moved from.
    recordSavedFingerprint();
    listenForPatient(state().patient ? state().patient->id : std::nullopt);
    // Comes last because it decides from the appointments in the state whether a catalogue is
    // needed. The editor is already usable by then, as the update above cleared the loading flag.
    co_await loadHeilpraktikerCatalogIfNeeded();
}

// Picks the requested appointments out of the full list and keeps the billable ones. Ids that
// match nothing are passed over silently; the error appears only when no billable appointment
// remains.
QCoro::Task<void> InvoiceEditorViewModel::loadAppointmentsMode()
{
    const LifeGuard::Token alive = lifeToken();
    const std::vector<AppointmentWithDetails> all = co_await dependencies_.appointmentsWithDetails();
    if (!alive)
        co_return;
    std::vector<AppointmentWithDetails> wanted;
    for (const AppointmentWithDetails& a : all) {
        if (a.appointment.id && dependencies_.appointmentIdsWithoutPrescription.contains(*a.appointment.id))
            wanted.push_back(a);
    }
    std::vector<AppointmentWithDetails> billable = billableAppointments(wanted);
    if (billable.empty()) {
        toastService().logError(dialogParent(), u"Termine ohne Rezept konnten nicht geladen werden."_s);
        co_return;
    }
    std::vector<Invoice> invoices = co_await dependencies_.invoices();
    if (!alive)
        co_return;
    std::vector<Treatment> treatments = co_await dependencies_.treatments();
    if (!alive)
        co_return;
    std::optional<Office> office = co_await dependencies_.office();
    if (!alive)
        co_return;
    // Copied while `billable` is still filled, since the update below moves it away. front() is
    // valid here because the empty case returned above. The first appointment's patient stands for
    // the whole invoice.
    Patient patient = billable.front().patient;
    std::optional<Invoice> existing =
        findExistingInvoiceForAppointments(invoices, patient.id, dependencies_.appointmentIdsWithoutPrescription);
    std::vector<InvoiceLineDraft> items = co_await loadDraftItems(billable, existing, office, std::nullopt);
    if (!alive)
        co_return;
    update([&](InvoiceEditorState& s) {
        s.isLoading = false;
        s.patient = patient;
        s.serviceDates = existing ? existing->serviceDateList() : std::nullopt;
        s.invoice = std::move(existing);
        s.office = std::move(office);
        s.billableAppointments = std::move(billable);
        s.items = std::move(items);
        s.treatments = sortedTreatments(treatments);
        ++s.revision;
    });
    recordSavedFingerprint();
    listenForPatient(patient.id);
    co_await loadHeilpraktikerCatalogIfNeeded();
}

// Starts from a patient alone: no appointments, no drafted lines and no search for an earlier
// invoice, so the first save creates a new one. The empty item list is also what the saved
// fingerprint records, so the first added line counts as a change.
QCoro::Task<void> InvoiceEditorViewModel::loadManualMode()
{
    const LifeGuard::Token alive = lifeToken();
    std::optional<Patient> patient = co_await dependencies_.patient(*dependencies_.manualPatientId);
    if (!alive)
        co_return;
    if (!patient || patient->deleted) {
        toastService().logError(dialogParent(), u"Patient konnte nicht geladen werden."_s);
        co_return;
    }
    std::vector<Treatment> treatments = co_await dependencies_.treatments();
    if (!alive)
        co_return;
    std::optional<Office> office = co_await dependencies_.office();
    if (!alive)
        co_return;
    update([&](InvoiceEditorState& s) {
        s.isLoading = false;
        s.patient = patient;
        s.office = std::move(office);
        s.billableAppointments.clear();
        s.items.clear();
        s.treatments = sortedTreatments(treatments);
        ++s.revision;
    });
    recordSavedFingerprint();
    listenForPatient(patient->id);
}

// Builds an invoice for one missed appointment. The prescription is consulted only for the payer
// type and is not kept in the state.
QCoro::Task<void> InvoiceEditorViewModel::loadNoShowMode()
{
    const LifeGuard::Token alive = lifeToken();
    const qint64 appointmentId = *dependencies_.noShowAppointmentId;
    const std::vector<AppointmentWithDetails> all = co_await dependencies_.appointmentsWithDetails();
    if (!alive)
        co_return;
    const auto found = std::find_if(all.begin(), all.end(), [&](const AppointmentWithDetails& a) {
        return a.appointment.id == appointmentId && !a.appointment.deleted;
    });
    if (found == all.end()) {
        toastService().logError(dialogParent(), u"Termin konnte nicht geladen werden."_s);
        co_return;
    }
    const AppointmentWithDetails appointment = *found;
    std::vector<Invoice> invoices = co_await dependencies_.invoices();
    if (!alive)
        co_return;
    std::vector<Treatment> treatments = co_await dependencies_.treatments();
    if (!alive)
        co_return;
    std::optional<Office> office = co_await dependencies_.office();
    if (!alive)
        co_return;
    // The payer type on the prescription takes precedence, and the patient's own insurance type
    // fills in when there is no prescription or it names none. The value feeds the fee calculation
    // below.
    std::optional<QString> payerType;
    if (appointment.appointment.prescriptionId) {
        const std::optional<PrescriptionWithDetails> prescription =
            co_await dependencies_.prescriptionWithDetails(*appointment.appointment.prescriptionId);
        if (!alive)
            co_return;
        if (prescription)
            payerType = prescription->prescription.insuredType;
    }
    if (!payerType)
        payerType = appointment.patient.insuranceType;
    std::optional<Invoice> existing = findExistingNoShowInvoice(invoices, appointmentId);
    std::vector<InvoiceLineDraft> items;
    // An invoice already stored for this appointment is reopened with its own positions, and the
    // empty appointment list adds nothing to them. Only without one is a fresh fee line drafted.
    if (existing && existing->id) {
        std::vector<AppointmentWithDetails> none;
        items = co_await loadDraftItems(std::move(none), existing, office, std::nullopt);
        if (!alive)
            co_return;
    } else {
        // The fee may come back without a value. The line is still created, with quantity 1 and a
        // price of 0 cents, so the user has a position to edit instead of an empty invoice.
        const std::optional<qint64> fee =
            noShowFeeCentsForAppointment(appointment, payerType, office ? &*office : nullptr);
        items.push_back({.description = noShowInvoiceItemDescription(appointment.appointment.start),
                         .quantity = 1,
                         .unitPriceCents = fee.value_or(0),
                         .appointmentId = appointment.appointment.id});
    }
    update([&](InvoiceEditorState& s) {
        s.isLoading = false;
        s.patient = appointment.patient;
        s.serviceDates = existing ? existing->serviceDateList() : std::nullopt;
        s.invoice = std::move(existing);
        s.office = std::move(office);
        s.billableAppointments.clear();
        s.items = std::move(items);
        s.treatments = sortedTreatments(treatments);
        // Clearing the prescription matters when saving: without one, the invoice gets no
        // prescription id, and its notes carry the linked appointment id instead.
        s.prescription.reset();
        ++s.revision;
    });
    recordSavedFingerprint();
    listenForPatient(appointment.patient.id);
}

// Takes its arguments by value so that they live in the coroutine frame across the suspensions
// below.
QCoro::Task<std::vector<InvoiceLineDraft>> InvoiceEditorViewModel::loadDraftItems(
    std::vector<AppointmentWithDetails> appointments, std::optional<Invoice> invoice, std::optional<Office> office,
    std::optional<PrescriptionWithDetails> prescription)
{
    const LifeGuard::Token alive = lifeToken();
    // Stored positions win over drafting: an invoice with two stored lines gets those two back,
    // and the appointments are not consulted. Only when the stored rows yield no line does the
    // code go on to draft new ones.
    if (invoice && invoice->id) {
        const std::vector<InvoiceItem> stored = co_await dependencies_.invoiceItems(*invoice->id);
        if (!alive)
            co_return {};
        std::vector<InvoiceLineDraft> lines = linesOfItems(stored);
        if (!lines.empty())
            co_return lines;
    }
    std::vector<AppointmentHeilpraktikerItem> heilpraktikerRows;
    for (const AppointmentWithDetails& a : appointments) {
        // Appointments that did not take place have no performed services to bill, so no request
        // is made for them. They still go to buildDraftItems(), which receives the full list.
        if (!a.appointment.id || !tookPlace(a.appointment))
            continue;
        const std::vector<AppointmentHeilpraktikerItem> rows = co_await dependencies_.heilpraktikerItems(*a.appointment.id);
        if (!alive)
            co_return {};
        heilpraktikerRows.insert(heilpraktikerRows.end(), rows.begin(), rows.end());
    }
    co_return buildDraftItems(appointments, heilpraktikerRows, office, prescription);
}

QCoro::Task<void> InvoiceEditorViewModel::loadHeilpraktikerCatalogIfNeeded()
{
    // Skips the request when a catalogue is already there, when no therapist on the billable
    // appointments is a Heilpraktiker, or when no source was supplied. Appointments must be in the
    // state before this runs.
    if (!state().heilpraktikerCatalog.isEmpty() || !involvesHeilpraktiker() || !dependencies_.heilpraktikerCatalog)
        co_return;
    const LifeGuard::Token alive = lifeToken();
    QList<HeilpraktikerCatalogEntry> catalog = co_await dependencies_.heilpraktikerCatalog();
    if (!alive)
        co_return;
    update([&](InvoiceEditorState& s) {
        s.heilpraktikerCatalog = std::move(catalog);
        ++s.revision;
    });
}

// Remembers the id it listens to, so a repeated call for the same patient does not subscribe
// twice. Without a patient id or an observer it does nothing.
void InvoiceEditorViewModel::listenForPatient(std::optional<qint64> patientId)
{
    if (!patientId || listenedPatientId_ == patientId || !dependencies_.observePatient)
        return;
    listenedPatientId_ = patientId;
    listenTo(dependencies_.observePatient(*patientId), [this](const std::optional<PatientWithDetails>& patient) {
        // An empty emission is ignored, so the details received last stay in place instead of
        // being wiped.
        if (!patient)
            return;
        update([&](InvoiceEditorState& s) {
            s.patientWithDetails = patient;
            ++s.revision;
        });
    });
}

// Marks the present items as the saved baseline for hasUnsavedChanges(). Call it only after the
// state holds the loaded or stored lines; called earlier, it would make untouched lines look
// edited.
void InvoiceEditorViewModel::recordSavedFingerprint()
{
    savedFingerprint_ = fingerprintOf(state().items);
}

// --- derived values ---

bool InvoiceEditorViewModel::involvesHeilpraktiker() const
{
    const auto& appointments = state().billableAppointments;
    return std::any_of(appointments.begin(), appointments.end(),
                       [](const AppointmentWithDetails& a) { return a.therapist.isHeilpraktiker(); });
}

// Sums the lines in the state afresh on each call, in whole cents, so there is no cached total to
// keep in step. An empty invoice gives 0.
qint64 InvoiceEditorViewModel::subtotalCents() const
{
    qint64 total = 0;
    for (const InvoiceLineDraft& line : state().items)
        total += line.totalCents();
    return total;
}

// A stored invoice keeps its creation date, while an unsaved one shows the current time of the
// injected clock. The payment term is computed from the same value, so the two labels agree.
DateTime InvoiceEditorViewModel::invoiceDate() const
{
    return state().invoice ? state().invoice->createdAt : DateTime::now(*dependencies_.clock);
}

QString InvoiceEditorViewModel::invoiceDateLabel() const
{
    return dayLabel(invoiceDate());
}

QString InvoiceEditorViewModel::invoiceNumberLabel() const
{
    // The namespace is needed: inside the class, the plain name finds this method, which takes no
    // argument, and hides the free function.
    return invoice_editor::invoiceNumberLabel(state().invoice);
}

QString InvoiceEditorViewModel::paymentTermLabel() const
{
    const std::optional<qint64> days = state().office ? state().office->paymentReminderAfterDays : std::nullopt;
    return formatInvoicePaymentTerm(invoiceDate(), days ? std::optional<int>(int(*days)) : std::nullopt);
}

QString InvoiceEditorViewModel::prescriptionDateLabel() const
{
    const auto& prescription = state().prescription;
    if (!prescription || !prescription->prescription.date)
        return u"-"_s;
    return dayLabel(*prescription->prescription.date);
}

// The start times of the appointments that took place, in list order. They are the source of the
// service dates both for display and for saving.
QList<DateTime> InvoiceEditorViewModel::tookPlaceStarts() const
{
    QList<DateTime> starts;
    for (const AppointmentWithDetails& a : state().billableAppointments) {
        if (tookPlace(a.appointment))
            starts << a.appointment.start;
    }
    return starts;
}

// Gives the dates stored or edited in the state together with those derived from the appointments
// to one resolver. The index that setServiceDate() accepts refers to the list returned here.
QList<DateTime> InvoiceEditorViewModel::serviceDates() const
{
    return resolveServiceDates(state().serviceDates, tookPlaceStarts());
}

QStringList InvoiceEditorViewModel::appointmentDateLines() const
{
    QStringList lines;
    for (const DateTime& date : serviceDates())
        lines << dayLabel(date);
    return lines;
}

// Tries the patient record first, then the name written on the prescription, then a dash. A record
// with only one of the two names still wins; trimming the joined text removes the space left by
// the missing part.
QString InvoiceEditorViewModel::patientName() const
{
    const auto& patient = state().patient;
    const QString own = patient ? (patient->firstName.trimmed() + u' ' + patient->lastName.trimmed()).trimmed() : QString();
    if (!own.isEmpty())
        return own;
    if (const auto& prescription = state().prescription) {
        const QString written = joinedNonEmpty(prescription->prescription.firstName, prescription->prescription.lastName);
        if (!written.isEmpty())
            return written;
    }
    return u"-"_s;
}

QString InvoiceEditorViewModel::patientSalutation() const
{
    return InvoicePdfRenderer::patientSalutation(state().patient);
}

// Falls back line by line, not field by field: a patient record with a street but no house number
// wins as it is and is not completed with the number from the prescription.
QString InvoiceEditorViewModel::patientStreetLine() const
{
    const auto& patient = state().patient;
    QString line = patient ? joinedNonEmpty(patient->street, patient->houseNumber) : QString();
    if (line.isEmpty() && state().prescription)
        line = joinedNonEmpty(state().prescription->prescription.patientStreet,
                              state().prescription->prescription.patientHouseNumber);
    return line.isEmpty() ? u"Musterstraße 9"_s : line;
}

QString InvoiceEditorViewModel::patientCityLine() const
{
    const auto& patient = state().patient;
    QString line = patient ? joinedNonEmpty(patient->zip, patient->city) : QString();
    if (line.isEmpty() && state().prescription)
        line = joinedNonEmpty(state().prescription->prescription.patientZipCode,
                              state().prescription->prescription.patientCity);
    return line.isEmpty() ? u"70178 Stuttgart"_s : line;
}

QString InvoiceEditorViewModel::officeName() const
{
    return trimmedOr(state().office ? state().office->name : std::nullopt, u"Ihre Praxis"_s);
}

QString InvoiceEditorViewModel::officeStreetLine() const
{
    const QString line = state().office ? joinedNonEmpty(state().office->street, state().office->houseNumber) : QString();
    return line.isEmpty() ? u"Musterstraße 1"_s : line;
}

QString InvoiceEditorViewModel::officeCityLine() const
{
    const QString line = state().office ? joinedNonEmpty(state().office->zip, state().office->city) : QString();
    return line.isEmpty() ? u"70173 Stuttgart"_s : line;
}

QString InvoiceEditorViewModel::invoiceOwnerLabel() const
{
    return trimmedOr(state().office ? state().office->invoiceOwnerName : std::nullopt, kMissingInvoiceValue);
}

QString InvoiceEditorViewModel::invoiceTaxNumberLabel() const
{
    return trimmedOr(state().office ? state().office->invoiceTaxNumber : std::nullopt, kMissingInvoiceValue);
}

QString InvoiceEditorViewModel::invoiceBankNameLabel() const
{
    return trimmedOr(state().office ? state().office->invoiceBankName : std::nullopt, u"Bank "_s + kMissingInvoiceValue);
}

// A faulty IBAN is shown with a marker rather than hidden, so the user can see which entry needs
// correcting. An absent one gets the usual placeholder without the marker.
QString InvoiceEditorViewModel::invoiceIbanLabel() const
{
    const QString iban = trimmedOr(state().office ? state().office->invoiceIban : std::nullopt, QString());
    if (iban.isEmpty())
        return kMissingInvoiceValue;
    return isValidIban(iban) ? iban : iban + u" (ungültig)"_s;
}

QString InvoiceEditorViewModel::invoiceBicLabel() const
{
    return trimmedOr(state().office ? state().office->invoiceBic : std::nullopt, kMissingInvoiceValue);
}

// The insurer goes in as a pointer, null when there is none, next to the patient's own address
// lines, so the shared function decides who the invoice is addressed to.
InvoiceRecipient InvoiceEditorViewModel::recipient() const
{
    const AccidentInsurer* insurer = state().accidentInsurer ? &*state().accidentInsurer : nullptr;
    return invoiceRecipientFor(insurer, patientCityLine(), patientName(), patientSalutation(), patientStreetLine());
}

QString InvoiceEditorViewModel::paymentQrPayload() const
{
    // Only a code that pays the practice's own, valid account: never one made up for the preview.
    const QString bic = trimmedOr(state().office ? state().office->invoiceBic : std::nullopt, QString());
    // The fallback is an empty string and not the visible placeholder, so the check below sees a
    // missing account as missing. Check and builder receive the same values; an empty payload
    // means that there is no code to show.
    const QString iban = trimmedOr(state().office ? state().office->invoiceIban : std::nullopt, QString());
    if (!sepaPaymentQrIsValid(subtotalCents(), bic, iban, officeName(), invoiceNumberLabel()))
        return {};
    return buildSepaPaymentQrPayload(subtotalCents(), bic, iban, officeName(), invoiceNumberLabel());
}

// Names what the practice still has to enter. Without an office the list is IBAN, Kontoinhaber and
// Steuernummer; with an IBAN that is present but invalid, the first entry becomes "gültige IBAN",
// so the two IBAN entries exclude each other.
QStringList InvoiceEditorViewModel::missingInvoiceData() const
{
    const Office* office = state().office ? &*state().office : nullptr;
    const auto blank = [](const std::optional<QString>& text) { return !text || text->trimmed().isEmpty(); };
    QStringList missing;
    if (!office || blank(office->invoiceIban))
        missing << u"IBAN"_s;
    else if (!isValidIban(office->invoiceIban->trimmed()))
        missing << u"gültige IBAN"_s;
    if (!office || blank(office->invoiceOwnerName))
        missing << u"Kontoinhaber"_s;
    if (!office || blank(office->invoiceTaxNumber))
        missing << u"Steuernummer"_s;
    return missing;
}

// Street and place may come from different sources, but postcode and city must both come from the
// same one. A street in the patient record with postcode and city on the prescription is enough; a
// postcode in the record and only a city on the prescription is not.
bool InvoiceEditorViewModel::hasPatientAddress() const
{
    const auto& patient = state().patient;
    const Prescription* prescription = state().prescription ? &state().prescription->prescription : nullptr;
    const bool street = (patient && !isBlank(patient->street)) || (prescription && !isBlank(prescription->patientStreet));
    const bool ownPlace = patient && !isBlank(patient->zip) && !isBlank(patient->city);
    const bool writtenPlace = prescription && !isBlank(prescription->patientZipCode) && !isBlank(prescription->patientCity);
    return street && (ownPlace || writtenPlace);
}

// Stays false while loading and when no patient is known, so a warning does not appear before
// there is anything to judge.
bool InvoiceEditorViewModel::addressMissing() const
{
    return !state().isLoading && state().patient && !hasPatientAddress();
}

// Compares the current items with the baseline from the last load or save, so an edit that is
// undone by hand no longer counts as a change. While loading, or after the user agreed to discard,
// the answer is no.
bool InvoiceEditorViewModel::hasUnsavedChanges() const
{
    if (discardConfirmed_ || state().isLoading)
        return false;
    return fingerprintOf(state().items) != savedFingerprint_;
}

// True as soon as the prescription names a doctor or carries a date; either one is enough.
bool InvoiceEditorViewModel::basisLineShown() const
{
    const auto& prescription = state().prescription;
    if (!prescription)
        return false;
    return !isBlank(prescription->prescription.doctor) || prescription->prescription.date.has_value();
}

std::optional<QString> InvoiceEditorViewModel::payerType() const
{
    return payerTypeFor(state().prescription, state().patient ? state().patient->insuranceType : std::nullopt);
}

// Works on the lines passed in rather than those in the state, while the catalogues, the
// Heilpraktiker flag and the payer type come from the state.
std::vector<InvoiceItemSuggestion>
InvoiceEditorViewModel::availableAutocompleteSuggestions(const std::vector<InvoiceLineDraft>& items) const
{
    return autocompleteSuggestions(items, state().serviceBlocks, state().treatments, state().heilpraktikerCatalog,
                                   involvesHeilpraktiker(), payerType());
}

void InvoiceEditorViewModel::setServiceDate(int index, const DateTime& date)
{
    // Works on the resolved list, so editing one date fixes all of them in the state: with three
    // derived dates and index 1, all three are stored and only the middle one differs. Index 3
    // would be ignored.
    QList<DateTime> dates = serviceDates();
    if (index < 0 || index >= dates.size())
        return;
    // Only the local calendar day of the picked value is kept; its time of day is dropped.
    const QDate day = date.toLocal().toQDate();
    dates[index] = DateTime::local(day.year(), day.month(), day.day());
    update([&](InvoiceEditorState& s) { s.serviceDates = dates; });
}

// Makes hasUnsavedChanges() answer no, so that closing is no longer held up by edited lines. The
// items stay as they are, and since no state changes, listeners are notified explicitly.
void InvoiceEditorViewModel::confirmDiscardChanges()
{
    discardConfirmed_ = true;
    notifyListeners();
}

QString InvoiceEditorViewModel::formatMoney(qint64 cents)
{
    return formatPriceListCents(cents);
}

qint64 InvoiceEditorViewModel::parseEuroToCents(const QString& text)
{
    // The leading :: picks the free function. Without it the call would resolve to this method and
    // recurse without end.
    return ::parseEuroToCents(text);
}

void InvoiceEditorViewModel::setSaving(bool saving)
{
    update([saving](InvoiceEditorState& s) { s.isSaving = saving; });
}

// --- editing, saving and sending ---

void InvoiceEditorViewModel::upsertItem(const QString& description, qint64 quantity, qint64 unitPriceCents,
                                        std::optional<int> index)
{
    // A description of spaces only counts as empty, and the call then changes nothing.
    const QString text = description.trimmed();
    if (text.isEmpty())
        return;
    const std::vector<InvoiceLineDraft>& items = state().items;
    // Only an index within the list means an edit. No index, a negative one or one past the end
    // leads to a new line being appended, not to an error: with two lines, index 1 replaces the
    // second and index 2 adds a third.
    const bool inside = index && *index >= 0 && *index < int(items.size());
    if (inside && items[std::size_t(*index)].isServerBooked()) {
        toastService().logBlocked(dialogParent(),
                                  u"Die Mahngebühr wurde beim Mahnversand gebucht und kann hier nicht geändert werden."_s);
        return;
    }
    // Quantities below 1 are raised to 1, so 0 and -3 both become 1. The price is taken as given.
    InvoiceLineDraft line{.description = text, .quantity = std::max<qint64>(quantity, 1), .unitPriceCents = unitPriceCents};
    // The line is built anew, so its row id and appointment link have to be carried over. Losing
    // the id would detach it from its stored position, and losing the link would keep
    // markNoShowAppointmentNonBillable() from seeing that the appointment was billed.
    if (inside) {
        line.id = items[std::size_t(*index)].id;
        line.appointmentId = items[std::size_t(*index)].appointmentId;
    }
    update([&](InvoiceEditorState& s) {
        if (inside && index)
            s.items[std::size_t(*index)] = line;
        else
            s.items.push_back(line);
    });
}

void InvoiceEditorViewModel::removeItem(int index)
{
    const std::vector<InvoiceLineDraft>& items = state().items;
    if (index < 0 || index >= int(items.size()))
        return;
    // The fee is recognised by its description, the same test that mergeServerBookedItems() uses.
    // Removing it from a stored invoice would not last anyway: the next save fetches the stored
    // fee and adds it back.
    if (isDunningFeeDescription(items[std::size_t(index)].description)) {
        toastService().logBlocked(dialogParent(),
                                  u"Die Mahngebühr wurde beim Mahnversand gebucht und kann hier nicht gelöscht werden — "
                                  u"der Patient hat eine Mahnung über diesen Betrag erhalten."_s);
        return;
    }
    update([index](InvoiceEditorState& s) { s.items.erase(s.items.begin() + index); });
}

// Appends a block's positions to the invoice as ordinary lines, each with quantity 1, which can
// then be edited or removed singly. A block without an id has no rows to fetch and ends in the
// same notice as an empty one.
QCoro::Task<void> InvoiceEditorViewModel::insertServiceBlock(HeilpraktikerServiceBlock block)
{
    const LifeGuard::Token alive = lifeToken();
    try {
        std::vector<HeilpraktikerServiceBlockItem> rows;
        if (block.id)
            rows = co_await dependencies_.serviceBlockItems(*block.id);
        if (!alive)
            co_return;
        // Deleted rows go first, so a block whose rows are all deleted is reported as empty. With
        // sort orders 2 and 1 left, the second row is inserted first.
        std::erase_if(rows, [](const HeilpraktikerServiceBlockItem& row) { return row.deleted; });
        std::stable_sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) { return a.sortOrder < b.sortOrder; });
        if (rows.empty()) {
            toastService().logInfo(dialogParent(), u"Der Block enthält keine Positionen."_s);
            co_return;
        }
        // Passing no index makes each call append, so the sorted order becomes the order on the
        // invoice.
        for (const HeilpraktikerServiceBlockItem& row : rows)
            upsertItem(heilpraktikerDescription(row.isAnalog, row.type, row.code, row.name), 1, row.priceCents);
    } catch (...) {
        if (!alive)
            co_return;
        devLog(u"❌ insertServiceBlock failed: "_s + describeError(std::current_exception()));
        toastService().logError(dialogParent(), u"Leistungsblock konnte nicht eingefügt werden."_s);
    }
}

// In no-show mode the single missed appointment is the link. Otherwise each billable appointment
// that has an id is included, whether or not a line still refers to it.
QList<qint64> InvoiceEditorViewModel::linkedAppointmentIds() const
{
    if (dependencies_.noShowAppointmentId)
        return {*dependencies_.noShowAppointmentId};
    QList<qint64> ids;
    for (const AppointmentWithDetails& a : state().billableAppointments) {
        if (a.appointment.id)
            ids << *a.appointment.id;
    }
    return ids;
}

// Returns true only when the invoice and its positions are stored; other outcomes give false after
// a toast, except when a save is already running or the view model is gone. Exits that come after
// setSaving(true) have to reset the flag while the view model lives, or the editor would stay
// blocked.
QCoro::Task<bool> InvoiceEditorViewModel::saveInvoiceDraft()
{
    if (state().isSaving)
        co_return false;
    if (state().items.empty()) {
        toastService().logError(dialogParent(), u"Bitte mindestens einen Posten anlegen."_s);
        co_return false;
    }
    const bool blank = std::any_of(state().items.begin(), state().items.end(),
                                   [](const InvoiceLineDraft& l) { return l.description.trimmed().isEmpty(); });
    if (blank) {
        toastService().logError(dialogParent(), u"Jeder Posten braucht eine Beschreibung."_s);
        co_return false;
    }
    const LifeGuard::Token alive = lifeToken();
    setSaving(true);
    try {
        // A copy, because the values are needed again after suspensions, during which the state
        // may change.
        const std::optional<PrescriptionWithDetails> prescription = state().prescription;
        // The office is looked up from the nearest source outwards: prescription, loaded office,
        // first billable appointment. Only when none of them knows it is a request made.
        std::optional<qint64> officeId = prescription ? prescription->prescription.officeId : std::nullopt;
        if (!officeId && state().office)
            officeId = state().office->id;
        if (!officeId && !state().billableAppointments.empty())
            officeId = state().billableAppointments.front().appointment.officeId;
        if (!officeId) {
            officeId = co_await dependencies_.officeId();
            if (!alive)
                co_return false;
        }
        // The prescription's patient goes before the loaded one. Without a patient there is nobody
        // to bill, so this is the one lookup that ends the save.
        std::optional<qint64> patientId = prescription ? prescription->prescription.patientId : std::nullopt;
        if (!patientId && state().patient)
            patientId = state().patient->id;
        if (!patientId) {
            toastService().logError(dialogParent(), u"Patient konnte nicht ermittelt werden."_s);
            setSaving(false);
            co_return false;
        }
        // Has to happen before the total is formed. If the user's lines come to 6000 cents and a
        // stored fee of 500 is added here, the invoice must say 6500.
        const std::vector<InvoiceLineDraft> lines = co_await mergeServerBookedItems(state().invoice, state().items);
        if (!alive)
            co_return false;
        qint64 total = 0;
        for (const InvoiceLineDraft& line : lines)
            total += line.totalCents();
        // With a prescription, the invoice is tied to its appointments through that; without one,
        // the linked appointment ids are encoded into the notes.
        const std::optional<QString> notes =
            prescription ? std::nullopt : std::optional<QString>(encodeInvoiceMetadata(linkedAppointmentIds()));
        const std::optional<QString> serviceDates = serviceDatesForInvoice(tookPlaceStarts(), state().serviceDates);
        const DateTime now = DateTime::now(*dependencies_.clock);

        Invoice saved;
        if (!state().invoice) {
            Invoice fresh;
            fresh.officeId = officeId.value_or(0);
            fresh.patientId = *patientId;
            fresh.prescriptionId = prescription ? prescription->prescription.id : std::nullopt;
            fresh.createdAt = now;
            // A draft carries no public number. createAndSendInvoice() has one assigned once the
            // draft is stored.
            fresh.publicInvoiceNumber = std::nullopt;
            // A no-show fee is always recorded as self-pay, whatever the insurance says. In other
            // cases the prescription's payer type is normalised, also when it is absent.
            fresh.payerType = isNoShowMode() ? u"self_pay"_s
                                             : normalizePayerType(prescription ? prescription->prescription.insuredType
                                                                               : std::nullopt);
            fresh.type = isNoShowMode() ? u"no_show"_s : (prescription ? u"prescription"_s : u"without_prescription"_s);
            fresh.status = u"draft"_s;
            fresh.currency = u"EUR"_s;
            fresh.totalCents = total;
            fresh.notes = notes;
            fresh.serviceDates = serviceDates;
            fresh.deleted = false;
            saved = fresh;
        } else {
            // Starts from the invoice as it stands, so number, status, creation date and payer
            // type survive a save. Only the total, the service dates, the export mark and, without
            // a prescription, the notes are touched.
            saved = *state().invoice;
            const bool totalChanged = saved.totalCents != total;
            saved.totalCents = total;
            if (!prescription)
                saved.notes = notes;
            // A new total clears the export time, because what was exported no longer matches:
            // 5000 to 6500 cents resets it. Rewording a line with the same total keeps it.
            if (totalChanged)
                saved.datevExportedAt.reset();
            saved.serviceDates = serviceDates;
        }

        std::vector<InvoiceItem> rows;
        for (const InvoiceLineDraft& line : lines) {
            InvoiceItem row;
            row.id = line.id;
            // A new invoice has no id yet, so its rows carry 0 here and the combined request below
            // has to tie them to it.
            row.invoiceId = saved.id.value_or(0);
            row.officeId = officeId.value_or(0);
            row.appointmentId = line.appointmentId;
            row.description = line.description;
            row.quantity = line.quantity;
            row.unitPriceCents = line.unitPriceCents;
            row.totalCents = line.totalCents();
            row.createdAt = now;
            row.deleted = false;
            rows.push_back(std::move(row));
        }
        // The invoice and its positions in one request: a failure leaves neither half written.
        const bool adding = !saved.id;
        // The invoice as last known to the editor goes along with the changed one. A conflict is
        // reported apart from a plain failure, and in both cases the user's lines stay in the
        // editor for another try.
        const InvoiceSaveOutcome outcome =
            co_await dependencies_.saveInvoiceWithItems(state().invoice, saved, std::move(rows), dialogParent());
        if (!alive)
            co_return false;
        const std::optional<SavedInvoice>& stored = outcome.saved;
        if (outcome.stoppedByConflict) {
            toastService().logInfo(dialogParent(),
                                   u"Nicht gespeichert: Die Rechnung wurde auf einem anderen Gerät geändert."_s);
            setSaving(false);
            co_return false;
        }
        if (!stored) {
            toastService().logError(dialogParent(), adding ? u"Rechnung konnte nicht angelegt werden."_s
                                                           : u"Rechnung konnte nicht gespeichert werden."_s);
            setSaving(false);
            co_return false;
        }
        // Continue with the stored version: for a new invoice it brings the id that later steps
        // need.
        saved = stored->invoice;
        const qsizetype storedItems = stored->itemCount;
        // Only after the invoice is stored: marking the appointment earlier would leave it
        // non-billable without an invoice if the save failed.
        co_await markNoShowAppointmentNonBillable(lines);
        if (!alive)
            co_return false;
        // Compares the total that came back and the number of stored positions with what was
        // computed here. A mismatch only changes the toast, as the draft is stored either way;
        // createAndSendInvoice() makes its own check before issuing.
        const std::optional<QString> mismatch = invoiceTotalMismatchReason(saved.totalCents, storedItems, total);
        if (mismatch)
            toastService().logBlocked(dialogParent(), u"Rechnungsentwurf gespeichert. "_s + *mismatch);
        else
            toastService().logInfo(dialogParent(), u"Rechnungsentwurf gespeichert."_s);
        update([&](InvoiceEditorState& s) {
            s.isSaving = false;
            s.invoice = saved;
            // The merged lines replace the edited ones, so a fee added during the save becomes
            // visible and is part of the new baseline recorded below.
            s.items = lines;
            ++s.revision;
        });
        recordSavedFingerprint();
        co_return true;
    } catch (...) {
        if (!alive)
            co_return false;
        devLog(u"❌ saveInvoiceDraft failed: "_s + describeError(std::current_exception()));
        toastService().logError(dialogParent(), u"Rechnung konnte nicht gespeichert werden."_s);
        setSaving(false);
        co_return false;
    }
}

// Brings back a dunning fee that is stored on the invoice but absent from the edited lines, for
// example one booked after the editor had loaded them. Without this, the save would write
// positions and a total that leave the fee out.
QCoro::Task<std::vector<InvoiceLineDraft>> InvoiceEditorViewModel::mergeServerBookedItems(
    std::optional<Invoice> invoice, std::vector<InvoiceLineDraft> lines)
{
    if (!invoice || !invoice->id)
        co_return lines;
    const bool holdsFee = std::any_of(lines.begin(), lines.end(), [](const InvoiceLineDraft& l) {
        return isDunningFeeDescription(l.description);
    });
    // A fee already among the lines ends the search here, so it cannot be added twice.
    if (holdsFee)
        co_return lines;
    const LifeGuard::Token alive = lifeToken();
    try {
        const std::vector<InvoiceItem> stored = co_await dependencies_.invoiceItems(*invoice->id);
        if (!alive)
            co_return lines;
        for (const InvoiceLineDraft& line : linesOfItems(stored)) {
            if (isDunningFeeDescription(line.description))
                lines.push_back(line);
        }
    } catch (...) {
        // A failed lookup does not stop the save; it goes on with the lines as they were passed
        // in.
        devLog(u"⚠️ Gebuchte Positionen nicht nachladbar: "_s + describeError(std::current_exception()));
    }
    co_return lines;
}

// Takes missed appointments out of further billing once their fee is on an invoice. In no-show
// mode the appointment is included unconditionally; other appointments need both a due fee and a
// line that refers to them, so one whose fee line the user removed stays billable.
QCoro::Task<void> InvoiceEditorViewModel::markNoShowAppointmentNonBillable(std::vector<InvoiceLineDraft> lines)
{
    QList<qint64> ids;
    if (dependencies_.noShowAppointmentId)
        ids << *dependencies_.noShowAppointmentId;
    for (const AppointmentWithDetails& a : state().billableAppointments) {
        if (!a.appointment.id || !a.appointment.incursNoShowFee() || ids.contains(*a.appointment.id))
            continue;
        const bool billed = std::any_of(lines.begin(), lines.end(),
                                        [&](const InvoiceLineDraft& l) { return l.appointmentId == a.appointment.id; });
        if (billed)
            ids << *a.appointment.id;
    }
    const LifeGuard::Token alive = lifeToken();
    for (const qint64 id : ids) {
        // Each appointment has its own try block: a failure is logged and the next one is still
        // handled. The invoice is already stored at this point, so an error here must not turn the
        // save into a failure.
        try {
            const std::optional<Appointment> appointment = co_await dependencies_.appointment(id);
            if (!alive)
                co_return;
            // Appointments that already carry the mark are skipped, which spares a write when the
            // same invoice is saved again.
            if (appointment && !appointment->nonBillable) {
                co_await dependencies_.markAppointmentNonBillable(id);
                if (!alive)
                    co_return;
            }
        } catch (...) {
            if (!alive)
                co_return;
            devLog(u"❌ markNoShowAppointmentNonBillable failed: "_s + describeError(std::current_exception()));
        }
    }
}

// An existing number is kept, so finalising again after a failure does not use up a second one. An
// empty result means that no number could be had: either the invoice is not stored yet or the
// assignment came back blank. No life check follows the await because no member is touched after
// it.
QCoro::Task<std::optional<Invoice>> InvoiceEditorViewModel::ensurePublicInvoiceNumber(Invoice invoice)
{
    if (invoice.publicInvoiceNumber && !invoice.publicInvoiceNumber->trimmed().isEmpty())
        co_return invoice;
    if (!invoice.id)
        co_return std::nullopt;
    const std::optional<QString> number = co_await dependencies_.assignInvoiceNumber(*invoice.id);
    if (!number || number->trimmed().isEmpty())
        co_return std::nullopt;
    invoice.publicInvoiceNumber = number->trimmed();
    co_return invoice;
}

// Finalising and sending are two steps: the invoice gets its number, its kept PDF and its status whether or not a
// mail can go out, so a practice without a mail server (or a patient who wants paper) still has a final invoice.
QCoro::Task<void> InvoiceEditorViewModel::createAndSendInvoice()
{
    const LifeGuard::Token alive = lifeToken();
    // The save must come before setSaving(true) below: saveInvoiceDraft() returns false at once
    // when the flag is already set. It also resets the flag itself, which is why it is set again
    // afterwards.
    const bool saved = co_await saveInvoiceDraft();
    if (!alive || !saved)
        co_return;
    const QString notFinalised = u"Rechnung konnte nicht finalisiert werden."_s;
    if (!state().invoice || !state().invoice->id) {
        toastService().logError(dialogParent(), notFinalised);
        co_return;
    }
    // Saving only warns about a differing total; here it stops the process, before a number is
    // assigned or a PDF is made. The items in the state are the merged ones, so both sides include
    // a stored fee.
    if (const auto reason = invoiceTotalMismatchReason(state().invoice->totalCents, qsizetype(state().items.size()),
                                                       subtotalCents())) {
        toastService().logBlocked(dialogParent(), *reason + u" Die Rechnung wurde nicht erstellt."_s);
        co_return;
    }
    setSaving(true);
    // Read before the status changes below. It keeps the creation from being counted again when an
    // already issued invoice is sent once more.
    const bool wasDraft = state().invoice->status.trimmed().toLower() != u"issued";
    std::optional<Invoice> finalised;
    std::optional<InvoicePdfDocument> document;
    try {
        const std::optional<Invoice> numbered = co_await ensurePublicInvoiceNumber(*state().invoice);
        if (!alive)
            co_return;
        if (!numbered) {
            toastService().logError(dialogParent(), u"Rechnungsnummer konnte nicht vergeben werden."_s);
            setSaving(false);
            co_return;
        }
        // The number goes into the state before the PDF is attempted. If the PDF then fails, the
        // next try finds the number here and reuses it.
        update([&](InvoiceEditorState& s) {
            s.invoice = numbered;
            ++s.revision;
        });
        // Only the id is passed, so the PDF depends on what is stored; saving and numbering have
        // to be finished first.
        document = co_await dependencies_.createAndStorePdf(*numbered->id);
        if (!alive)
            co_return;
        if (!document) {
            toastService().logError(dialogParent(), u"PDF konnte nicht erstellt werden. Die Rechnung bleibt ein Entwurf."_s);
            setSaving(false);
            co_return;
        }
        // The status changes only once the PDF is kept, so a failure up to here leaves a draft. An
        // earlier issue date is preserved when the invoice is finalised again.
        Invoice issued = *numbered;
        issued.issuedAt = issued.issuedAt.value_or(DateTime::now(*dependencies_.clock));
        issued.status = u"issued"_s;
        const bool updated = co_await dependencies_.updateInvoice(issued);
        if (!alive)
            co_return;
        if (!updated) {
            toastService().logError(dialogParent(), notFinalised + u" Die Rechnung bleibt ein Entwurf."_s);
            setSaving(false);
            co_return;
        }
        finalised = issued;
        update([&](InvoiceEditorState& s) {
            s.invoice = issued;
            ++s.revision;
        });
    } catch (...) {
        if (!alive)
            co_return;
        devLog(u"❌ createAndSendInvoice failed: "_s + describeError(std::current_exception()));
        toastService().logError(dialogParent(), notFinalised + u" Die Rechnung bleibt ein Entwurf."_s);
        setSaving(false);
        co_return;
    }
    // Counted before the mail is tried, since the invoice is final whether or not it can be sent.
    if (dependencies_.track && wasDraft)
        dependencies_.track(u"invoice_created"_s, Row{{"count", 1}});

    const QString created = u"Rechnung "_s + formatInvoiceNumber(*finalised) + u" erstellt."_s;
    const QString name = state().patient ? state().patient->formattedName() : QString();
    const QString function = u"send_invoice_email"_s;
    Row body = Row::object();
    // The mail request names either the prescription or the invoice. The id in the other branch is
    // present because the method returned earlier for an invoice without one.
    if (dependencies_.prescriptionId && state().prescription)
        body["prescription_ids"] = Row::array({*dependencies_.prescriptionId});
    else
        body["invoice_ids"] = Row::array({*finalised->id});
    // The document is set here: the try block above returns when there is none. Its bytes travel
    // as Base64 text because the body holds text values.
    body["pdf_base64"] = document->bytes.toBase64().toStdString();
    body["pdf_filename"] = document->fileName.toStdString();
    // A separate try block, because from here on a failure must not be reported as a failed
    // finalisation. Both a bad response and an exception end up as a reason in notSent; empty
    // means the request went through.
    std::optional<QString> notSent;
    FunctionResponse response;
    try {
        response = co_await dependencies_.invoke(function, body);
        if (!alive)
            co_return;
        notSent = mailFailureReason(function, response);
    } catch (...) {
        if (!alive)
            co_return;
        devLog(u"❌ send_invoice_email failed: "_s + describeError(std::current_exception()));
        notSent = mailFailureReason(std::current_exception());
    }
    // A final invoice that did not go out is handed out on paper or as a file: the toast offers both. Its
    // buttons hold the invoice's id and the two actions, never this editor, which closes now.
    const auto handOut = [&](const QString& message, bool warning) {
        const auto print = dependencies_.printInvoice;
        const auto save = dependencies_.saveInvoicePdf;
        const qint64 id = *finalised->id;
        // Both actions are needed for the toast with buttons. Otherwise the message appears as
        // plain text, and only then does `warning` decide between a warning and a notice.
        if (print && save) {
            toastService().logInfoWithAction(dialogParent(), message, u"Drucken"_s, [print, id] { print(id); },
                                             u"PDF speichern"_s, [save, id] { save(id); });
        } else if (warning) {
            toastService().logWarning(dialogParent(), message);
        } else {
            toastService().logInfo(dialogParent(), message);
        }
    };
    if (notSent && *notSent == kNoMailServer) {
        handOut(created + u" Kein Mailserver eingerichtet – drucken oder als PDF speichern."_s, true);
    } else if (notSent) {
        toastService().logWarning(dialogParent(), created + u" Nicht versendet: "_s + *notSent);
    } else {
        // A request that went through does not mean that a mail left. The counts are tested in
        // order and the first positive one decides: sent 0 with queued 1 reports a waiting mail,
        // and if sent, queued and letters are all 0, the user is offered print or save.
        const Row& answer = response.data;
        const auto count = [&answer](const char* key) { return asInt(answer.value(key, Row())); };
        const qint64 sent = count("sent");
        if (dependencies_.track && sent > 0)
            dependencies_.track(u"invoice_sent"_s, Row{{"count", sent}});
        if (sent > 0)
            toastService().logInfo(dialogParent(),
                                   name.isEmpty() ? created + u" Sie wurde verschickt."_s
                                                  : created + u" Sie wurde an den Patienten "_s + name + u" verschickt."_s);
        else if (count("queued") > 0) // prepared on a device that does not send
            toastService().logInfo(dialogParent(), created + u" Die E-Mail wartet auf den Versand (Nachrichten › E-Mail)."_s);
        else if (count("letters") > 0)
            toastService().logInfo(dialogParent(), created + u' ' + (name.isEmpty() ? u"Der Patient"_s : name)
                                                       + u" bekommt Post statt E-Mail — die Rechnung liegt jetzt im Briefversand."_s);
        else
            handOut(created + u" Nicht versendet – drucken oder als PDF speichern."_s, false);
    }
    // The flag is reset before close_, which may end the editor's life, so nothing here touches a
    // member after that call. The editor closes even when the mail did not go out, because the
    // invoice is final by then.
    setSaving(false);
    if (close_)
        close_();
}

// Closes the billing of a prescription by setting its closing time, without creating an invoice.
// It returns false without a message when there is no stored prescription or a save is running.
QCoro::Task<bool> InvoiceEditorViewModel::closeWithoutInvoice()
{
    const auto& prescription = state().prescription;
    if (!prescription || !prescription->prescription.id || state().isSaving)
        co_return false;
    const LifeGuard::Token alive = lifeToken();
    setSaving(true);
    // Resets the flag on each way out, including an exception from the update, which is passed on
    // to the caller. The guard holds its own copy of the token because it can run after the view
    // model is gone.
    const auto clear = qScopeGuard([this, alive] {
        if (alive)
            setSaving(false);
    });
    const Prescription closed =
        prescription->prescription.copyWith({.billingClosedAt = DateTime::now(*dependencies_.clock)});
    const bool updated = co_await dependencies_.updatePrescription(closed);
    if (!alive)
        co_return updated;
    if (updated)
        toastService().logInfo(dialogParent(), u"Rezept ohne Rechnung abgeschlossen."_s);
    else
        toastService().logError(dialogParent(), u"Rezept konnte nicht abgeschlossen werden."_s);
    co_return updated;
}

// Takes the first value from the observed patient and does not keep listening. The prescription's
// patient id serves when the state has no patient id; with neither, or without an observer, the
// result is empty.
QCoro::Task<std::optional<PatientWithDetails>> InvoiceEditorViewModel::loadPatientWithDetails()
{
    std::optional<qint64> patientId = state().patient ? state().patient->id : std::nullopt;
    if (!patientId && state().prescription)
        patientId = state().prescription->prescription.patientId;
    if (!patientId || !dependencies_.observePatient)
        co_return std::nullopt;
    co_return co_await first(dependencies_.observePatient(*patientId));
}

QCoro::Task<void> InvoiceEditorViewModel::openPatient()
{
    const LifeGuard::Token alive = lifeToken();
    const std::optional<PatientWithDetails> patient = co_await loadPatientWithDetails();
    // The callback is tested after the wait, right before use. Without details or navigation the
    // call ends quietly.
    if (!alive || !patient || !navigate_)
        co_return;
    // The route receives its own shared copy, so the opened page does not depend on this editor
    // staying alive.
    navigate_(PatientDetailRoute({.patientWithDetails = std::make_shared<const PatientWithDetails>(*patient)}));
}

QCoro::Task<void> InvoiceEditorViewModel::openPrescription()
{
    if (!state().prescription)
        co_return;
    const LifeGuard::Token alive = lifeToken();
    const std::optional<PatientWithDetails> patient = co_await loadPatientWithDetails();
    // The prescription is tested a second time because the state may have changed during the wait,
    // and it is dereferenced right below.
    if (!alive || !patient || !navigate_ || !state().prescription)
        co_return;
    navigate_(PrescriptionDetailRoute({.patient = std::make_shared<const PatientWithDetails>(*patient),
                                      .prescriptionWithDetails = std::make_shared<const PrescriptionWithDetails>(*state().prescription)}));
}
