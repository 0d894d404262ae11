#pragma once

// The statistics dashboard: it holds the latest local copy of every table the figures read, the filter
// selections, and computes each figure on first read after a change.
//
// Decided: the figures are pure functions (app/data/statistics/); this view model only feeds them and keeps
// each result in a memo keyed by the figure's name until the next notification, so a screen that reads a
// figure several times per repaint computes it once. Results are returned by value: the memo is cleared by
// the next event, which must not leave a reader holding a dangling reference.

#include <any>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include <QCoro/QCoroTask>
#include <QDebug>
#include <QString>

#include "app/data/billing/small_business.h"
#include "app/data/entities/appointment_with_details.h"
#include "app/data/entities/bank_transaction.h"
#include "app/data/entities/invoice.h"
#include "app/data/entities/invoice_item.h"
#include "app/data/entities/office.h"
#include "app/data/entities/pain_area.h"
#include "app/data/entities/patient.h"
#include "app/data/entities/prescription.h"
#include "app/data/entities/scheduling_mode.h"
#include "app/data/entities/therapist.h"
#include "app/data/entities/therapist_absence.h"
#include "app/data/entities/therapist_shift.h"
#include "app/data/entities/therapist_working_hour.h"
#include "app/data/entities/waitlist_entry.h"
#include "app/data/statistics/custom_chart_data.h"
#include "app/data/statistics/custom_chart_spec.h"
#include "app/data/statistics/finance_metrics.h"
#include "app/data/statistics/operations_metrics.h"
#include "app/data/statistics/patient_metrics.h"
#include "app/data/statistics/statistics_filters.h"
#include "app/ui/shared/main/state_view_model.h"
#include "app/ui/shared/views/fields/text_controller.h"
#include "platform/reactive/stream.h"
#include "platform/time/clock.h"

class AiInputLogService;
class BackendClient;
class HolidayService;

struct StatisticsState {
    bool isLoading = true;
    std::vector<PainArea> painAreas;

    // Pain areas compare by id, patient and creation (they carry no equality of their own).
    bool operator==(const StatisticsState& other) const;
};

QDebug operator<<(QDebug debug, const StatisticsState& state);

class StatisticsViewModel final : public StateViewModel<StatisticsState> {
    Q_OBJECT
public:
    struct Dependencies {
        Stream<std::vector<AppointmentWithDetails>> appointments;
        Stream<std::vector<TherapistWorkingHour>> workingHours;
        Stream<std::vector<TherapistShift>> shifts;
        Stream<std::vector<TherapistAbsence>> absences;
        Stream<std::vector<Invoice>> invoices;
        Stream<std::vector<BankTransaction>> bankTransactions;
        Stream<std::vector<InvoiceItem>> invoiceItems;
        Stream<std::vector<Patient>> patients;
        Stream<std::optional<Office>> office;
        Stream<std::vector<Therapist>> therapists;
        Stream<std::vector<Prescription>> prescriptions;
        Stream<std::vector<WaitlistEntry>> waitlistEntries;
        std::shared_ptr<HolidayService> holidays;
        // Reads the practice's position from "plz_geocache"; none leaves the map at its default.
        std::shared_ptr<BackendClient> backend;
        std::shared_ptr<ToastService> toasts;
        // Keeps the chart prompts; none logs nothing.
        std::shared_ptr<AiInputLogService> inputLog;
        const Clock* clock = &Clock::system();
    };

    explicit StatisticsViewModel(Dependencies dependencies, QObject* parent = nullptr);
    ~StatisticsViewModel() override;

    // Filter bar (first tab) and the two tabs' own ranges. Each call clears the figures and notifies, also
    // with the value already selected.
    void selectTimeRange(std::optional<StatisticsTimeRange> range);
    void selectGender(std::optional<StatisticsGender> gender);
    void selectAgeGroup(std::optional<StatisticsAgeGroup> group);
    void selectOperationsTimeRange(StatisticsTimeRange range);
    void selectFinanceTimeRange(FinanceTimeRange range);

    std::optional<StatisticsTimeRange> selectedTimeRange() const { return filters_.timeRange; }
    std::optional<StatisticsGender> selectedGender() const { return filters_.gender; }
    std::optional<StatisticsAgeGroup> selectedAgeGroup() const { return filters_.ageGroup; }
    StatisticsTimeRange operationsTimeRange() const { return operationsTimeRange_; }
    FinanceTimeRange financeTimeRange() const { return financeTimeRange_; }
    QString selectedTimeRangeLabel() const;
    QString selectedGenderLabel() const;
    QString selectedAgeGroupLabel() const;

