/*
 * Connects the history section to the program's services: what the locator has registered becomes
 * callbacks for reading audit pages, looking up names and opening a record. The lookups written
 * here take the first value of an observed stream and give up after a fixed wait. The callbacks
 * share ownership of the services they use, while the scheduler is a raw pointer that has to
 * outlive them. Openers run detached, so a tap returns at once.
 */
#include "app/ui/office/screens/shared/history/history_factory.h"

#include <chrono>

#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>
#include <QWidget>

#include "app/data/billing/invoice_format_utils.h"
#include "app/data/di/service_locator.h"
#include "app/data/services/appointments/appointment_service.h"
#include "app/data/services/patients/patient_service.h"
#include "app/data/services/prescriptions/prescription_service.h"
#include "app/data/services/therapists/therapist_service.h"
#include "app/data/services/universal/universal_entity_service.h"
#include "app/ui/office/navigation/navigation_utils.h"
#include "app/ui/office/navigation/routes.h"
#include "platform/async/detach.h"
#include "platform/async/with_timeout.h"
#include "platform/reactive/first.h"
#include "platform/time/scheduler.h"

namespace {

// Applies to each lookup by itself: two in a row, as for a prescription and its patient, can take
// up to 10 seconds together.
constexpr auto kLookupWait = std::chrono::seconds(5);

QCoro::Task<history_texts::RecordNames> recordNamesOf(std::shared_ptr<TherapistService> therapists,
                                                      std::shared_ptr<UniversalEntityService> entities, Scheduler* scheduler)
{
    history_texts::RecordNames names;
    // Each list on its own: one that does not come leaves only its records unnamed.
    if (therapists) try {
        const std::vector<TherapistWithDetails> all =
            co_await withTimeout(first(therapists->observeTherapistsWithDetails()), kLookupWait, *scheduler);
        for (const TherapistWithDetails& entry : all) {
            // Entries without an id are skipped, since the map is keyed by it. The trim removes
            // the joining space when one part is blank: an empty first name and "Muster" give
            // "Muster".
            if (entry.therapist.id)
                names.therapists.insert(*entry.therapist.id,
                                        (entry.therapist.firstName + QStringLiteral(" ") + entry.therapist.lastName).trimmed());
        }
    } catch (...) {
    }
    if (entities) try {
        // Drafts too: the number the invoice list shows for them, not their row id.
        const std::vector<Invoice> invoices = co_await withTimeout(first(entities->observe<Invoice>()), kLookupWait, *scheduler);
        for (const Invoice& invoice : invoices) {
            if (invoice.id)
                names.invoices.insert(*invoice.id, formatInvoiceNumber(invoice));
        }
    } catch (...) {
    }
    co_return names;
}

// A prescription's page needs its patient too; either one missing within the wait opens nothing.
QCoro::Task<void> openPrescription(QPointer<const QWidget> context, std::shared_ptr<PrescriptionService> prescriptions,
                                   std::shared_ptr<PatientService> patients, Scheduler* scheduler, qint64 id)
{
    // Filled by the two lookups and read after them. The services and the id came in by value,
    // because the caller detaches this coroutine and returns while it waits.
    std::optional<PrescriptionWithDetails> prescription;
    std::optional<PatientWithDetails> patient;
    try {
        QCoro::Task<PrescriptionWithDetails> waiting =
            withTimeout(first(prescriptions->observePrescriptionWithDetailsById(id)), kLookupWait, *scheduler);
        prescription = co_await std::move(waiting);
        // Without a patient id there is nothing to look up in the second step, so no second wait
        // starts.
        if (!prescription->prescription.patientId)
            co_return;
        QCoro::Task<std::optional<PatientWithDetails>> owner = withTimeout(
            first(patients->observePatientWithDetailsById(*prescription->prescription.patientId)), kLookupWait, *scheduler);
        patient = co_await std::move(owner);
    } catch (...) {
        co_return;
    }
    // The context is a QPointer and turns null when its widget is deleted during the waits, so it
    // is tested after the last one. An empty patient means that the lookup answered but found
    // nobody.
    if (!patient || !context)
        co_return;
    navigate(context, PrescriptionDetailRoute({.patient = std::make_shared<const PatientWithDetails>(*patient),
                                               .prescriptionWithDetails =
                                                   std::make_shared<const PrescriptionWithDetails>(*prescription)}));
}

// Finds the appointment by searching the first list the service delivers; an id that is not in it,
// a failed lookup or a vanished context opens nothing.
QCoro::Task<void> openAppointment(QPointer<const QWidget> context, std::shared_ptr<AppointmentService> appointments,
                                  Scheduler* scheduler, qint64 id)
{
    std::optional<AppointmentWithDetails> found;
    try {
        QCoro::Task<std::vector<AppointmentWithDetails>> waiting =
            withTimeout(first(appointments->observeAppointmentsWithDetails()), kLookupWait, *scheduler);
        std::vector<AppointmentWithDetails> all = co_await std::move(waiting);
        for (AppointmentWithDetails& entry : all) {
            if (entry.appointment.id == id) {
                // The list is local to this coroutine, so the match can be moved out; the loop
                // ends before the emptied entry could be read again.
                found = std::move(entry);
                break;
            }
        }
    } catch (...) {
        co_return;
    }
    if (!found || !context)
        co_return;
    navigate(context, AppointmentDetailRoute({.appointment = std::make_shared<const AppointmentWithDetails>(*found)}));
}

} // namespace

