/*
 * Turns everything around the editor's view model into plain fields that a test can set and read.
 * A test fills the world, then calls one of the open functions, which build closures over those
 * fields, create the view model from them and drain the event loop. The closures look at the
 * fields when they are called, so a switch flipped after opening counts from the next call on, and
 * the world has to stay in place while the view model lives. The free helpers share fixed ids
 * (office 1, patient 7, therapist 3, prescription 20), which is what ties their records together.
 */
#pragma once

// The invoice editor's view model over an in-memory practice: its prescriptions, appointments, invoices and
// positions kept as a backend keeps them (ids given on insert, positions replaced whole), with scripted
// failures and answers of the send function, and records of what the editor sent and tracked.

#include <algorithm>
#include <map>
#include <memory>
#include <vector>

#include <QCoro/QCoroTask>

#include "app/ui/office/screens/invoice/invoice_editor/invoice_editor_view_model.h"
#include "backend/function_registry.h"
#include "platform/errors/errors.h"
#include "platform/reactive/subjects.h"
#include "platform/time/fake_scheduler.h"
#include "tests/app/shell/fake_toast_service.h"
#include "tests/support/event_loop.h"
#include "tests/support/fake_time.h"

namespace invoice_editor_test {

using namespace Qt::StringLiterals;
using lumrik::test::drainEvents;

// Takes its argument by value, so the coroutine holds its own copy. A closure that passes a field
// of the world thus hands out a snapshot, and later changes to the field don't reach an answer
// already given.
template<class T>
inline QCoro::Task<T> ready(T value)
{
    co_return value;
}

inline Treatment treatment(qint64 id, const QString& name, qint64 priceCents)
{
    Treatment t;
    t.id = id;
    t.name = name;
    t.priceCents = priceCents;
    return t;
}

// The default id has to match the patient id written into visits, prescriptions and stored
// invoices below, or the lookup by id in the world finds nobody.
inline Patient patient(qint64 id = 7)
{
    Patient p;
    p.id = id;
    p.officeId = 1;
    p.firstName = u"Mia"_s;
    p.lastName = u"Berger"_s;
    p.gender = u"weiblich"_s;
    p.street = u"Lindenweg"_s;
    p.houseNumber = u"3"_s;
    p.zip = u"70176"_s;
    p.city = u"Stuttgart"_s;
    p.insuranceType = u"selfPayer"_s;
    return p;
}

// An appointment of the patient on 2025-03-(day) at 9:00.
inline AppointmentWithDetails visit(qint64 id, int day, std::vector<Treatment> treatments = {},
                                    const QString& status = QStringLiteral("completed"))
{
    AppointmentWithDetails a;
    a.appointment.id = id;
    a.appointment.officeId = 1;
    a.appointment.patientId = 7;
    a.appointment.therapistId = 3;
    // Ties the visit to the id that prescription() uses; a test about another prescription has to
    // overwrite it.
    a.appointment.prescriptionId = 20;
    a.appointment.start = DateTime::local(2025, 3, day, 9);
    a.appointment.end = DateTime::local(2025, 3, day, 10);
    a.appointment.status = status;
    a.patient = patient();
    a.treatments = std::move(treatments);
    a.therapist.id = 3;
    return a;
}

inline PrescriptionWithDetails prescription(std::vector<Treatment> treatments = {})
{
    PrescriptionWithDetails p;
    p.prescription.id = 20;
    p.prescription.officeId = 1;
    p.prescription.patientId = 7;
    p.prescription.insuredType = u"selfPayer"_s;
    p.prescription.doctor = u"Dr. Hahn"_s;
    p.prescription.date = DateTime::local(2025, 2, 20);
    p.treatments = std::move(treatments);
    return p;
}

// The id comes from the caller and doesn't move the world's id counter. Ids up to 500 stay clear
// of those given on insert, which start at 501.
inline Invoice storedInvoice(qint64 id, const QString& status, const DateTime& created, qint64 prescriptionId = 20)
{
    Invoice i;
    i.id = id;
    i.officeId = 1;
    i.patientId = 7;
    i.prescriptionId = prescriptionId;
    i.status = status;
    i.createdAt = created;
    return i;
}

// Derives the total from the other two values: 2 units at 3085 cents give 6170. The editor sees
// the item only if the test also files it in the world's items under the same invoice id.
inline InvoiceItem storedItem(qint64 invoiceId, const QString& description, qint64 quantity, qint64 price)
{
    InvoiceItem item;
    item.invoiceId = invoiceId;
    item.officeId = 1;
    item.description = description;
    item.quantity = quantity;
    item.unitPriceCents = price;
    item.totalCents = quantity * price;
    return item;
}

struct EditorWorld {
    // Fixed at 2 April 2025, 10:00 local time, so the March visits lie in the past.
    FakeClock clock{DateTime::local(2025, 4, 2, 10).microsecondsSinceEpoch()};
    std::shared_ptr<FakeToastService> toasts = std::make_shared<FakeToastService>();

