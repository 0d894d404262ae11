#pragma once

// The appointment planner's view model: one plan per open prescription (one per therapy type), the active
// plan's choices in the state's own fields, the typed availability, the finder's suggestions per plan and
// the confirmed slots, and at the end the series written in one go.
//
// Decided: every search takes a number and a search overtaken by a newer one drops its results, so a slow
// older search never overwrites what the user chose since. A series is written all-or-nothing through the
// backend's create_appointment_series; what follows a stored series (patient's therapist, usage event,
// small-business warning, waitlist entry, e-mail) can no longer turn the booking into a failure.
// A therapist's rows come from a throttled stream and any read may finish after the page closed: every
// coroutine checks its life token after each co_await before it touches the view model again.

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <vector>

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>

#include "app/data/billing/small_business.h"
#include "app/data/entities/invoice.h"
#include "app/data/entities/office.h"
#include "app/data/entities/patient_with_details.h"
#include "app/data/entities/preview_calendar_event.h"
#include "app/data/entities/therapist_meeting.h"
#include "app/data/services/calendar/timeline_event_store.h"
#include "app/data/services/mail_actions/new_appointments_mail.h"
#include "app/ui/office/screens/appointments/planner/add_appointment_state.h"
#include "app/ui/shared/main/state_view_model.h"
#include "platform/reactive/stream.h"
#include "platform/reactive/subscription.h"
#include "platform/time/clock.h"
#include "platform/time/scheduler.h"

class AiInputLogService;
class AppointmentDao;
class AppointmentFinderPreviewService;
class AppointmentService;
class AppointmentSuggestionsService;
class OfficeIdSource;
class PatientDao;
class PermissionService;
class Preferences;
class TextController;
class UniversalEntityService;
class WaitlistEntryDao;

// A therapist's rows the finder needs besides the appointments.
struct TherapistPlanRows {
    std::vector<TherapistAbsence> absences;
    std::vector<TherapistWorkingHour> workingHours;
    std::vector<TherapistShift> shifts;
};

class AddAppointmentViewModel final : public StateViewModel<AddAppointmentState> {
    Q_OBJECT
public:
    static constexpr auto kAvailabilityDebounce = std::chrono::milliseconds(350);
    static constexpr auto kInputLogDelay = std::chrono::seconds(3);
    static constexpr const char* kInputLogSource = "appointment_finder";

    struct Dependencies {
        std::shared_ptr<ToastService> toasts;
        Stream<std::vector<TherapistWithDetails>> therapists;
        Stream<std::optional<Office>> office;
        Stream<std::vector<Treatment>> treatments;
        // Every prescription with details and every invoice: the patient's open prescriptions are made of them.
        Stream<std::vector<PrescriptionWithDetails>> prescriptions;
        Stream<std::vector<Invoice>> invoices;
        Stream<std::vector<TherapistMeeting>> meetings;
        std::shared_ptr<AppointmentService> appointments;
        std::function<QCoro::Task<TherapistPlanRows>(qint64 therapistId)> therapistRows;
        std::shared_ptr<AppointmentFinderPreviewService> finder;
        std::shared_ptr<AppointmentSuggestionsService> suggestions;
        // The text needs the AI reading (parsed only when submitted).
        std::function<bool(const QString&)> needsAi;
        std::shared_ptr<AiInputLogService> inputLog;
        std::shared_ptr<Preferences> preferences;
        std::shared_ptr<UniversalEntityService> entities;
        std::shared_ptr<PatientDao> patients;
        std::shared_ptr<WaitlistEntryDao> waitlist;
        std::shared_ptr<AppointmentDao> appointmentRows;
        // No right is checked without it.
        std::shared_ptr<PermissionService> permissions;
        std::shared_ptr<OfficeIdSource> officeIds;
        std::function<QCoro::Task<bool>()> messagingEnabled;
        std::function<QCoro::Task<SmallBusinessUsage>()> smallBusinessUsage;
        std::function<QCoro::Task<std::optional<Prescription>>(qint64 officeId, qint64 patientId)> orphanPrescription;
        // Stores the rows and, per row, its treatment links in one go; the stored rows in order. Throws when
        // nothing was stored.
        std::function<QCoro::Task<std::vector<Appointment>>(std::vector<Appointment>, std::vector<std::vector<qint64>>)>
            createSeries;
        std::function<void(int count)> trackCreated;
        std::shared_ptr<NewAppointmentsMail> mail;
        const Clock* clock = &Clock::system();
        Scheduler* scheduler = &Scheduler::system();
    };

