/*
 * Connects the invoice editor's view model to the app's services. createInvoiceEditorScreen()
 * takes the services from the locator, fills InvoiceEditorViewModel::Dependencies with lambdas
 * that capture them, and hands the result to a new screen. Most of the lambdas call one of the
 * small coroutines in the anonymous namespace, which do the actual waiting. Saving goes through
 * saveWithItems(), which sends invoice and items in one backend call and then copies the answer
 * into the local mirror.
 */
#include "app/ui/office/screens/invoice/invoice_editor/invoice_editor_registration.h"

#include "app/data/billing/heilpraktiker/heilpraktiker_catalog_loader.h"
#include "app/data/billing/invoice_number_service.h"
#include "app/data/di/service_locator.h"
#include "app/data/documents/invoice_pdf/invoice_pdf_service.h"
#include "app/data/services/appointments/appointment_service.h"
#include "app/data/services/office/office_service.h"
#include "app/data/services/patients/patient_service.h"
#include "app/data/services/prescriptions/prescription_service.h"
#include "app/data/services/therapists/therapist_service.h"
#include "app/data/services/universal/universal_entity_service.h"
#include "app/data/services/universal/universal_one_to_many_service.h"
#include "app/ui/office/navigation/routes.h"
#include "app/ui/office/screens/invoice/invoice_editor/invoice_editor_screen.h"
#include "app/ui/office/screens/invoice/invoice_pdf_hand_out.h"
#include "app/ui/shared/main/tracking_service.h"
#include "app/ui/shared/views/dialogs/merging_save.h"
#include "platform/async/detach.h"
#include "platform/errors/error_hook.h"
#include "platform/log/dev_log.h"
#include "platform/reactive/first.h"

using namespace Qt::StringLiterals;