    // The practice.
    std::optional<PrescriptionWithDetails> storedPrescription = prescription();
    std::vector<AppointmentWithDetails> appointments;
    std::vector<Treatment> treatments;
    std::vector<HeilpraktikerServiceBlock> blocks;
    std::map<qint64, std::vector<HeilpraktikerServiceBlockItem>> blockItems;
    std::map<qint64, std::vector<AppointmentHeilpraktikerItem>> heilpraktikerItems;
    std::optional<Office> office = defaultOffice();
    std::vector<Patient> patients{patient()};
    std::vector<AccidentInsurer> insurers;
    QList<HeilpraktikerCatalogEntry> catalog;

    // The backend's rows.
    std::vector<Invoice> invoices;
    std::map<qint64, std::vector<InvoiceItem>> items;
    std::map<qint64, QString> numbers;
    // One counter serves invoices and positions, raised before use. A new invoice with two
    // positions becomes 501 with rows 502 and 503; saving it again gives the rows 504 and 505.
    qint64 nextId = 500;
    // Counts successful saves of an invoice with its positions; a failed save returns before
    // reaching it.
    int itemReplacements = 0;
    std::vector<qint64> markedNonBillable;
    std::vector<Prescription> updatedPrescriptions;

    // Scripted failures and answers.
    int failSaves = 0;
    // Fails saves of invoices that already have an id, plain invoice updates and prescription
    // updates. Inserting a new invoice still works.
    bool failUpdates = false;
    // A device without a mail server answers as the embedded backend does.
    FunctionResponse answer{503, Row{{"ok", false}, {"error", unavailableFunctionMessage(u"send_invoice_email"_s)->toStdString()}}};
    bool pdfFails = false;
    // Only the update that makes an invoice final fails.
    bool failIssuing = false;
    std::vector<Row> sentBodies;
    std::vector<std::pair<QString, Row>> tracked;
    QByteArray pdfBytes = "%PDF-1.4 invoice";
    std::vector<PageRouteInfo> routes;
    int closes = 0;
    // The toast buttons pressed after finalising: "print" or "save", with the invoice's id.
    std::vector<std::pair<QString, qint64>> handedOut;

    // Declared last and so destroyed first, while the fields its closures point to still exist.
    std::unique_ptr<InvoiceEditorViewModel> vm;

    static Office defaultOffice()
    {
        Office o;
        o.id = 1;
        o.name = u"Praxis Sonnenhof"_s;
        o.street = u"Hauptstraße"_s;
        o.houseNumber = u"5"_s;
        o.zip = u"70173"_s;
        o.city = u"Stuttgart"_s;
        o.invoiceIban = u"DE89 3704 0044 0532 0130 00"_s;
        o.invoiceBic = u"COBADEFFXXX"_s;
        return o;
    }

    // Leaves out rows flagged as deleted, as the editor's invoice list is read through here. The
    // rows stay in the vector, so a test can still inspect them and an update can still find them.
    std::vector<Invoice> liveInvoices() const
    {
        std::vector<Invoice> live;
        for (const Invoice& i : invoices) {
            if (!i.deleted)
                live.push_back(i);
        }
        return live;
    }