    struct Arguments {
        PatientWithDetails selectedPatient;
        std::optional<PrescriptionWithDetails> selectedPrescription;
        bool autoConfirmFirstSuggestion = false;
        std::optional<QString> initialAvailability;
        std::optional<int> initialShowWeeks;
        std::optional<std::map<qint64, QList<qint64>>> initialTherapistsByPrescription;
        std::optional<int> preSelectedMinutes;
        std::optional<DateTime> preSelectedStart;
        std::optional<qint64> preSelectedTherapistId;
        std::optional<qint64> waitlistEntryId;
    };

    AddAppointmentViewModel(Dependencies dependencies, Arguments arguments, QObject* parent = nullptr);
    ~AddAppointmentViewModel() override;

    // --- Reading ---
    std::vector<Therapist> allTherapists() const;
    std::vector<Therapist> selectableTherapistsFor(const FinderPlan& plan) const;
    bool isSingleTherapistPractice() const;
    std::vector<PrescriptionWithDetails> alternativePrescriptionsFor(const FinderPlan& plan) const;
    std::vector<FinderColumnPlan> columnPlans() const;
    bool showWeekends() const;
    bool bannerDismissed() const { return bannerDismissed_; }
    bool isCreating() const { return creating_; }
    TextController& availabilityController() const { return *availability_; }
    std::shared_ptr<TextController> availabilityText() const { return availability_; }
    const std::optional<QString>& officeZip() const { return officeZip_; }
    SchedulingMode schedulingMode() const { return schedulingMode_; }
    const Arguments& arguments() const { return arguments_; }
    TimelineEventStore<PreviewCalendarEvent>& eventStore() { return eventStore_; }
    std::optional<qint64> waitlistEntryId() const { return arguments_.waitlistEntryId; }

    // --- Commands (the starred ones search again) ---
    void selectPatient(const PatientWithDetails& patient);
    void selectTherapist(const Therapist& therapist);
    void toggleTherapist(const Therapist& therapist, bool selected);
    void selectTreatment(const Treatment& treatment, bool selected);
    void selectFrequency(AppointmentFrequency frequency);
    void selectAmount(AppointmentsAmount amount);
    void selectDuration(int minutes);
    void activatePlan(int index, std::optional<qint64> prescriptionId = std::nullopt);
    void switchPlanPrescription(int index, const PrescriptionWithDetails& prescription,
                                std::optional<qint64> prescriptionId = std::nullopt);
    void movePlan(int index, int delta, std::optional<qint64> prescriptionId = std::nullopt);
    void setPairAppointments(bool pair);
    void dismissBanner();
    // Ends the timers (an input still waiting to be logged is logged now), the store and the subscriptions.
    void dispose();

    // --- Availability, suggestions, confirmed slots ---
    QCoro::Task<void> updateSuggestions(std::optional<int> weeks = std::nullopt);
    QCoro::Task<void> loadMoreWeeks();
    QCoro::Task<void> submitAvailability();
    std::optional<Therapist> therapistForSlot(const DateTimeRange& range, std::optional<qint64> prescriptionId = std::nullopt) const;
    void addToConfirmed(const DateTimeRange& range, std::optional<qint64> prescriptionId = std::nullopt);
    void rescheduleConfirmed(const DateTimeRange& oldRange, const DateTimeRange& newRange);
    void removeFromConfirmed(const DateTimeRange& range);
    void confirmAll(bool silent = false);

    // --- Creating the series ---
    QCoro::Task<bool> createAppointments();
    QCoro::Task<bool> deleteWaitlistEntry();
    std::vector<Treatment> treatmentsFor(std::optional<qint64> prescriptionId) const;

private:
    struct PlanSearch;
    // A plan's therapists with the free and blocked time its last search found.
    struct PlanRanges {
        std::vector<Therapist> therapists;
        TherapistRanges available;
        TherapistRanges blocked;
    };

