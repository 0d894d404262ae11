#pragma once

// Fills the signed-in practice with a demo practice so that every screen has something to show. Every step
// first looks for the rows of its kind it would write and adds only those missing, so a second run adds
// nothing twice and a run after an interrupted one completes it.
//
// Decided:
// - Demo patients and everything bound to a patient are written only when the practice has no live
//   patient when the run starts. A practice with real patients keeps them free of made-up data; the steps
//   that do not touch patients still run.
// - All or nothing by resuming rather than by one transaction: the writes go through the same services as
//   the rest of the program (and so into the local copy), each write is one request, and a completion
//   marker (DemoSeedingMarker) is written before the first and removed after the last. A run that stopped
//   between two writes leaves the marker; the next start runs the seeder again, which finds the rows
//   written and adds the rest. The run's patient decision is kept in the marker, so the resumed run takes
//   the demo patients it wrote for its own.

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include <QCoro/QCoroTask>

#include "app/data/documents/practice_document_text.h"
#include "app/data/entities/insurance_scope.h"
#include "app/data/entities/office.h"
#include "app/data/entities/office_document.h"
#include "app/data/entities/treatment.h"
#include "platform/reactive/change_notifier.h"
#include "platform/values/date_time.h"

class BackendClient;
class HolidayService;
class Clock;
class ComplaintService;
class DemoSeedingMarker;
class OfficeService;
class PrescriptionTreatmentDao;
class TherapistTreatmentDao;
class UniversalAssociationService;
class UniversalEntityService;
class UniversalOneToManyService;

class DemoDataSeeder {
public:
    using DocumentVersion = PracticeDocumentVersion;

    struct Dependencies {
        std::shared_ptr<OfficeService> office;
        std::shared_ptr<UniversalEntityService> entities;
        std::shared_ptr<UniversalOneToManyService> children;
        std::shared_ptr<UniversalAssociationService> links;
        std::shared_ptr<TherapistTreatmentDao> therapistTreatments;
        std::shared_ptr<PrescriptionTreatmentDao> prescriptionTreatments;
        // Reads the default treatment catalogue.
        std::shared_ptr<BackendClient> client;
        // The current version of a practice document ("datenschutz", "einwilligung") from the practice's
        // templates and row; without it no demo consents are written.
        DocumentVersion documentVersion;
        // Writes the demo patients' complaints; without it they get none.
        std::shared_ptr<ComplaintService> complaints;
        // Raised at the end of a run: the onboarding layer then opens the calendar.
        std::shared_ptr<ValueNotifier<bool>> pendingDemoCalendarJump;
        // Without it a run cannot be resumed: it decides about patients anew and leaves no marker.
        std::shared_ptr<DemoSeedingMarker> marker;
        // The calendar's holidays: no demo appointment falls on one. Without it only weekends are kept free.
        std::shared_ptr<HolidayService> holidays;
    };

    DemoDataSeeder(Dependencies dependencies, Clock& clock, InsuranceScope insuranceScope = InsuranceScope::both);
    ~DemoDataSeeder();

    // The seeder must live until the run ended. A step that fails is logged and the others still run; the
    // marker stays then, and the next run completes what is missing.
    QCoro::Task<void> seed();

    InsuranceScope insuranceScope() const { return insuranceScope_; }

    // The birth date of the demo patient at `position`, relative to today.
    static DateTime demoBirthDate(int position, const DateTime& now);
    // The number of the n-th demo invoice ("R" yyMM "-" five digits); none for a draft (every third).
    static std::optional<QString> demoInvoiceNumber(qint64 officeId, int n, const DateTime& now);
    // The practice counter the demo's invoice numbers start from; the practice's own ones follow them.
    static qint64 demoInvoiceCounterBase(qint64 officeId);
    // When a paid demo invoice was paid: six days after it, but never in the future.
    static DateTime demoPaymentDate(const DateTime& invoiceDate, const DateTime& now);

private:
    // Whether the practice is open on that day for a therapist working Monday to `lastWorkday` (1 = Monday):
    // not a weekend, not after the therapist's last workday, not a holiday where the practice is.
    bool isWorkday(const DateTime& day, int lastWorkday, const std::optional<QString>& postalCode) const;
    QCoro::Task<void> seedPractice();
    QCoro::Task<std::vector<Treatment>> seedTreatments(qint64 officeId, bool resuming);
    QCoro::Task<std::vector<qint64>> seedTherapists(qint64 officeId);
    QCoro::Task<void> seedTherapistTreatments(std::vector<qint64> therapistIds, std::vector<Treatment> treatments);
    QCoro::Task<void> seedWorkingHours(qint64 officeId, std::vector<qint64> therapistIds);
    QCoro::Task<std::vector<qint64>> seedPatients(qint64 officeId, std::vector<qint64> therapistIds, bool withPatients);
    QCoro::Task<void> seedComplaints(qint64 officeId, std::vector<qint64> patientIds);
    // Patient id -> prescription id.
    QCoro::Task<std::map<qint64, qint64>> seedPrescriptions(qint64 officeId, std::vector<qint64> patientIds);
    QCoro::Task<void> seedAppointments(qint64 officeId, std::vector<qint64> therapistIds, std::vector<qint64> patientIds,
                                       std::map<qint64, qint64> prescriptions);
    QCoro::Task<void> seedPrescriptionTreatments(std::map<qint64, qint64> prescriptions, std::vector<Treatment> treatments);
    QCoro::Task<void> seedConsents(qint64 officeId, std::vector<qint64> patientIds);
    QCoro::Task<void> seedInvoices(qint64 officeId, std::vector<qint64> patientIds, std::map<qint64, qint64> prescriptions,
                                   std::vector<Treatment> treatments);
    QCoro::Task<void> seedWaitlist(qint64 officeId, std::vector<qint64> patientIds, std::vector<qint64> therapistIds);

    Dependencies deps_;
    Clock& clock_;
    InsuranceScope insuranceScope_;
    // A step of the current run failed: the marker stays.
    bool incomplete_ = false;
};