    InvoiceEditorViewModel::Dependencies dependencies()
    {
        InvoiceEditorViewModel::Dependencies d;
        d.toasts = toasts;
        d.clock = &clock;
        d.serviceBlocks = [this] { return ready(blocks); };
        d.prescriptionWithDetails = [this](qint64 id) {
            return ready(storedPrescription && storedPrescription->prescription.id == id ? storedPrescription
                                                                                         : std::optional<PrescriptionWithDetails>());
        };
        // Ignores the prescription id and hands out every appointment, so a visit of another
        // prescription placed in the world is returned here too.
        d.appointmentsForPrescription = [this](qint64) { return ready(appointments); };
        d.appointmentsWithDetails = [this] { return ready(appointments); };
        d.invoices = [this] { return ready(liveInvoices()); };
        d.treatments = [this] { return ready(treatments); };
        d.office = [this] { return ready(office); };
        // Stays 1 even when a test empties the office, which allows a known office id with no
        // office record behind it.
        d.officeId = [] { return ready(std::optional<qint64>(1)); };
        d.patient = [this](qint64 id) {
            for (const Patient& p : patients) {
                if (p.id == id)
                    return ready(std::optional<Patient>(p));
            }
            return ready(std::optional<Patient>());
        };
        d.appointment = [this](qint64 id) {
            for (const AppointmentWithDetails& a : appointments) {
                if (a.appointment.id == id)
                    return ready(std::optional<Appointment>(a.appointment));
            }
            return ready(std::optional<Appointment>());
        };
        d.accidentInsurers = [this] { return ready(insurers); };
        // Looking up an unknown id yields an empty list, and leaves an empty entry in the map. The
        // two lookups below work alike.
        d.invoiceItems = [this](qint64 id) { return ready(items[id]); };
        d.heilpraktikerItems = [this](qint64 id) { return ready(heilpraktikerItems[id]); };
        d.serviceBlockItems = [this](qint64 id) { return ready(blockItems[id]); };
        d.heilpraktikerCatalog = [this] { return ready(catalog); };
        // All or nothing, as the backend's one transaction.
        d.saveInvoiceWithItems = [this](std::optional<Invoice>, Invoice invoice, std::vector<InvoiceItem> rows, QWidget*) {
            // Checked before anything is written, so a failure leaves rows, positions and counters
            // as they were. With failSaves at 2 the first two saves fail and the third goes
            // through; the max keeps the counter at zero when only failUpdates caused the failure.
            if (failSaves > 0 || (invoice.id && failUpdates)) {
                failSaves = std::max(0, failSaves - 1);
                return ready(InvoiceSaveOutcome{});
            }
            // An id means overwriting the stored row, and an id that isn't stored fails without
            // inserting. Without an id the invoice is added and gets the next one.
            if (invoice.id) {
                const auto stored = std::find_if(invoices.begin(), invoices.end(),
                                                 [&](const Invoice& i) { return i.id == invoice.id; });
                if (stored == invoices.end())
                    return ready(InvoiceSaveOutcome{});
                *stored = invoice;
            } else {
                invoice.id = ++nextId;
                invoices.push_back(invoice);
            }
            ++itemReplacements;
            // Rows get fresh ids on each save and are bound to the invoice here, so whatever ids
            // the editor passed in are lost. A test must not expect a position to keep its id
            // across saves.
            for (InvoiceItem& row : rows) {
                row.id = ++nextId;
                row.invoiceId = *invoice.id;
            }
            items[*invoice.id] = rows;
            return ready(InvoiceSaveOutcome{SavedInvoice{invoice, qsizetype(rows.size())}});
        };
        d.updateInvoice = [this](Invoice invoice) {
            // With failIssuing set, an update that leaves the status as it was, say a draft,
            // passes, while one carrying "issued" fails. The combined save above doesn't look at
            // this switch.
            if (failUpdates || (failIssuing && invoice.status == u"issued"))
                return ready(false);
            for (Invoice& stored : invoices) {
                if (stored.id == invoice.id) {
                    stored = invoice;
                    return ready(true);
                }
            }
            return ready(false);
        };
        // Records the id even if no appointment has it, and sets the flag on the stored visit so
        // that a later load sees it.
        d.markAppointmentNonBillable = [this](qint64 id) {
            markedNonBillable.push_back(id);
            for (AppointmentWithDetails& a : appointments) {
                if (a.appointment.id == id)
                    a.appointment.nonBillable = true;
            }
            return ready(true);
        };
        // Records the attempt before answering, so a refused update is listed as well. The stored
        // prescription isn't changed.
        d.updatePrescription = [this](Prescription p) {
            updatedPrescriptions.push_back(p);
            return ready(!failUpdates);
        };
        d.assignInvoiceNumber = [this](qint64 id) {
            // Asking again for the same invoice returns the number it already has. The right side
            // of the assignment is evaluated before the map gains its entry, so the first invoice
            // gets 2025-1 and the second 2025-2.
            if (!numbers.contains(id))
                numbers[id] = u"2025-%1"_s.arg(numbers.size() + 1);
            // Writes the number into the stored row too, so that reloading the invoices shows it.
            for (Invoice& stored : invoices) {
                if (stored.id == id)
                    stored.publicInvoiceNumber = numbers[id];
            }
            return ready(std::optional<QString>(numbers[id]));
        };
        d.createAndStorePdf = [this](qint64 id) {
            if (pdfFails)
                return ready(std::optional<InvoicePdfDocument>());
            return ready(std::optional<InvoicePdfDocument>(
                InvoicePdfDocument{pdfBytes, u"Rechnung_%1.pdf"_s.arg(id)}));
        };
        // Keeps the body whatever the scripted answer is, so a test can check what was sent even
        // when sending fails. The function's name is dropped.
        d.invoke = [this](QString, Row body) {
            sentBodies.push_back(body);
            return ready(answer);
        };
        d.track = [this](QString event, Row properties) { tracked.emplace_back(event, properties); };
        d.printInvoice = [this](qint64 id) { handedOut.emplace_back(u"print"_s, id); };
        d.saveInvoicePdf = [this](qint64 id) { handedOut.emplace_back(u"save"_s, id); };
        return d;
    }

