/*
 * Holds the calendar's state and feeds it from streams, stored preferences and user actions. A
 * changed selection is written to the state first; the event store's filter, the visible hours and
 * the weekend check follow, since they read it from there. Every change of the selected date ends
 * in selectDate, which limits it, moves the loaded event window and steers the timelines. The main
 * user's stored view mode and therapist selection are kept in separate members; under therapist
 * access they are neither applied nor overwritten, so they can return afterwards.
 */
#include "app/ui/office/screens/calendar/calendar_view_model.h"

#include <chrono>


#include "app/data/billing/invoice_status_utils.h"
#include "app/data/services/appointmentfinder/holiday_service.h"
#include "app/data/services/appointmentfinder/scheduling_utils.h"
#include "app/data/services/appointments/appointment_service.h"
#include "app/data/services/calendar/calendar_globals.h"
#include "app/data/services/calendar/calendar_preferences_service.h"
#include "app/data/services/patients/patient_search.h"
#include "app/ui/office/screens/calendar/calendar_keys.h"
#include "app/ui/office/screens/shared/calendar_session.h"
#include "platform/async/detach.h"
#include "platform/crash/crash_reporting.h"
#include "platform/errors/error_hook.h"
#include "platform/log/dev_log.h"
#include "platform/time/scheduler.h"

using namespace Qt::StringLiterals;
namespace nav = calendar_navigation;

namespace {

// Runs while the base class is being constructed, before d_ exists, and so takes the dependencies
// as a parameter.
CalendarState initialState(const CalendarViewModel::Dependencies& d)
{
    CalendarState state;
    // The session's mode is available at once; the stored preference is read asynchronously and
    // may replace it later.
    state.selectedViewMode = d.session->sessionViewMode;
    // Weekends are hidden until the practice row says otherwise.
    state.selectedDate = nav::cleanToday(DateTime::now(*d.clock), false);
    return state;
}

bool isWeekendDay(const DateTime& date)
{
    // Weekdays run from 1 to 7 starting on Monday, so 6 and 7 are Saturday and Sunday.
    return date.weekday() >= 6;
}

} // namespace

CalendarViewModel::CalendarViewModel(Dependencies dependencies, QObject* parent)
    : StateViewModel<CalendarState>(initialState(dependencies), dependencies.toasts, parent), d_(std::move(dependencies))
{
    // The window has to surround the starting day, as no selectDate call has set it yet.
    d_.appointments->setCalendarEventWindowForAnchor(state().selectedDate);
    listenToAccessContext();
    listenForTherapists();
    listenForOffice();
    listenForDayNotes();
    listenForBilledInvoices();
    detach(loadMainPrefs());
    // Notifies although no state field has changed, so that listeners can redraw what depends on
    // the current time. Without a scheduler there is no tick.
    if (d_.scheduler)
        minuteTicker_ = d_.scheduler->periodic(std::chrono::seconds(60), [this] { notifyListeners(); });
    // The mode changes first, because selectDate picks the timeline to animate by the current
    // mode.
    todayListener_ = d_.globals->calendarTodayRequest.addListener([this] {
        setCalendarViewMode(CalendarViewMode::day);
        jumpToToday();
    });
}

// Covers owners that never called dispose; after an earlier call the guard there makes this one do
// nothing.
CalendarViewModel::~CalendarViewModel()
{
    dispose();
}

void CalendarViewModel::dispose()
{
    if (isDisposed())
        return;
    quickViewSubscription_.cancel();
    detachQuickViewKeys();
    // The closer lives in the shared session and is cleared only if a quick view is open here.
    if (quickViewAppointment_)
        d_.session->clearActiveQuickViewCloser();
    minuteTicker_.cancel();
    todayListener_.cancel();
    // The appointment service outlives this screen, so the window moved by selectDate is put back.
    d_.appointments->resetCalendarEventWindowToDefault();
    StateViewModel<CalendarState>::dispose();
}

// --- Helpers ---

QWidget* CalendarViewModel::context() const
{
    return dialogParent();
}

bool CalendarViewModel::contextMounted() const
{
    return dialogParentShown();
}

DateTime CalendarViewModel::now() const
{
    return DateTime::now(*d_.clock);
}

