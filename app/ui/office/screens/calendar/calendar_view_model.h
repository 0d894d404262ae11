#pragma once

// The office calendar's view model: the layout, day and therapist columns every calendar view renders,
// the hours they show, the search over the shared event store, the day heads' notes, and the appointment
// actions of tiles, slots and dialogs with their guards and toasts.
//
// Decided: the rules live in calendar_navigation and calendar_appointment_rules; this class holds the
// fields, listens, writes and reports. Writes go through the generic entity service (backend first,
// mirrored locally); the optimistic status writes put the changed row into the local table at once and
// take it back when the backend refuses.

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <QCoro/QCoroTask>
#include <QDate>
#include <QHash>
#include <QSet>

#include "app/data/entities/appointment_with_details.h"
#include "app/data/entities/calendar_day_note.h"
#include "app/data/entities/invoice.h"
#include "app/data/entities/office.h"
#include "app/data/entities/prescription_with_details.h"
#include "app/data/entities/scheduling_mode.h"
#include "app/data/entities/therapist_with_details.h"
#include "app/data/services/access/app_lock_state.h"
#include "app/data/services/access/office_permission.h"
#include "app/ui/office/navigation/page_route_info.h"
#include "app/ui/office/screens/calendar/calendar_dialogs.h"
#include "app/ui/office/screens/calendar/calendar_navigation.h"
#include "app/ui/office/screens/calendar/calendar_state.h"
#include "app/ui/office/screens/shared/appointment_conflict_flow.h"
#include "app/ui/office/screens/shared/calendar_session.h"
#include "app/ui/shared/main/state_view_model.h"
#include "platform/reactive/stream.h"
#include "platform/reactive/subscription.h"
#include "platform/time/clock.h"

class AppointmentService;
class CalendarGlobals;
class CalendarPreferencesService;
class HolidayService;
class OneTimeHintMemory;
class Scheduler;
class TrackingService;
class UniversalEntityService;
class UniversalOneToManyService;
struct CalendarKeys;
struct CommunicationFlags;

class CalendarViewModel final : public StateViewModel<CalendarState> {
    Q_OBJECT
public:
    struct Dependencies {
        Stream<AppLockState> accessContext;
        Stream<std::vector<TherapistWithDetails>> therapists;
        Stream<std::optional<Office>> office;
        Stream<std::vector<CalendarDayNote>> dayNotes;
        Stream<std::vector<Invoice>> invoices;
        std::shared_ptr<AppointmentService> appointments;
        std::shared_ptr<CalendarGlobals> globals;
        std::shared_ptr<CalendarPreferencesService> preferences;
        std::shared_ptr<CalendarSession> session;
        std::shared_ptr<HolidayService> holidays;
        std::shared_ptr<UniversalEntityService> entities;
        // Writes the therapists' absences.
        std::shared_ptr<UniversalOneToManyService> children;
        // Finds the appointments an absence leaves stranded and asks what becomes of them.
        AppointmentConflictFlow conflicts;
        std::shared_ptr<CalendarDialogs> dialogs;
        std::shared_ptr<TrackingService> tracking;
        std::shared_ptr<CommunicationFlags> flags;
        std::shared_ptr<OneTimeHintMemory> hints;
        std::shared_ptr<CalendarKeys> keys;
        // Why the user may not create, move or cancel appointments; none when allowed.
        std::function<std::optional<QString>(const QString& action)> timeChangeBlock;
        std::function<bool(OfficePermission)> can;
        std::function<void(PageRouteInfo)> navigate;
        // The PDF writers of the day plan and of a prescription's appointment list: true when the document
        // was made. Not given: no document can be made.
        std::function<QCoro::Task<bool>(DateTime day, std::vector<TherapistWithDetails> columns,
                                        std::vector<AppointmentWithDetails> appointments)>
            dayPlanPdf;
        std::function<QCoro::Task<bool>(std::vector<AppointmentWithDetails> appointments,
                                        std::vector<AppointmentWithDetails> cancelled, int numberOfAppointments,
                                        Patient patient, PrescriptionWithDetails prescription)>
            prescriptionAppointmentsPdf;
        // The live prescription with its appointments and treatments.
        std::function<Stream<PrescriptionWithDetails>(qint64)> prescriptionById;
        std::shared_ptr<ToastService> toasts;
        const Clock* clock = &Clock::system();
        Scheduler* scheduler = nullptr;
    };

    explicit CalendarViewModel(Dependencies dependencies, QObject* parent = nullptr);
    ~CalendarViewModel() override;

    // Stops the ticker and the today request, gives the appointment window back, then ends every
    // subscription.
    void dispose();

    // --- Layout, selection, search ---
    void setCalendarViewMode(CalendarViewMode mode);
    void setNarrowLayout(bool narrow);
    void addTherapistToFilter(const Therapist& therapist);
    void removeFromFilter(const Therapist& therapist);
    void filter(const QString& text);
    void expand();
    void setWeekendFilterEnabled(bool enabled);
    bool showWeekends() const;