    void startUp();
    void listenForTherapists();
    void listenForOffice();
    void listenForTreatments();
    void listenForActivePrescriptions();
    void updateOpenPrescriptions();
    void applyActivePrescriptions(const std::vector<PrescriptionWithDetails>& kept);
    void applySelectableTherapists();
    void applyDurationPreset();
    void fillPlanDefaults();
    void addPreSelectedSlotIfNeeded();
    void updateWorkingHours();
    void loadInitialFrequency();
    void persistFrequency(AppointmentFrequency frequency);
    void searchAgain();
    void submitIfUncommitted();
    FinderPlan defaultPlanFor(const PrescriptionWithDetails& prescription) const;
    FinderPlan withWizardTherapists(FinderPlan plan) const;
    std::vector<Therapist> initialTherapistsFor(const PrescriptionWithDetails& prescription) const;
    std::optional<FinderPlan> currentActivePlan() const;
    int resolvePlanIndex(int index, std::optional<qint64> prescriptionId) const;
    const FinderPlan* otherPlan(std::optional<qint64> prescriptionId) const;
    // The active plan's for none or the active prescription.
    PlanRanges rangesFor(std::optional<qint64> prescriptionId) const;
    std::optional<TherapistWithDetails> therapistDetails(qint64 id) const;

    void onAvailabilityTyped();
    QCoro::Task<void> parseTypedText(QString text);
    void logInput(const QString& text);
    // What each searched therapist's upcoming appointments occupy, read once per search.
    using BookedByTherapist = std::map<qint64, QList<DateTimeRange>>;
    QCoro::Task<PlanFinderResult> computeAvailability(PlanSearch search, std::vector<TherapistMeeting> meetings,
                                                      std::vector<Appointment> patientAppointments, DateTimeRange window,
                                                      const BookedByTherapist& booked);
    void publishEvents(const std::vector<CalendarEntry>& entries);

    QCoro::Task<std::optional<PlannerSlot>> findOccupiedSlot(std::vector<PlannerSlot> series);
    QCoro::Task<bool> createAppointmentsInternal();
    QCoro::Task<void> afterSeriesStored(std::vector<Appointment> created, std::vector<PlannerSlot> series,
                                        std::optional<SmallBusinessUsage> usage);

    Dependencies dependencies_;
    Arguments arguments_;
    std::shared_ptr<TextController> availability_;
    TimelineEventStore<PreviewCalendarEvent> eventStore_;
    std::vector<TherapistWithDetails> allTherapists_;
    bool therapistsLoaded_ = false;
    bool officeLoaded_ = false;
    std::optional<QString> officeZip_;
    SchedulingMode schedulingMode_ = SchedulingMode::fixed;
    bool officeShowsWeekends_ = false;
    AppointmentDurationPreset durationPreset_ = AppointmentDurationPreset::basedOnTreatments;
    std::optional<std::vector<PrescriptionWithDetails>> patientPrescriptions_;
    std::optional<std::vector<Invoice>> invoices_;
    std::vector<PrescriptionWithDetails> openPrescriptions_;
    std::set<qint64> seededPrescriptionIds_;
    std::map<qint64, QList<qint64>> initialTherapistsByPrescription_;
    bool preSelectedSlotAdded_ = false;
    bool preSelectedTherapistApplied_ = false;
    bool bannerDismissed_ = false;
    bool creating_ = false;
    bool initialWeeksGiven_ = false;
    bool autoConfirmPending_ = false;
    TherapistRanges availableByTherapist_;
    TherapistRanges blockedByTherapist_;
    std::map<qint64, TherapistRanges> availableByPrescription_;
    std::map<qint64, TherapistRanges> blockedByPrescription_;
    QString lastParsedText_;
    Subscription availabilityDebounce_;
    Subscription inputLogTimer_;
    bool inputLogPending_ = false;
    // The number of the latest search; an older one drops its results.
    quint64 searchRun_ = 0;
    bool disposedPlanner_ = false;
};