// Keeps the column order; a therapist without an id appears as 0.
QList<qint64> CalendarViewModel::selectedIds() const
{
    QList<qint64> ids;
    for (const Therapist& therapist : state().selectedTherapists)
        ids << therapist.id.value_or(0);
    return ids;
}

std::vector<AppointmentWithDetails> CalendarViewModel::storeAppointments(
    const std::function<bool(const Appointment&)>& keep) const
{
    // The store holds the whole appointment window; only the few the rules look at are copied.
    std::vector<AppointmentWithDetails> list;
    for (const AppointmentEvent& event : d_.globals->mainEventStore.events()) {
        if (event.payload && keep(event.payload->appointment))
            list.push_back(*event.payload);
    }
    return list;
}

// Reports to crash reporting whenever an instance exists, then tells the user if the dialog parent
// is shown, else writes to the log. `source` appears only in the log line.
void CalendarViewModel::reportStreamError(const QString& source, std::exception_ptr error)
{
    if (const auto crash = CrashReporting::instance())
        crash->captureException(error);
    const QString text = describeError(error);
    if (contextMounted())
        toastService().logError(context(), text);
    else
        devLog(u"Kalender-Stream "_s + source + u": "_s + text);
}

// --- Listeners ---

QCoro::Task<void> CalendarViewModel::loadMainPrefs()
{
    // Taken before the first co_await: the view model may be destroyed during any of the waits, so
    // each one is followed by a check before a member is touched.
    const auto alive = lifeToken();
    // A local copy keeps the service alive across the waits even if this object, and d_ with it,
    // is gone.
    const std::shared_ptr<CalendarPreferencesService> preferences = d_.preferences;
    std::optional<QList<qint64>> ids = co_await preferences->getSelectedTherapistIds();
    if (!alive)
        co_return;
    // Stored right away, so a therapist list arriving during the next waits already gets the saved
    // selection.
    storedTherapistIds_ = std::move(ids);
    std::optional<CalendarViewMode> mode = co_await preferences->getViewMode();
    if (!alive)
        co_return;
    storedViewMode_ = mode;
    const std::optional<bool> weekends = co_await preferences->getWeekendFilterEnabled();
    if (!alive || isDisposed())
        co_return;
    mainPrefsLoaded_ = true;
    // A missing preference leaves the default as it is.
    if (weekends && *weekends != weekendFilterEnabled_) {
        weekendFilterEnabled_ = *weekends;
        notifyListeners();
        enforceWeekendVisibility();
    }
    // The stored values stay in their members; listenToAccessContext applies them once the main
    // user is back.
    if (therapistAccess_)
        co_return;
    // The mode goes first, because it decides whether the selection is cut down to one therapist.
    applyStoredViewMode();
    applyTherapistSelection(true);
}

void CalendarViewModel::applyStoredViewMode()
{
    if (!storedViewMode_)
        return;
    // Sets session and state directly instead of calling setCalendarViewMode, which would write
    // the value just read back to the preferences.
    d_.session->sessionViewMode = *storedViewMode_;
    update([&](CalendarState& s) { s.selectedViewMode = *storedViewMode_; });
    // The range of visible days depends on the mode.
    refreshDayNotesInState();
}

void CalendarViewModel::listenToAccessContext()
{
    listenTo(d_.accessContext, [this](const AppLockState& lock) {
        // Therapist access without an id is treated like the main user, as there would be no own
        // column to show.
        const bool therapistAccess =
            lock.activeAccessType == ActiveAccessType::therapist && lock.activeTherapistId.has_value();
        const std::optional<qint64> ownId = therapistAccess ? lock.activeTherapistId : std::nullopt;
        const bool changed = therapistAccess != therapistAccess_ || ownId != activeTherapistId_;
        therapistAccess_ = therapistAccess;
        activeTherapistId_ = ownId;
        // Locking the device ends a begun tap sequence even when the same person unlocks it again.
        if (lock.locked || changed)
            resetManualStatusTapTracking();
        if (!changed)
            return;
        // True drops the current columns, so one user's selection is not carried over to the next.
        applyTherapistSelection(true);
        if (!therapistAccess_ && storedViewMode_)
            applyStoredViewMode();
    });
}

void CalendarViewModel::listenForTherapists()
{
    listenTo(
        d_.therapists,
        [this](const std::vector<TherapistWithDetails>& list) {
            therapistsWithDetails_ = list;
            // False keeps the columns on screen when a therapist's data changes.
            applyTherapistSelection(false);
        },
        [this](std::exception_ptr error) { reportStreamError(u"therapists"_s, error); });
}