    // --- Dates ---
    void jumpToDate(const DateTime& date);
    void jumpToToday();
    void onCalendarPageChanged(const DateTime& pageDate);
    void previousPage();
    void nextPage();
    void setDateInPicker(const DateTime& date);

    // --- Appointment actions ---
    void cycleAppointmentStatus(const AppointmentWithDetails& appointment);
    QCoro::Task<void> changeAppointmentStatus(AppointmentWithDetails appointment,
                                              std::optional<AppointmentStatus> initialStatus = std::nullopt,
                                              std::optional<PrescriptionWithDetails> prescription = std::nullopt);
    void cancelAppointment(const AppointmentWithDetails& appointment);
    QCoro::Task<void> markAllAppointmentsCompletedForDay(DateTime day);
    QCoro::Task<void> rescheduleAppointment(AppointmentWithDetails appointment, DateTime newStart, Therapist target);
    QCoro::Task<void> resizeAppointment(AppointmentWithDetails appointment, DateTime newStart, DateTime newEnd);
    QCoro::Task<void> createBlockerForSlot(DateTime start, Therapist therapist, int minutes);
    void openAppointment(const AppointmentWithDetails& appointment);
    void openAbsenceDialogForSlot(const DateTime& start, const DateTime& end, const Therapist& therapist);
    void openPatientSelectionForSlot(const DateTime& start, const Therapist& therapist, int minutes);
    bool isAppointmentBilled(const AppointmentWithDetails& appointment) const;
    // The slot layer's ways out: the therapist's hours tab, the practice's meetings, a refusal toast.
    void openTherapistWorkingHours(const Therapist& therapist);
    void openMeetings();
    void showSlotBlocked(const QString& message);
    const std::shared_ptr<CalendarDialogs>& dialogs() const { return d_.dialogs; }
    // The sidebar: the planner (tracked as opened from the calendar) and the other pages it leads to.
    void openPlanner();
    void navigate(PageRouteInfo route);
    bool officeShowsWeekends() const { return officeShowsWeekends_; }
    bool therapistAccess() const { return therapistAccess_; }
    bool weekendFilterEnabled() const { return weekendFilterEnabled_; }
    void flushPendingChangeMails();
    QCoro::Task<void> openPendingMails();
    QCoro::Task<void> printDayPlan(DateTime day);
    QCoro::Task<void> printQuickViewAppointments();

    // --- Day notes ---
    std::optional<QString> noteForDay(const DateTime& day) const;
    QCoro::Task<void> openDayNoteDialog(DateTime day);

    // --- Quick view ---
    // The appointment the panel shows; none: the panel is closed.
    const std::optional<AppointmentWithDetails>& quickViewAppointment() const { return quickViewAppointment_; }
    const std::optional<PrescriptionWithDetails>& quickViewPrescription() const { return quickViewPrescription_; }
    std::optional<double> quickViewAnchorX() const { return quickViewAnchorX_; }
    bool quickViewPrinting() const { return quickViewPrinting_; }
    // Opens the panel beside the calendar (a blocker opens its dialog, an appointment without a readable
    // prescription its page). While it is open the arrow keys step through the calendar and Escape closes
    // it; a focused text field keeps its arrows.
    // As the panel beside the calendar or as a dialog; without a choice the panel in the wide layout and the
    // dialog in the narrow one.
    QCoro::Task<void> openAppointmentQuickView(AppointmentWithDetails appointment,
                                               std::optional<bool> asPanel = std::nullopt);
    void closeQuickView();
    void closeActiveQuickView();
    QList<Therapist> quickViewTherapists() const;
    // The person whose red marks count: the therapist signed in on the device, if any.
    std::optional<qint64> activeTherapistId() const { return activeTherapistId_; }
    // "Zur Freigabe": the held e-mail of the appointment. The mail's own approval page comes with the
    // messages screens; until then the messages tab, where held mails wait.
    void openHeldAppointmentMail(const AppointmentWithDetails& appointment);

    // What the slot layer paints from: the therapists with their hours and absences, the practice's
    // scheduling mode, and its holidays by postal code.
    const std::vector<TherapistWithDetails>& therapistsWithDetails() const { return therapistsWithDetails_; }
    SchedulingMode schedulingMode() const { return schedulingMode_; }
    HolidayService* holidays() const { return d_.holidays.get(); }
    const std::optional<QString>& officeZip() const { return officeZip_; }