    // Navigation is connected before the events are drained, so a route or close requested during
    // that work is recorded. The returned reference holds until the next open, which replaces the
    // view model.
    InvoiceEditorViewModel& open(InvoiceEditorViewModel::Dependencies d)
    {
        vm = std::make_unique<InvoiceEditorViewModel>(std::move(d));
        vm->setNavigation([this](PageRouteInfo route) { routes.push_back(std::move(route)); }, [this] { ++closes; });
        drainEvents();
        return *vm;
    }
    InvoiceEditorViewModel& openPrescription()
    {
        auto d = dependencies();
        d.prescriptionId = 20;
        return open(std::move(d));
    }
    InvoiceEditorViewModel& openManual(qint64 patientId = 7)
    {
        auto d = dependencies();
        d.manualPatientId = patientId;
        return open(std::move(d));
    }
    // The visit must be in the appointments before this call, as the events are drained before it
    // returns.
    InvoiceEditorViewModel& openNoShow(qint64 appointmentId)
    {
        auto d = dependencies();
        d.noShowAppointmentId = appointmentId;
        return open(std::move(d));
    }

    // Runs a task to its end on a scheduler built over the world's own clock, the one the view
    // model reads. The scheduler lasts for this call only.
    template<class T>
    T run(QCoro::Task<T> task)
    {
        FakeScheduler scheduler{clock};
        return lumrik::test::runOnFakeTime(scheduler, std::move(task));
    }
    void run(QCoro::Task<void> task)
    {
        FakeScheduler scheduler{clock};
        lumrik::test::runOnFakeTime(scheduler, std::move(task));
    }

    // Gives an empty string when nothing was shown, because back() on an empty vector is
    // undefined.
    QString lastToast() const { return toasts->shown.empty() ? QString() : toasts->shown.back(); }
};

} // namespace invoice_editor_test