void CalendarViewModel::listenForOffice()
{
    listenTo(
        d_.office,
        [this](const std::optional<Office>& office) {
            officeId_ = office ? office->id : std::nullopt;
            officeZip_ = office ? office->zip : std::nullopt;
            schedulingMode_ = officeSchedulingMode(office);
            // Without an office or a slot length the calendar falls back to 60 minutes.
            const int slotLength = office && office->slotLength ? static_cast<int>(*office->slotLength) : 60;
            const int duration = nav::appointmentDurationForPreset(
                office ? office->appointmentDurationPreset : std::nullopt, slotLength);
            update([&](CalendarState& s) {
                s.slotLength = slotLength;
                s.appointmentDurationMinutes = duration;
            });
            const bool shows = office && office->showWeekends.value_or(false);
            // Even with an unchanged weekend setting the notes are rebuilt, since a new zip can
            // change the holiday labels.
            if (shows == officeShowsWeekends_) {
                refreshDayNotesInState();
                return;
            }
            officeShowsWeekends_ = shows;
            // The jump refreshes the notes itself through selectDate. The other branch has to do
            // so and also notify, because the weekend setting is not part of the state.
            if (!showWeekends() && isWeekendDay(state().selectedDate)) {
                jumpToDate(nav::skipWeekend(state().selectedDate));
            } else {
                refreshDayNotesInState();
                notifyListeners();
            }
        },
        [this](std::exception_ptr error) { reportStreamError(u"office"_s, error); });
}

void CalendarViewModel::listenForDayNotes()
{
    listenTo(
        d_.dayNotes,
        [this](const std::vector<CalendarDayNote>& notes) {
            QHash<QString, CalendarDayNote> byDay;
            // Keyed by the local calendar day; if several notes fall on one day, the last in the
            // list wins.
            for (const CalendarDayNote& note : notes)
                byDay.insert(nav::dateKey(note.date.toLocal()), note);
            dayNotes_ = std::move(byDay);
            refreshDayNotesInState();
        },
        [this](std::exception_ptr error) { reportStreamError(u"day_notes"_s, error); });
}

void CalendarViewModel::listenForBilledInvoices()
{
    listenTo(
        d_.invoices,
        [this](const std::vector<Invoice>& invoices) {
            QSet<qint64> billed;
            for (const Invoice& invoice : invoices) {
                if (invoice.prescriptionId && invoiceCountsAsBilled(invoice))
                    billed.insert(*invoice.prescriptionId);
            }
            // Invoices can change without touching the set of billed prescriptions; stopping here
            // saves the listeners a redraw.
            if (billed == billedPrescriptionIds_)
                return;
            // Copied before the next line moves the set away, so these two lines must keep their
            // order.
            billedPrescriptionIds_ = billed;
            d_.globals->billedPrescriptionIds.setValue(std::move(billed));
            notifyListeners();
        },
        [](std::exception_ptr error) {
            // Goes to crash reporting only, without a message to the user.
            if (const auto crash = CrashReporting::instance())
                crash->captureException(error);
        });
}

// --- Therapist selection ---

bool CalendarViewModel::singleSelect() const
{
    return nav::isSingleSelectMode(state().selectedViewMode, narrowLayout_);
}

// Rebuilds the columns from the active therapists. Under therapist access only the own one is
// proposed, which leaves none if it is not active; otherwise the stored selection goes through
// mainDefaultSelection. With `initial` false the current columns take precedence over that
// proposal.
void CalendarViewModel::applyTherapistSelection(bool initial)
{
    QList<Therapist> candidates;
    for (const TherapistWithDetails& entry : therapistsWithDetails_) {
        if (entry.therapist.active)
            candidates << entry.therapist;
    }
    QList<Therapist> proposal;
    if (therapistAccess_) {
        for (const Therapist& therapist : candidates) {
            if (therapist.id == activeTherapistId_)
                proposal << therapist;
        }
    } else {
        proposal = nav::mainDefaultSelection(candidates, storedTherapistIds_);
    }
    if (!initial) {
        const QList<qint64> current = selectedIds();
        // Collected from the fresh candidates instead of the old state, so that changed names and
        // colours come along. If none of the current therapists is still active, the proposal
        // stands.
        QList<Therapist> kept;
        for (const Therapist& therapist : candidates) {
            if (therapist.id && current.contains(*therapist.id))
                kept << therapist;
        }
        if (!kept.isEmpty())
            proposal = kept;
    }
    // Of A, B and C only A stays. The stash gets the same one, so a later return to single
    // selection brings back this column.
    if (singleSelect() && proposal.size() > 1) {
        proposal = {proposal.first()};
        stash_.single = proposal;
    }
    update([&](CalendarState& s) {
        s.therapists = candidates;
        s.selectedTherapists = proposal;
    });
    refreshSelectedTherapistFilter();
    updateWorkingHours();
    enforceWeekendVisibility();
}