HistorySection::Dependencies historySectionDependencies(ServiceLocator& locator)
{
    HistorySection::Dependencies d;
    // Without an audit service fetchPage stays empty, and the section then shows its load error
    // instead of entries.
    if (const auto audit = locator.getSharedIfRegistered<AuditService>())
        d.fetchPage = [audit](int offset, AuditService::Filter filter) { return audit->fetchPage(offset, std::move(filter)); };
    Scheduler* scheduler = locator.isRegistered<Scheduler>() ? &locator.get<Scheduler>() : &Scheduler::system();
    d.recordNames = [therapists = locator.getSharedIfRegistered<TherapistService>(),
                     entities = locator.getSharedIfRegistered<UniversalEntityService>(), scheduler] {
        return recordNamesOf(therapists, entities, scheduler);
    };
    // Invoices open by id alone, patients and therapists through by-id helpers; prescriptions and
    // appointments are loaded first because their routes take whole objects. A table without a
    // branch, or one whose services are not registered, makes the tap do nothing.
    d.openRecord = [prescriptions = locator.getSharedIfRegistered<PrescriptionService>(),
                    patients = locator.getSharedIfRegistered<PatientService>(),
                    appointments = locator.getSharedIfRegistered<AppointmentService>(),
                    scheduler](const QWidget* context, const AuditEntry& entry) {
        if (!entry.recordId)
            return;
        const qint64 id = *entry.recordId;
        if (entry.tableName == QStringLiteral("invoice"))
            navigate(context, InvoiceDetailRoute({.invoiceId = id}));
        else if (entry.tableName == QStringLiteral("patient"))
            detach(openPatientDetailById(context, id));
        else if (entry.tableName == QStringLiteral("therapist"))
            detach(openTherapistDetailById(context, id));
        else if (entry.tableName == QStringLiteral("prescription") && prescriptions && patients)
            detach(openPrescription(context, prescriptions, patients, scheduler, id));
        else if (entry.tableName == QStringLiteral("appointment") && appointments)
            detach(openAppointment(context, appointments, scheduler, id));
    };
    return d;
}

QWidget* createPracticeHistoryPage(ServiceLocator& locator)
{
    auto* content = new QWidget;
    content->setAutoFillBackground(false);
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(16, 16, 16, 16);
    // Empty options leave table and record unset, so the filter narrows nothing, the section draws
    // its card and its entries can be tapped.
    layout->addWidget(new HistorySection(historySectionDependencies(locator), {}));
    // Takes the spare height, so a short history stays at the top of the page.
    layout->addStretch(1);
    auto* scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("PracticeHistoryPage"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setAutoFillBackground(false);
    scroll->viewport()->setAutoFillBackground(false);
    scroll->setWidget(content);
    return scroll;
}