    // The chart prompt field's text (the custom chart).
    const std::shared_ptr<TextController>& chartPrompt() const { return chartPrompt_; }
    bool isGeneratingChart() const { return generatingChart_; }
    std::optional<QString> customChartMessage() const { return customChartMessage_; }
    const std::optional<CustomChartSpec>& currentChartSpec() const { return currentChartSpec_; }
    // Asks the backend to describe the prompt as a chart; nothing while one is asked or the prompt is blank.
    QCoro::Task<void> generateCustomChart();
    void clearCustomChart();
    std::vector<CustomChartPoint> customChartData();
    // The patients with an e-mail address behind the filter bar's appointments, sorted by name.
    std::vector<Patient> selectedPatientsForDirectEmail();
    std::vector<qint64> selectedPatientIdsForDirectEmail();
    // The practice's (latitude, longitude) from its postal code, once known.
    std::optional<std::pair<double, double>> officeLocation() const { return officeLocation_; }

    QString formatEuro(qint64 cents) const;
    // "Now" on the view model's clock, local.
    DateTime currentTime() const { return now(); }

    // Patients (first tab; the new-patient figures ignore the filter bar).
    std::vector<PainArea> filteredPainAreas();
    std::vector<std::pair<QString, int>> newPatientsPerMonth();
    int newPatientsLast30Days();
    StatisticsGenderDistribution genderPatientCounts();
    std::vector<StatisticsAgeDistributionBar> ageDistributionBars();
    std::vector<StatisticsPatientHeatPoint> patientHeatPoints();

    // Operations.
    std::vector<TherapistUtilization> therapistUtilizations();
    std::vector<WeeklyUtilizationPoint> weeklyUtilizationPoints();
    PeakHoursData peakHoursData();
    std::vector<std::pair<AppointmentStatus, int>> appointmentStatusCounts();
    PrescriptionUtilizationStats prescriptionUtilization();
    WaitlistStatistics waitlistStatistics();

    // Finance.
    StatisticsAmount openReceivables();
    StatisticsAmount overdueReceivables();
    qint64 paidLast30DaysCents();
    std::optional<qint64> averagePaymentDays();
    std::vector<StatisticsSlice> paymentDurationBuckets();
    std::vector<std::pair<QString, qint64>> monthlyRevenue();
    std::vector<StatisticsSlice> receivablesBreakdown();
    SmallBusinessUsage smallBusinessUsage();

    // Clears every figure, then tells the screen.
    void notifyListeners();
    void dispose();

private:
    void listenForAppointments();
    void listenForAvailability();
    void listenForFinance();
    void listenForOffice();
    void listenForOperations();
    QCoro::Task<void> resolveOfficeLocation(std::optional<QString> postalCode);

    // The cached result of `key`, or computes, caches and returns it. A cached none counts as cached.
    template<class F>
    auto memo(const std::string& key, F&& compute) -> decltype(compute());
    const QHash<qint64, DateTime>& firstAppointmentByPatientId();
    const FinanceInputs& financeInputs();
    OperationsInputs operationsInputs();
    DateTime now() const;

    Dependencies dependencies_;
    std::unordered_map<std::string, std::any> memo_;

    // The appointments of the latest list that are not deleted, no blockers and of patients not deleted;
    // `lists_` points into it.
    std::vector<AppointmentWithDetails> appointments_;
    statistics::AppointmentLists lists_;
    std::vector<TherapistWorkingHour> workingHours_;
    std::vector<TherapistShift> shifts_;
    std::vector<TherapistAbsence> absences_;
    std::optional<QString> postalCode_;
    SchedulingMode schedulingMode_ = SchedulingMode::fixed;
    std::map<qint64, TherapistRotation> rotations_;
    StatisticsFilters filters_;
    StatisticsTimeRange operationsTimeRange_ = StatisticsTimeRange::last12Months;
    FinanceTimeRange financeTimeRange_ = FinanceTimeRange::months12;
    std::vector<Invoice> invoices_;
    std::vector<BankTransaction> bankTransactions_;
    std::vector<InvoiceItem> invoiceItems_;
    std::vector<Patient> patients_;
    std::shared_ptr<TextController> chartPrompt_;
    bool generatingChart_ = false;
    std::optional<QString> customChartMessage_;
    std::optional<CustomChartSpec> currentChartSpec_;
    std::optional<std::pair<double, double>> officeLocation_;
    std::vector<Prescription> prescriptions_;
    std::vector<WaitlistEntry> waitlistEntries_;
    std::vector<Therapist> therapists_;
};