void CalendarViewModel::stashCurrentSelection()
{
    // Files the selection under single or multiple, as singleSelect() says at this moment. It must
    // run before the mode or layout changes, or the columns land in the wrong slot.
    stash_.stash(state().selectedTherapists, singleSelect());
}

void CalendarViewModel::setCalendarViewMode(CalendarViewMode mode)
{
    stashCurrentSelection();
    const qsizetype before = state().selectedTherapists.size();
    d_.session->sessionViewMode = mode;
    // Asks for the new mode, which the state does not carry yet.
    const QList<Therapist> selection =
        stash_.selectionFor(nav::isSingleSelectMode(mode, narrowLayout_), state().selectedTherapists, state().therapists);
    // The hint appears only when columns really disappear, not when one therapist was shown
    // already.
    if (mode == CalendarViewMode::weeks && before > 1 && selection.size() < before && contextMounted())
        toastService().logInfo(context(), u"Mehrere Wochen zeigen nur einen Therapeuten."_s);
    update([&](CalendarState& s) {
        s.selectedViewMode = mode;
        s.selectedTherapists = selection;
    });
    refreshSelectedTherapistFilter();
    updateWorkingHours();
    enforceWeekendVisibility();
    refreshDayNotesInState();
    // A therapist's choice of view lasts for the session only and leaves the main user's
    // preference alone.
    if (!therapistAccess_) {
        storedViewMode_ = mode;
        detach(d_.preferences->setViewMode(mode));
    }
}

void CalendarViewModel::setNarrowLayout(bool narrow)
{
    if (narrow == narrowLayout_)
        return;
    stashCurrentSelection();
    // Set between stashing and restoring, because singleSelect() reads it: the stash needs the old
    // layout, the restored selection the new one.
    narrowLayout_ = narrow;
    const QList<Therapist> selection =
        stash_.selectionFor(singleSelect(), state().selectedTherapists, state().therapists);
    update([&](CalendarState& s) { s.selectedTherapists = selection; });
    refreshSelectedTherapistFilter();
    updateWorkingHours();
    enforceWeekendVisibility();
}

void CalendarViewModel::addTherapistToFilter(const Therapist& therapist)
{
    QList<Therapist> selection = state().selectedTherapists;
    // In single selection the new therapist replaces the shown one.
    if (singleSelect()) {
        selection = {therapist};
    } else {
        // A therapist already shown is not added twice; nothing is updated or saved then.
        for (const Therapist& selected : selection) {
            if (selected.id == therapist.id)
                return;
        }
        selection << therapist;
    }
    update([&](CalendarState& s) { s.selectedTherapists = selection; });
    // Only after the update, since the stash takes the selection from the state.
    stashCurrentSelection();
    refreshSelectedTherapistFilter();
    updateWorkingHours();
    enforceWeekendVisibility();
    persistMainSelectionIfMainUser();
}

void CalendarViewModel::removeFromFilter(const Therapist& therapist)
{
    // Compares ids, not whole records, so an outdated copy still removes its column. The selection
    // may become empty.
    QList<Therapist> selection;
    for (const Therapist& selected : state().selectedTherapists) {
        if (selected.id != therapist.id)
            selection << selected;
    }
    update([&](CalendarState& s) { s.selectedTherapists = selection; });
    stashCurrentSelection();
    refreshSelectedTherapistFilter();
    updateWorkingHours();
    enforceWeekendVisibility();
    persistMainSelectionIfMainUser();
}

