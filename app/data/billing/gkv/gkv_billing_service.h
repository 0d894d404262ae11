#pragma once

// Statutory billing from the local tables: which prescriptions are billable now, and the billing runs,
// each one batch of ready prescriptions of one insurer handed to the billing centre as a CSV file.

#include <memory>
#include <optional>
#include <vector>

#include <QCoro/QCoroTask>
#include <QString>

#include "app/data/billing/gkv/gkv_billable_prescription.h"
#include "app/data/billing/gkv/gkv_billing.h"
#include "app/data/entities/gkv_billing_run.h"
#include "platform/time/clock.h"

class AppointmentTreatmentDao;
class OfficeService;
class UniversalEntityService;

class GkvBillingService {
public:
    struct Dependencies {
        std::shared_ptr<UniversalEntityService> entities;
        std::shared_ptr<OfficeService> office;
        std::shared_ptr<AppointmentTreatmentDao> appointmentTreatments;
        const Clock* clock = &Clock::system(); // "now" of the computation and of a new run
    };

    // A stored run and the billing file of its prescriptions.
    struct CreatedRun {
        QString csv;
        GkvBillingRun run;
    };

    explicit GkvBillingService(Dependencies dependencies);

    // GkvBilling::computeBillable over every local row, leaving out the prescriptions of runs that were not
    // rejected. A table that cannot be read fails the call.
    QCoro::Task<std::vector<GkvBillablePrescription>> computeBillable();
    // Stores a run of the ready prescriptions of `group` (one insurer's), in group order; none when none is
    // ready or the backend stored nothing.
    QCoro::Task<std::optional<CreatedRun>> createRun(std::vector<GkvBillablePrescription> group);
    // Every run, newest first.
    QCoro::Task<std::vector<GkvBillingRun>> loadRuns();
    // Writes only "status". Fails with ArgumentError for a run without id and with StateError when the
    // backend did not change the row (gone, or the write failed), so a caller never takes it for done.
    QCoro::Task<void> updateRunStatus(GkvBillingRun run, QString status);
    // The run's file from the current rows: its prescriptions as they are billable now (entries that are no
    // prescription id are ignored; the run's own listing does not exclude them).
    QCoro::Task<QString> rebuildCsv(GkvBillingRun run);
    // "gkv_abrechnung_GKV-17_123456789_20250304.csv"; "ohne-ik" in place of a missing IK.
    static QString fileName(const GkvBillingRun& run);

private:
    QCoro::Task<GkvBillingInputs> loadInputs(std::vector<GkvBillingRun>* runs);
    QCoro::Task<QString> practiceIk();

    Dependencies dependencies_;
};