namespace {

using Entities = std::shared_ptr<UniversalEntityService>;
using Children = std::shared_ptr<UniversalOneToManyService>;

// The service is taken by value on purpose: a coroutine keeps its parameters in its frame until it
// ends, but not the captures of a lambda that called it. The shared_ptr therefore keeps the
// service alive while the load is pending. The helpers below follow the same pattern.
template<class T>
QCoro::Task<std::vector<T>> allOf(Entities entities)
{
    co_return co_await entities->getAll<T>();
}

// Turns a live stream into a single read: the first value is returned and later changes do not
// reach the caller.
template<class T>
QCoro::Task<std::optional<T>> byId(Entities entities, qint64 id)
{
    co_return co_await first(entities->observeById<T>(id));
}

template<class T>
QCoro::Task<std::vector<T>> childrenOf(Children children, qint64 parentId)
{
    co_return co_await children->getAllForParent<T>(parentId);
}

// The stream is owned by this coroutine and moved on into first(), so callers can pass a
// temporary.
template<class T>
QCoro::Task<std::vector<T>> firstList(Stream<std::vector<T>> stream)
{
    co_return co_await first(std::move(stream));
}

// The prescription with its details; none when the row is missing or deleted (the details stream would
// never answer for it).
QCoro::Task<std::optional<PrescriptionWithDetails>> prescriptionWithDetails(Entities entities,
                                                                            std::shared_ptr<PrescriptionService> prescriptions,
                                                                            qint64 id)
{
    const std::optional<Prescription> row = co_await first(entities->observeById<Prescription>(id));
    if (!row)
        co_return std::nullopt;
    co_return co_await first(prescriptions->observePrescriptionWithDetailsById(id));
}

QCoro::Task<std::optional<Office>> officeOf(std::shared_ptr<OfficeService> office)
{
    co_return co_await office->getOffice();
}

QCoro::Task<std::optional<qint64>> officeIdOf(std::shared_ptr<OfficeService> office)
{
    co_return co_await office->getOfficeIdOrNull();
}

// Turns the items into the rows sent to the backend, in the order of the vector. No items give an
// empty array rather than null.
Row invoiceItemRowsOf(const std::vector<InvoiceItem>& items)
{
    Row rows = Row::array();
    for (const InvoiceItem& item : items) {
        Row json = item.toJson();
        // The items are replaced as a whole, so the rows go out without their old id and without a
        // link to an invoice; for a new invoice there is no id to link to yet.
        json.erase("id");
        json.erase("invoice_id");
        rows.push_back(std::move(json));
    }
    return rows;
}

// The function's answer: the invoice row, and its items in `itemsOut`.
QCoro::Task<std::optional<Row>> callSaveInvoiceWithItems(std::shared_ptr<BackendClient> backend, Row invoice, Row items,
                                                  Row expectedUpdatedAt, std::shared_ptr<Row> itemsOut)
{
    Row params = Row::object();
    params["p_invoice"] = std::move(invoice);
    params["p_items"] = std::move(items);
    // The parameter is left out when there is nothing to compare with, as for a new invoice,
    // instead of being sent as null.
    if (!expectedUpdatedAt.is_null())
        params["p_expected_updated_at"] = std::move(expectedUpdatedAt);
    QCoro::Task<Row> call = backend->rpc(u"save_invoice_with_items"_s, std::move(params));
    const Row answer = co_await call;
    // An answer that is no object, or has no invoice object in it, counts as a failed save.
    // itemsOut is then left untouched, so it still holds the caller's empty array. An exception
    // from the call passes through to the caller.
    const Row stored = answer.is_object() ? answer.value("invoice", Row()) : Row();
    if (!stored.is_object()) {
        devLog(u"❌ save_invoice_with_items answered without the invoice"_s);
        co_return std::nullopt;
    }
    *itemsOut = answer.value("items", Row::array());
    co_return stored;
}

// `items` is a reference, so the caller has to keep the array alive while this runs. Both calls in
// saveWithItems() do so through itemsOut, which they hold until the task is finished.
QCoro::Task<void> mirrorInvoiceItems(Children children, qint64 invoiceId, const Row& items)
{
    std::vector<Row> itemRows;
    for (const Row& row : items)
        itemRows.push_back(row);
    QCoro::Task<void> mirroringItems = children->mirrorReplacedChildren<InvoiceItem>(invoiceId, std::move(itemRows));
    co_await mirroringItems;
}

// One backend transaction for the invoice and its items; the answer is mirrored locally at once. A draft
// that exists sends only the invoice's columns changed since `loaded`, on condition that nobody changed
// the invoice meanwhile in the same columns (else the user chooses); the items are replaced either way.
QCoro::Task<InvoiceSaveOutcome> saveWithItems(std::shared_ptr<BackendClient> backend, Entities entities,
                                              Children children, std::optional<Invoice> loaded, Invoice invoice,
                                              std::vector<InvoiceItem> items, QWidget* context)
{
    // Returned unchanged this means a plain failure: nothing saved and no conflict. The early
    // returns below rely on that.
    InvoiceSaveOutcome outcome;
    // Shared, because the writer lambda fills it from inside the save while this coroutine reads
    // it afterwards.
    const auto itemsOut = std::make_shared<Row>(Row::array());
    // A loaded invoice without an id is treated like a new one and takes the path further down.
    if (loaded && loaded->id) {
        const qint64 id = *loaded->id;
        // Both sides are turned into rows by the same method, so the comparison finds real
        // differences and not differences of format.
        Row before = entities->plainRowOf(*loaded);
        Row changes = edit_merge::changedColumns(before, entities->plainRowOf(invoice));
        const Row itemRows = invoiceItemRowsOf(items);
        // The items are copied into each call rather than moved, so the writer still has them if
        // it is run again.
        UniversalEntityService::RowWriter write = [backend, id, itemRows, itemsOut](Row pending, Row expected) {
            // `pending` holds changed columns, so the id has to be added for the backend to know
            // which invoice is meant.
            pending["id"] = id;
            return callSaveInvoiceWithItems(backend, std::move(pending), itemRows, std::move(expected), itemsOut);
        };
        QCoro::Task<SaveResult<Invoice>> saving = saveMergingChanges<Invoice>(
            entities, context, askEditConflict, id, std::move(before), std::move(changes),
            MergingSaveTexts{.subject = u"Diese Rechnung"_s, .name = loaded->publicInvoiceNumber.value_or(QString())},
            std::move(write));
        const SaveResult<Invoice> result = co_await saving;
        // Flagged separately, so the caller can tell a save stopped by a conflict from one that
        // failed.
        if (result.kind == SaveResult<Invoice>::Kind::conflict) {
            outcome.stoppedByConflict = true;
            co_return outcome;
        }
        // Success without the stored row is treated as a failure too, because the outcome below is
        // built from that row.
        if (!result.isStored() || !result.stored)
            co_return outcome;
        QCoro::Task<void> mirroring = mirrorInvoiceItems(children, id, *itemsOut);
        co_await mirroring;
        // The count comes from the items in the answer, not from those that were sent.
        outcome.saved = SavedInvoice{*result.stored, qsizetype(itemsOut->size())};
        co_return outcome;
    }

    std::optional<Row> stored;
    // A new invoice is sent with all its columns and a null row for the expected time stamp, as
    // there is no earlier state to conflict with. An exception is logged and becomes a plain
    // failure.
    try {
        QCoro::Task<std::optional<Row>> call = callSaveInvoiceWithItems(backend, invoice.toJson(), invoiceItemRowsOf(items), Row(), itemsOut);
        stored = co_await call;
    } catch (...) {
        devLog(u"❌ save_invoice_with_items failed: "_s + describeError(std::current_exception()));
        co_return outcome;
    }
    if (!stored)
        co_return outcome;
    SavedInvoice saved;
    // Declared outside the try block so that it is simply empty when mirroring throws; from here
    // on the invoice counts as saved.
    std::vector<Invoice> mirrored;
    try {
        QCoro::Task<std::vector<Invoice>> mirroring = entities->mirrorStoredRows<Invoice>({*stored});
        mirrored = co_await mirroring;
    } catch (...) {
        // Stored all the same: the realtime events bring the row into the mirror.
        devLog(u"⚠️ save_invoice_with_items: the invoice was not mirrored: "_s
               + describeError(std::current_exception()));
    }
    // Without a mirrored row the invoice is read from the backend's answer, so it still carries
    // what was stored, including the id used for the items below.
    saved.invoice = mirrored.empty() ? Invoice::fromJson(*stored) : mirrored.front();
    saved.itemCount = qsizetype(itemsOut->size());
    QCoro::Task<void> mirroringItems = mirrorInvoiceItems(children, saved.invoice.id.value_or(0), *itemsOut);
    co_await mirroringItems;
    outcome.saved = saved;
    co_return outcome;
}

// Passes the whole invoice to the service, unlike markNonBillable(), which names a single column.
QCoro::Task<bool> updateInvoice(Entities entities, Invoice invoice)
{
    co_return co_await entities->update(std::move(invoice));
}

QCoro::Task<bool> updatePrescription(Entities entities, Prescription prescription)
{
    co_return co_await entities->update(std::move(prescription));
}

// Sends just this one field, so the appointment's other columns are not part of the update and no
// loaded appointment is needed.
QCoro::Task<bool> markNonBillable(Entities entities, qint64 id)
{
    Row fields = Row::object();
    fields["non_billable"] = true;
    co_return co_await entities->updateFields<Appointment>(id, std::move(fields));
}

QCoro::Task<std::optional<QString>> assignNumber(std::shared_ptr<InvoiceNumberService> numbers, qint64 id)
{
    co_return co_await numbers->assign(id);
}

QCoro::Task<std::optional<InvoicePdfDocument>> storedPdf(std::shared_ptr<InvoicePdfService> pdfs, qint64 id)
{
    co_return co_await pdfs->createAndStoreDocumentForInvoiceId(id);
}

QCoro::Task<FunctionResponse> invokeFunction(std::shared_ptr<BackendClient> backend, QString name, Row body)
{
    co_return co_await backend->invoke(std::move(name), std::move(body));
}

// The loader gets a plain reference to the client; the shared_ptr parameter in this frame keeps
// the client alive until the load has finished.
QCoro::Task<QList<HeilpraktikerCatalogEntry>> loadCatalog(std::shared_ptr<BackendClient> backend)
{
    co_return co_await HeilpraktikerCatalogLoader::load(*backend);
}

} // namespace