void CalendarViewModel::persistMainSelectionIfMainUser()
{
    // A single column shown for lack of space or by the mode must not overwrite the saved multiple
    // selection.
    if (therapistAccess_ || singleSelect())
        return;
    storedTherapistIds_ = selectedIds();
    detach(d_.preferences->setSelectedTherapistIds(*storedTherapistIds_));
}

void CalendarViewModel::filter(const QString& text)
{
    update([&](CalendarState& s) { s.filterText = text; });
    refreshSelectedTherapistFilter();
}

void CalendarViewModel::expand()
{
    // Flips the flag, so a second call closes the bar again.
    update([](CalendarState& s) { s.topBarExpanded = !s.topBarExpanded; });
}

void CalendarViewModel::refreshSelectedTherapistFilter()
{
    const QList<qint64> ids = selectedIds();
    const QString needle = normalizeForSearch(state().filterText);
    // The store keeps the filter beyond this call, so ids and needle are captured by value. It
    // does not follow later changes: this has to run again after each change of selection or
    // search text. Both needle and title are normalised, so they are compared in the same form.
    d_.globals->mainEventStore.setFilter([ids, needle](const AppointmentEvent& event) {
        return event.payload && ids.contains(event.payload->appointment.therapistId) &&
               normalizeForSearch(event.title).contains(needle);
    });
}

void CalendarViewModel::updateWorkingHours()
{
    const QList<qint64> ids = selectedIds();
    // Nine weeks and the day before them at the most, on either side of the selected day.
    const DateTime from = state().selectedDate.dateOnly().addCalendarDays(-8);
    // Nine weeks are 63 days; as isBefore excludes the bound itself, 64 keeps the last of them in.
    const DateTime until = state().selectedDate.dateOnly().addCalendarDays(64);
    const std::optional<nav::HourRange> range = nav::visibleHours(
        therapistsWithDetails_, ids, storeAppointments([&](const Appointment& appointment) {
            return ids.contains(appointment.therapistId) && appointment.start.isAfter(from) && appointment.start.isBefore(until);
        }),
        state().selectedViewMode, state().selectedDate);
    // Without a range the hours shown so far stay.
    if (!range)
        return;
    update([&](CalendarState& s) {
        s.openingHour = range->openingHour;
        s.closingHour = range->closingHour;
    });
}

// --- Weekends ---

bool CalendarViewModel::showWeekends() const
{
    // Computed afresh on each call and not held in the state, so whoever changes an input has to
    // notify the listeners.
    const nav::WeekendInputs inputs{.officeShowsWeekends = officeShowsWeekends_,
                                    .therapistAccess = therapistAccess_,
                                    .weekendFilterEnabled = weekendFilterEnabled_,
                                    .schedulingMode = schedulingMode_};
    // Only therapist access looks at the plans and the store.
    if (!inputs.officeShowsWeekends || !inputs.therapistAccess)
        return nav::showWeekends(inputs, {}, {}, {});
    const QList<qint64> ids = selectedIds();
    return nav::showWeekends(inputs, therapistsWithDetails_, ids, storeAppointments([&](const Appointment& appointment) {
                                 // Deleted appointments must not keep a weekend visible.
                                 return !appointment.deleted && ids.contains(appointment.therapistId) &&
                                        isWeekendDay(appointment.start.toLocal());
                             }));
}

void CalendarViewModel::enforceWeekendVisibility()
{
    // The jump leads to selectDate, which does not come back here, so the two cannot call each
    // other endlessly.
    if (!showWeekends() && isWeekendDay(state().selectedDate))
        jumpToDate(nav::skipWeekend(state().selectedDate));
}

void CalendarViewModel::setWeekendFilterEnabled(bool enabled)
{
    if (enabled == weekendFilterEnabled_)
        return;
    weekendFilterEnabled_ = enabled;
    detach(d_.preferences->setWeekendFilterEnabled(enabled));
    // On a weekday no jump follows, and this is then the only sign that the weekend columns
    // changed.
    notifyListeners();
    enforceWeekendVisibility();
}

// --- Dates ---

DateTime CalendarViewModel::clampToPastFloor(const DateTime& date)
{
    // The earliest day the calendar may show; the day itself is still allowed.
    const DateTime floor = d_.globals->calendarPastFloor();
    if (!date.isBefore(floor))
        return date;
    // Shown once per view model, and marked as shown only when there was a widget to show it on.
    if (!pastFloorHintShown_ && contextMounted()) {
        pastFloorHintShown_ = true;
        toastService().logInfo(context(), u"Ältere Termine findest du beim Patienten im jeweiligen Rezept."_s);
    }
    return floor;
}

