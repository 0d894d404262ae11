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
#include "platform/async/detach.h"
#include "platform/errors/error_hook.h"
#include "platform/log/dev_log.h"
#include "platform/reactive/first.h"

using namespace Qt::StringLiterals;

namespace {

using Entities = std::shared_ptr<UniversalEntityService>;
using Children = std::shared_ptr<UniversalOneToManyService>;

template<class T>
QCoro::Task<std::vector<T>> allOf(Entities entities)
{
    co_return co_await entities->getAll<T>();
}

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

// One backend transaction for the invoice and its items; the answer is mirrored locally at once.
QCoro::Task<std::optional<SavedInvoice>> saveWithItems(std::shared_ptr<BackendClient> backend, Entities entities,
                                                       Children children, Invoice invoice,
                                                       std::vector<InvoiceItem> items)
{
    Row answer;
    try {
        Row rows = Row::array();
        for (const InvoiceItem& item : items) {
            Row json = item.toJson();
            json.erase("id");
            json.erase("invoice_id");
            rows.push_back(std::move(json));
        }
        Row params = Row::object();
        params["p_invoice"] = invoice.toJson();
        params["p_items"] = std::move(rows);
        QCoro::Task<Row> call = backend->rpc(u"save_invoice_with_items"_s, std::move(params));
        answer = co_await call;
    } catch (...) {
        devLog(u"❌ save_invoice_with_items failed: "_s + describeError(std::current_exception()));
        co_return std::nullopt;
    }
    const Row stored = answer.is_object() ? answer.value("invoice", Row()) : Row();
    if (!stored.is_object()) {
        devLog(u"❌ save_invoice_with_items answered without the invoice"_s);
        co_return std::nullopt;
    }
    SavedInvoice saved;
    std::vector<Row> itemRows;
    for (const Row& row : answer.value("items", Row::array()))
        itemRows.push_back(row);
    std::vector<Invoice> mirrored;
    try {
        QCoro::Task<std::vector<Invoice>> mirroring = entities->mirrorStoredRows<Invoice>({stored});
        mirrored = co_await mirroring;
    } catch (...) {
        // Stored all the same: the realtime events bring the row into the mirror.
        devLog(u"⚠️ save_invoice_with_items: the invoice was not mirrored: "_s
               + describeError(std::current_exception()));
    }
    saved.invoice = mirrored.empty() ? Invoice::fromJson(stored) : mirrored.front();
    const qint64 id = saved.invoice.id.value_or(0);
    saved.itemCount = qsizetype(itemRows.size());
    QCoro::Task<void> mirroringItems = children->mirrorReplacedChildren<InvoiceItem>(id, std::move(itemRows));
    co_await mirroringItems;
    co_return saved;
}

QCoro::Task<bool> updateInvoice(Entities entities, Invoice invoice)
{
    co_return co_await entities->update(std::move(invoice));
}

QCoro::Task<bool> updatePrescription(Entities entities, Prescription prescription)
{
    co_return co_await entities->update(std::move(prescription));
}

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

QCoro::Task<QList<HeilpraktikerCatalogEntry>> loadCatalog(std::shared_ptr<BackendClient> backend)
{
    co_return co_await HeilpraktikerCatalogLoader::load(*backend);
}

} // namespace

QWidget* createInvoiceEditorScreen(ServiceLocator& locator, const PageRouteInfo& route)
{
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
    d.appointmentIdsWithoutPrescription = args.appointmentIdsWithoutPrescription.value_or(QList<qint64>{});
    d.manualPatientId = args.manualPatientId;
    d.noShowAppointmentId = args.noShowAppointmentId;
    d.toasts = locator.getShared<ToastService>();
    if (auto clock = locator.getSharedIfRegistered<Clock>())
        d.clock = clock.get();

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
    if (auto patients = locator.getSharedIfRegistered<PatientService>())
        d.observePatient = [patients](qint64 id) { return patients->observePatientWithDetailsById(id); };
    if (auto therapists = locator.getSharedIfRegistered<TherapistService>())
        d.singleTherapistPractice = therapists->observeIsSingleTherapistPractice();

    d.saveInvoiceWithItems = [backend, entities, children](Invoice invoice, std::vector<InvoiceItem> items) {
        return saveWithItems(backend, entities, children, std::move(invoice), std::move(items));
    };
    d.updateInvoice = [entities](Invoice invoice) { return updateInvoice(entities, std::move(invoice)); };
    d.markAppointmentNonBillable = [entities](qint64 id) { return markNonBillable(entities, id); };
    d.updatePrescription = [entities](Prescription p) { return updatePrescription(entities, std::move(p)); };
    if (auto numbers = locator.getSharedIfRegistered<InvoiceNumberService>())
        d.assignInvoiceNumber = [numbers](qint64 id) { return assignNumber(numbers, id); };
    if (auto pdfs = locator.getSharedIfRegistered<InvoicePdfService>()) {
        d.createAndStorePdf = [pdfs](qint64 id) { return storedPdf(pdfs, id); };
        const std::shared_ptr<ToastService> toasts = d.toasts;
        d.printInvoice = [pdfs, toasts](qint64 id) { detach(printInvoicePdfWhereTheUserIs(pdfs, toasts, id)); };
        d.saveInvoicePdf = [pdfs, toasts](qint64 id) { detach(saveInvoicePdfWhereTheUserIs(pdfs, toasts, id)); };
    }
    d.invoke = [backend](QString name, Row body) { return invokeFunction(backend, std::move(name), std::move(body)); };
    if (auto tracking = locator.getSharedIfRegistered<TrackingService>())
        d.track = [tracking](QString event, Row properties) { tracking->track(event, std::move(properties)); };
    return new InvoiceEditorScreen(std::make_shared<InvoiceEditorViewModel>(std::move(d)));
}