QWidget* createInvoiceEditorScreen(ServiceLocator& locator, const PageRouteInfo& route)
{
    // Null when the route has no arguments of this type; the editor then starts with default
    // arguments. They are copied, so nothing below depends on the lifetime of the route.
    const auto* found = route.argsAs<InvoiceEditorRouteArgs>();
    const InvoiceEditorRouteArgs args = found ? *found : InvoiceEditorRouteArgs{};
    const Entities entities = locator.getShared<UniversalEntityService>();
    const Children children = locator.getShared<UniversalOneToManyService>();
    const std::shared_ptr<BackendClient> backend = locator.getShared<BackendClient>();
    const std::shared_ptr<OfficeService> office = locator.getShared<OfficeService>();
    const std::shared_ptr<PrescriptionService> prescriptions = locator.getShared<PrescriptionService>();
    const std::shared_ptr<AppointmentService> appointments = locator.getShared<AppointmentService>();

    InvoiceEditorViewModel::Dependencies d;
    d.prescriptionId = args.prescriptionId;
    // A missing list and an empty one look the same to the view model.
    d.appointmentIdsWithoutPrescription = args.appointmentIdsWithoutPrescription.value_or(QList<qint64>{});
    d.manualPatientId = args.manualPatientId;
    d.noShowAppointmentId = args.noShowAppointmentId;
    d.toasts = locator.getShared<ToastService>();
    // A raw pointer is stored here, so the view model does not share ownership of the clock; the
    // locator has to keep it for as long as the screen is in use. If none is registered, the
    // default of Dependencies stays.
    if (auto clock = locator.getSharedIfRegistered<Clock>())
        d.clock = clock.get();

    // The loaders below do nothing yet: a query starts when the view model calls the function, and
    // each call reads afresh.
    d.serviceBlocks = [entities] { return allOf<HeilpraktikerServiceBlock>(entities); };
    d.prescriptionWithDetails = [entities, prescriptions](qint64 id) {
        return prescriptionWithDetails(entities, prescriptions, id);
    };
    d.appointmentsForPrescription = [appointments](qint64 id) {
        return firstList(appointments->observeAppointmentsForPrescriptionForPatient(id));
    };
    d.appointmentsWithDetails = [appointments] { return firstList(appointments->observeAppointmentsWithDetails()); };
    d.invoices = [entities] { return allOf<Invoice>(entities); };
    d.treatments = [entities] { return allOf<Treatment>(entities); };
    d.office = [office] { return officeOf(office); };
    d.officeId = [office] { return officeIdOf(office); };
    d.patient = [entities](qint64 id) { return byId<Patient>(entities, id); };
    d.appointment = [entities](qint64 id) { return byId<Appointment>(entities, id); };
    d.accidentInsurers = [entities] { return allOf<AccidentInsurer>(entities); };
    d.invoiceItems = [children](qint64 id) { return childrenOf<InvoiceItem>(children, id); };
    d.heilpraktikerItems = [children](qint64 id) { return childrenOf<AppointmentHeilpraktikerItem>(children, id); };
    d.serviceBlockItems = [children](qint64 id) { return childrenOf<HeilpraktikerServiceBlockItem>(children, id); };
    d.heilpraktikerCatalog = [backend] { return loadCatalog(backend); };
    // Services looked up with getSharedIfRegistered() are optional, and the matching dependency
    // keeps its default without them. Unlike d.patient, which reads once, this one returns the
    // live stream.
    if (auto patients = locator.getSharedIfRegistered<PatientService>())
        d.observePatient = [patients](qint64 id) { return patients->observePatientWithDetailsById(id); };
    // Here the stream itself is stored, made once at this point, and not a function that makes
    // one.
    if (auto therapists = locator.getSharedIfRegistered<TherapistService>())
        d.singleTherapistPractice = therapists->observeIsSingleTherapistPractice();

    // `context` is the widget handed to saveMergingChanges() along with askEditConflict; it plays
    // no part when a new invoice is saved.
    d.saveInvoiceWithItems = [backend, entities, children](std::optional<Invoice> loaded, Invoice invoice,
                                                           std::vector<InvoiceItem> items, QWidget* context) {
        return saveWithItems(backend, entities, children, std::move(loaded), std::move(invoice), std::move(items), context);
    };
    d.updateInvoice = [entities](Invoice invoice) { return updateInvoice(entities, std::move(invoice)); };
    d.markAppointmentNonBillable = [entities](qint64 id) { return markNonBillable(entities, id); };
    d.updatePrescription = [entities](Prescription p) { return updatePrescription(entities, std::move(p)); };
    if (auto numbers = locator.getSharedIfRegistered<InvoiceNumberService>())
        d.assignInvoiceNumber = [numbers](qint64 id) { return assignNumber(numbers, id); };
    // Without the PDF service, creating, printing and saving the PDF all stay unset together.
    if (auto pdfs = locator.getSharedIfRegistered<InvoicePdfService>()) {
        d.createAndStorePdf = [pdfs](qint64 id) { return storedPdf(pdfs, id); };
        // The lambdas hold the toast service directly and not through d, which is moved into the
        // view model at the end.
        const std::shared_ptr<ToastService> toasts = d.toasts;
        // detach() lets the task run on its own, so the function returns at once and its caller
        // gets no result. The task receives its own shared pointers to both services.
        d.printInvoice = [pdfs, toasts](qint64 id) { detach(printInvoicePdfWhereTheUserIs(pdfs, toasts, id)); };
        d.saveInvoicePdf = [pdfs, toasts](qint64 id) { detach(saveInvoicePdfWhereTheUserIs(pdfs, toasts, id)); };
    }
    d.invoke = [backend](QString name, Row body) { return invokeFunction(backend, std::move(name), std::move(body)); };
    if (auto tracking = locator.getSharedIfRegistered<TrackingService>())
        d.track = [tracking](QString event, Row properties) { tracking->track(event, std::move(properties)); };
    // The move empties d, so all dependencies have to be set before this line. The screen is
    // created without a parent; the caller has to take ownership of it.
    return new InvoiceEditorScreen(std::make_shared<InvoiceEditorViewModel>(std::move(d)));
}