// Limits the day, writes it to the state and then brings the notes, event window, mini calendar,
// timeline and hours into line. `animate` is false when the timeline itself reported the new page,
// so that it is not told to move again.
void CalendarViewModel::selectDate(const DateTime& date, bool animate)
{
    const DateTime day = clampToPastFloor(date);
    update([&](CalendarState& s) {
        s.selectedDate = day;
        s.selectedDateInPicker = day;
    });
    refreshDayNotesInState();
    // Takes the limited day, not the requested one, so that the loaded events match the state.
    d_.appointments->setCalendarEventWindowForAnchor(day);
    if (d_.keys) {
        if (d_.keys->miniCalendarKey)
            d_.keys->miniCalendarKey->animateToMonth(day);
        if (animate) {
            const CalendarViewMode mode = state().selectedViewMode;
            if (mode == CalendarViewMode::day && d_.keys->dayTimelineKey)
                d_.keys->dayTimelineKey->animateToDate(day);
            else if (mode == CalendarViewMode::week && d_.keys->weekTimelineKey)
                d_.keys->weekTimelineKey->animateToDate(day);
        }
    }
    // Last, because the hours are worked out from the new selected date.
    updateWorkingHours();
}

void CalendarViewModel::jumpToDate(const DateTime& date)
{
    selectDate(date, true);
}

void CalendarViewModel::jumpToToday()
{
    jumpToDate(nav::cleanToday(now(), showWeekends()));
}

void CalendarViewModel::onCalendarPageChanged(const DateTime& pageDate)
{
    // No target means the selected date already fits the page, or the page change asks for none;
    // the date then stays.
    const std::optional<DateTime> target =
        nav::pageChangeTarget(state().selectedViewMode, pageDate, state().selectedDate);
    if (target)
        selectDate(*target, false);
}

void CalendarViewModel::previousPage()
{
    jumpToDate(nav::pageTarget(state().selectedViewMode, state().selectedDate, showWeekends(), false));
}

void CalendarViewModel::nextPage()
{
    jumpToDate(nav::pageTarget(state().selectedViewMode, state().selectedDate, showWeekends(), true));
}

void CalendarViewModel::setDateInPicker(const DateTime& date)
{
    // Moves only the picker's mark; the next selectDate sets both dates to the same day again.
    update([&](CalendarState& s) { s.selectedDateInPicker = date; });
}

// --- Day notes ---

std::optional<QString> CalendarViewModel::resolveNoteForDay(const DateTime& day) const
{
    const auto found = dayNotes_.constFind(nav::dateKey(day));
    // Note and holiday are looked up independently, and either may be missing; dayNoteText decides
    // on the combined text.
    const std::optional<QString> note =
        found != dayNotes_.constEnd() ? std::optional<QString>(found->note) : std::nullopt;
    const std::optional<QString> holiday = d_.holidays ? d_.holidays->holidayLabel(day, officeZip_) : std::nullopt;
    return nav::dayNoteText(note, holiday);
}

void CalendarViewModel::refreshDayNotesInState()
{
    // Depends on mode, date and weekend visibility, so each change of one of them has to be
    // followed by a call of this method.
    const auto [first, last] = nav::visibleDayRange(state().selectedViewMode, state().selectedDate, showWeekends());
    QMap<QString, QString> texts;
    // The last day is included: a range from Monday to Friday makes five passes.
    for (DateTime day = first; !day.isAfter(last); day = day.addCalendarDays(1)) {
        // Blank texts get no entry, so noteForDay answers none for such days.
        if (const std::optional<QString> text = resolveNoteForDay(day); text && !text->trimmed().isEmpty())
            texts.insert(nav::dateKey(day), *text);
    }
    update([&](CalendarState& s) { s.dayNotesByDate = std::move(texts); });
}

std::optional<QString> CalendarViewModel::noteForDay(const DateTime& day) const
{
    // Reads the texts of the last refresh, so days outside the visible range have none even if a
    // note is stored for them.
    const auto found = state().dayNotesByDate.constFind(nav::dateKey(day));
    if (found == state().dayNotesByDate.constEnd())
        return std::nullopt;
    return *found;
}
