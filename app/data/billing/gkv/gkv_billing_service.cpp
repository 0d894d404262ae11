/*
 * Loads the local tables, passes them to the pure GkvBilling functions and stores or rebuilds
 * billing runs from the result. computeBillable() turns the listings of runs that were not
 * rejected into the exclusion set, while rebuildCsv() leaves that set empty and narrows the
 * prescriptions to the run's own. createRun() works on an already computed group, so its sums and
 * its file rest on the rows as they were at that computation. A run keeps its prescription ids as
 * text, which parsedIds() turns back into numbers. Between calls the service holds nothing but its
 * dependencies.
 */
#include "app/data/billing/gkv/gkv_billing_service.h"

#include <algorithm>

#include "app/data/database/daos/appointment_treatment_dao.h"
#include "app/data/services/office/office_service.h"
#include "app/data/services/universal/universal_entity_service.h"
#include "platform/errors/errors.h"

using namespace Qt::StringLiterals;

namespace {

// Text that is no whole 64-bit number is skipped and repeats collapse: "17", "x", "17" gives {17}.
QSet<qint64> parsedIds(const QStringList& texts)
{
    QSet<qint64> ids;
    for (const QString& text : texts) {
        bool ok = false;
        const qint64 id = text.toLongLong(&ok);
        if (ok)
            ids.insert(id);
    }
    return ids;
}

QString twoDigits(int value)
{
    return QString::number(value).rightJustified(2, u'0');
}

} // namespace

GkvBillingService::GkvBillingService(Dependencies dependencies) : dependencies_(std::move(dependencies)) {}

// `runs` must point to a live vector until the task has finished. The exclusion set is left empty,
// because the two callers need different ones.
QCoro::Task<GkvBillingInputs> GkvBillingService::loadInputs(std::vector<GkvBillingRun>* runs)
{
    UniversalEntityService& entities = *dependencies_.entities;
    GkvBillingInputs inputs;
    inputs.prescriptions = co_await entities.getAll<Prescription>();
    inputs.appointments = co_await entities.getAll<Appointment>();
    inputs.appointmentTreatments = co_await dependencies_.appointmentTreatments->getAll();
    inputs.treatments = co_await entities.getAll<Treatment>();
    inputs.tariffs = co_await entities.getAll<GkvTariff>();
    inputs.patients = co_await entities.getAll<Patient>();
    inputs.insurers = co_await entities.getAll<HealthInsurer>();
    *runs = co_await entities.getAll<GkvBillingRun>();
    // Taken after the loads, so the reference time is not older than the rows it is applied to.
    inputs.now = DateTime::now(*dependencies_.clock);
    co_return inputs;
}

QCoro::Task<QString> GkvBillingService::practiceIk()
{
    const std::optional<Office> office = co_await dependencies_.office->getOffice();
    // No office and an office without IK both give an empty string, which goes into the export as
    // it is.
    co_return office && office->ik ? *office->ik : QString();
}

QCoro::Task<std::vector<GkvBillablePrescription>> GkvBillingService::computeBillable()
{
    std::vector<GkvBillingRun> runs;
    GkvBillingInputs inputs = co_await loadInputs(&runs);
    for (const GkvBillingRun& run : runs) {
        // Rejecting a run releases its prescriptions for a new one; a status of any other text
        // keeps them excluded.
        if (run.status != u"rejected"_s)
            inputs.alreadyBilledPrescriptionIds.unite(parsedIds(run.prescriptionIds));
    }
    co_return GkvBilling::computeBillable(inputs);
}

QCoro::Task<std::optional<GkvBillingService::CreatedRun>> GkvBillingService::createRun(
    std::vector<GkvBillablePrescription> group)
{
    std::vector<GkvBillablePrescription> ready;
    for (GkvBillablePrescription& billable : group) {
        if (billable.isReady())
            ready.push_back(std::move(billable));
    }
    // Leaves before anything is stored, and guarantees that front() below has an element.
    if (ready.empty())
        co_return std::nullopt;
    const qint64 officeId = co_await dependencies_.office->getOfficeId();
    const QString ik = co_await practiceIk();

    GkvBillingRun run;
    run.officeId = officeId;
    run.createdAt = DateTime::now(*dependencies_.clock);
    // The first ready prescription names the insurer for the whole run, so the caller must pass a
    // group of one insurer; the others are not compared with it.
    run.insurerName = ready.front().insurerName;
    run.insurerIk = ready.front().insurerIk;
    for (const GkvBillablePrescription& billable : ready) {
        run.prescriptionIds << QString::number(billable.prescription.id.value_or(0));
        run.totalCents += billable.totalCents();
        run.coPaymentCents += billable.coPaymentCents;
    }
    run.status = u"created"_s;
    std::optional<GkvBillingRun> stored = co_await dependencies_.entities->add(std::move(run));
    if (!stored)
        co_return std::nullopt;
    // The file is built from the same `ready` list the sums were taken from, so the two agree.
    co_return CreatedRun{GkvBilling::buildExportCsv(ready, ik), std::move(*stored)};
}

QCoro::Task<std::vector<GkvBillingRun>> GkvBillingService::loadRuns()
{
    std::vector<GkvBillingRun> runs = co_await dependencies_.entities->getAll<GkvBillingRun>();
    // The stable sort keeps runs with the same creation time in the order the table returned them.
    std::stable_sort(runs.begin(), runs.end(),
                     [](const GkvBillingRun& a, const GkvBillingRun& b) { return a.createdAt > b.createdAt; });
    co_return runs;
}

QCoro::Task<void> GkvBillingService::updateRunStatus(GkvBillingRun run, QString status)
{
    if (!run.id)
        throw ArgumentError(QStringLiteral("A billing run without id cannot change its status."));
    Row fields = Row::object();
    fields["status"] = status.toStdString();
    QCoro::Task<bool> update = dependencies_.entities->updateFields<GkvBillingRun>(*run.id, std::move(fields));
    if (!co_await update)
        throw StateError(QStringLiteral("The status of billing run %1 was not written.").arg(run.runNumber()));
}

QCoro::Task<QString> GkvBillingService::rebuildCsv(GkvBillingRun run)
{
    const QString ik = co_await practiceIk();
    const QSet<qint64> ids = parsedIds(run.prescriptionIds);
    std::vector<GkvBillingRun> runs;
    GkvBillingInputs inputs = co_await loadInputs(&runs);
    // Narrowed before the computation, so what is left still has to pass the tests of
    // GkvBilling::computeBillable.
    std::erase_if(inputs.prescriptions,
                  [&ids](const Prescription& prescription) { return !prescription.id || !ids.contains(*prescription.id); });
    co_return GkvBilling::buildExportCsv(GkvBilling::computeBillable(inputs), ik);
}

QString GkvBillingService::fileName(const GkvBillingRun& run)
{
    // The name carries the local day: a run created on 3 March at 23:30 UTC reads 0304 where the
    // clock is one hour ahead.
    const DateTime created = run.createdAt.toLocal();
    return u"gkv_abrechnung_"_s + run.runNumber() + u'_' + run.insurerIk.value_or(u"ohne-ik"_s) + u'_'
           + QString::number(created.year()).rightJustified(4, u'0') + twoDigits(created.month())
           + twoDigits(created.day()) + u".csv"_s;
}