    // The stored selection and mode of a main user were read (the first state may come before).
    bool mainPrefsLoaded() const { return mainPrefsLoaded_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // 13.101
    QCoro::Task<void> loadMainPrefs();
    void listenToAccessContext();
    void listenForTherapists();
    void listenForOffice();
    void listenForDayNotes();
    void listenForBilledInvoices();
    void reportStreamError(const QString& source, std::exception_ptr error);
    void applyTherapistSelection(bool initial);
    void applyStoredViewMode();
    bool singleSelect() const;
    void stashCurrentSelection();
    void persistMainSelectionIfMainUser();
    void refreshSelectedTherapistFilter();
    void updateWorkingHours();
    void enforceWeekendVisibility();
    void selectDate(const DateTime& date, bool animate);
    DateTime clampToPastFloor(const DateTime& date);
    QList<qint64> selectedIds() const;
    std::vector<AppointmentWithDetails> storeAppointments(const std::function<bool(const Appointment&)>& keep) const;
    bool contextMounted() const;
    QWidget* context() const;
    DateTime now() const;

    // 13.102
    bool blockIfNoTimeChangeRight();
    bool blockIfBilled(const AppointmentWithDetails& appointment);
    bool blockIfConcluded(const AppointmentWithDetails& appointment);
    void trackManualStatusTap(const AppointmentWithDetails& appointment);
    void resetManualStatusTapTracking();
    QCoro::Task<void> cycleStatus(AppointmentWithDetails appointment, AppointmentStatus next);
    QCoro::Task<void> saveStatusChoice(AppointmentWithDetails appointment, CalendarDialogs::StatusChoice choice,
                                       std::optional<PrescriptionWithDetails> prescription);
    QCoro::Task<void> writeStatusOptimistically(Appointment before, Appointment changed, QString errorText);
    QCoro::Task<bool> pushStatusUpdate(Appointment before, Appointment changed, QString errorText);
    QCoro::Task<void> runCancel(AppointmentWithDetails appointment);
    QCoro::Task<void> undoMove(Appointment before, bool mailWasDue);
    QCoro::Task<void> undoResize(Appointment before);
    QCoro::Task<void> openBlockerDialog(AppointmentWithDetails blocker);
    bool canCreateAbsenceFor(qint64 therapistId) const;
    QCoro::Task<void> runAbsenceDialog(DateTimeRange range, Therapist therapist);
    QCoro::Task<void> saveAbsenceForSlot(Therapist therapist, DateTimeRange range, QString reason);
    QCoro::Task<void> confirmOtherTherapistBooking(PageRouteInfo route, Therapist therapist);
    QCoro::Task<void> writeLocal(Appointment appointment);
    QCoro::Task<ChangeMailFlush> waitForChangeMails();
    const TherapistWithDetails* therapistWithDetails(qint64 therapistId) const;

    // 13.104
    QCoro::Task<std::optional<PrescriptionWithDetails>> readPrescription(qint64 prescriptionId);
    QCoro::Task<void> showQuickViewDialog(AppointmentWithDetails appointment, PrescriptionWithDetails prescription);
    void subscribeQuickViewPrescription(qint64 prescriptionId);
    void attachQuickViewKeys();
    void detachQuickViewKeys();
    bool handleQuickViewKey(int key);
    bool stepQuickViewInColumn(int delta);
    bool stepQuickViewAcrossColumns(int delta);
    bool stepQuickViewToDay(int delta);
    QList<qint64> quickViewColumnOrder() const;
    std::vector<AppointmentWithDetails> quickViewTilesOn(const DateTime& day) const;
    void moveQuickViewToNearest(const std::vector<AppointmentWithDetails>& tiles);
    QCoro::Task<void> moveQuickViewTo(AppointmentWithDetails appointment);
    std::optional<QString> resolveNoteForDay(const DateTime& day) const;
    void refreshDayNotesInState();
    QCoro::Task<void> saveDayNote(DateTime day, QString text);

    Dependencies d_;
    Subscription minuteTicker_;
    Subscription todayListener_;

    bool officeShowsWeekends_ = false;
    bool therapistAccess_ = false;
    std::optional<qint64> activeTherapistId_;
    std::optional<QList<qint64>> storedTherapistIds_;
    std::optional<CalendarViewMode> storedViewMode_;
    bool weekendFilterEnabled_ = true;
    std::optional<qint64> officeId_;
    std::optional<QString> officeZip_;
    SchedulingMode schedulingMode_ = SchedulingMode::fixed;
    std::vector<TherapistWithDetails> therapistsWithDetails_;
    calendar_navigation::SelectionStash stash_;
    bool narrowLayout_ = false;
    QHash<QString, CalendarDayNote> dayNotes_;
    QSet<qint64> billedPrescriptionIds_;
    bool pastFloorHintShown_ = false;
    bool mainPrefsLoaded_ = false;

    std::optional<AppointmentWithDetails> quickViewAppointment_;
    std::optional<PrescriptionWithDetails> quickViewPrescription_;
    std::optional<double> quickViewAnchorX_;
    bool quickViewPrinting_ = false;
    Subscription quickViewSubscription_;
    bool quickViewKeysAttached_ = false;

    bool blockerBusy_ = false;
    bool dayPlanPrinting_ = false;
    std::optional<QDate> lastStatusTapDay_;
    std::optional<DateTime> lastStatusTapAt_;
    int statusTapCount_ = 0;
};
