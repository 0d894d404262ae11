/*
 * Reads appointments, prescriptions, invoices and invoice items one after the other and passes
 * them to smallBusinessUsageForYear. Nothing is cached, so each call reads the tables again.
 */
#include "app/data/billing/small_business_service.h"

#include "app/data/database/daos/invoice_item_dao.h"
#include "app/data/services/appointmentfinder/scheduling_data_source.h"
#include "app/data/services/universal/universal_entity_service.h"

namespace {

// Owns what it reads with, so that it does not depend on the service outliving it.
QCoro::Task<SmallBusinessUsage> readUsage(SmallBusinessService::Dependencies dependencies)
{
    // The year is fixed before the first read, so it stays the same if the reads run past New
    // Year. The clock is a plain pointer that is not owned, and it is not used after this line.
    const int year = DateTime::now(*dependencies.clock).toLocal().year();
    QCoro::Task<std::vector<AppointmentWithDetails>> readingAppointments
        = dependencies.appointments->appointmentsWithDetails();
    const std::vector<AppointmentWithDetails> appointments = co_await readingAppointments;
    QCoro::Task<std::vector<Prescription>> readingPrescriptions = dependencies.entities->getAll<Prescription>();
    const std::vector<Prescription> prescriptions = co_await readingPrescriptions;
    QCoro::Task<std::vector<Invoice>> readingInvoices = dependencies.entities->getAll<Invoice>();
    const std::vector<Invoice> invoices = co_await readingInvoices;
    QCoro::Task<std::vector<InvoiceItem>> readingItems = dependencies.invoiceItems->getAll();
    const std::vector<InvoiceItem> items = co_await readingItems;
    co_return smallBusinessUsageForYear(appointments, items, invoices, prescriptions, year);
}

} // namespace

SmallBusinessService::SmallBusinessService(Dependencies dependencies) : dependencies_(std::move(dependencies)) {}

QCoro::Task<SmallBusinessUsage> SmallBusinessService::usageForYear()
{
    // Not a coroutine itself: the dependencies are copied into readUsage's by-value parameter,
    // whose shared pointers keep the sources alive until the task ends.
    return readUsage(dependencies_);
}
