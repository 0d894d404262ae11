/*
 * Finds the placeholder prescription for a patient's appointments or stores a new one. The
 * coroutine takes the first value of both streams, scans the prescriptions against the invoices,
 * and asks the entity service to add a row only when none fits. A read that throws ends in none
 * before that step, so a failed load does not create a second placeholder.
 */
#include "app/data/services/prescriptions/orphan_prescription.h"

#include "app/data/billing/invoice_status_utils.h"
#include "app/data/services/universal/universal_entity_service.h"
#include "platform/errors/error_hook.h"
#include "platform/log/dev_log.h"
#include "platform/reactive/first.h"
#include "platform/values/date_time.h"

using namespace Qt::StringLiterals;

QCoro::Task<std::optional<Prescription>> findOrCreateOrphanPrescription(OrphanPrescriptionSource source, qint64 officeId,
                                                                        qint64 patientId)
{
    std::vector<PrescriptionWithDetails> prescriptions;
    std::vector<Invoice> invoices;
    try {
        prescriptions = co_await first(source.prescriptions);
        invoices = co_await first(source.invoices);
    } catch (...) {
        devLog(u"⚠️ Platzhalter-Rezept: Rezepte oder Rechnungen nicht geladen: "_s + describeError(std::current_exception()));
        co_return std::nullopt;
    }
    const auto billed = [&](qint64 prescriptionId) {
        for (const Invoice& invoice : invoices) {
            if (invoice.prescriptionId == prescriptionId && invoiceCountsAsBilled(invoice))
                return true;
        }
        return false;
    };
    for (const PrescriptionWithDetails& entry : prescriptions) {
        const Prescription& p = entry.prescription;
        // The id is tested before it is dereferenced for billed, and the invoice scan comes last,
        // so it runs only for rows that pass the cheaper tests.
        if (!p.deleted && p.patientId == patientId && p.isOrphan() && p.id && !billed(*p.id))
            co_return p;
    }
    if (!source.entities)
        co_return std::nullopt;
    Prescription orphan;
    orphan.createdAt = DateTime::now(*source.clock).toLocal();
    orphan.patientId = patientId;
    orphan.officeId = officeId;
    orphan.type = u"orphan"_s;
    co_return co_await source.entities->add<Prescription>(std::move(orphan));
}
