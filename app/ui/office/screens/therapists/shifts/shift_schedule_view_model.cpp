/*
 * Holds a therapist's roster as a map from local midnight to time ranges and writes it back as a
 * whole. The editing methods copy the state, change the copy and hand it to setState(); dates pass
 * through toLocal().dateOnly() first, so that one day has one key. save() works on its own copy of
 * the plan, first settles conflicting appointments and then replaces the stored rows.
 */
#include "app/ui/office/screens/therapists/shifts/shift_schedule_view_model.h"

#include <algorithm>

#include "app/data/entities/therapist_colors.h"
#include "app/data/services/appointmentfinder/availability_service.h"
#include "app/data/services/universal/universal_one_to_many_service.h"
#include "app/ui/office/screens/shared/workinghours/working_hours_plan.h"
#include "app/ui/shared/views/fields/text_controller.h"
#include "platform/async/outcome.h"

using namespace Qt::StringLiterals;

// The base class is initialised before d_, so initialShifts() and the toasts read the dependencies
// before they are moved away. initialShifts() is static because no view model exists yet at that
// point.
ShiftScheduleViewModel::ShiftScheduleViewModel(Dependencies dependencies, QObject* parent)
    : StateViewModel<ShiftScheduleState>(ShiftScheduleState{initialShifts(dependencies.therapist)}, dependencies.toasts, parent),
      d_(std::move(dependencies)), freeText_(std::make_shared<TextController>())
{
}

ShiftScheduleViewModel::~ShiftScheduleViewModel() = default;

// Rows of the same local day join one list, whatever order they arrive in: 13-17 and 8-12 on 16
// June become one entry, sorted to 8-12, 13-17.
std::map<DateTime, QList<TimeRange>> ShiftScheduleViewModel::initialShifts(const TherapistWithDetails& therapist)
{
    std::map<DateTime, QList<TimeRange>> plan;
    for (const TherapistShift& shift : therapist.shifts)
        plan[shift.date.toLocal().dateOnly()].append(TimeRange{shift.startTime, shift.endTime});
    for (auto& [date, ranges] : plan)
        therapist_detail::WorkingHoursPlan::sortByStart(ranges);
    return plan;
}

QList<DateTime> ShiftScheduleViewModel::sortedDates() const
{
    QList<DateTime> dates;
    for (const auto& [date, ranges] : state().shiftsPerDate)
        dates << date;
    return dates;
}

// Replaces the day's ranges as a whole, so moving an entry onto a planned day overwrites that day.
// Moving from 3 to 5 May with no ranges removes both days.
void ShiftScheduleViewModel::upsertDay(const DateTime& date, QList<TimeRange> ranges, std::optional<DateTime> previousDate)
{
    const DateTime day = date.toLocal().dateOnly();
    ShiftScheduleState next = state();
    if (previousDate && previousDate->toLocal().dateOnly() != day)
        next.shiftsPerDate.erase(previousDate->toLocal().dateOnly());
    if (ranges.isEmpty()) {
        next.shiftsPerDate.erase(day);
    } else {
        therapist_detail::WorkingHoursPlan::sortByStart(ranges);
        next.shiftsPerDate[day] = std::move(ranges);
    }
    setState(std::move(next));
}

void ShiftScheduleViewModel::deleteDay(const DateTime& date)
{
    ShiftScheduleState next = state();
    next.shiftsPerDate.erase(date.toLocal().dateOnly());
    setState(std::move(next));
}

// Text without a readable day leaves the plan as it is. Unlike upsertDay(), an empty list is
// stored and keeps its row on the screen; save() skips it.
void ShiftScheduleViewModel::applyFreeText(const QString& text)
{
    const std::map<DateTime, QList<TimeRange>> parsed = AvailabilityService(*d_.clock).parseShiftSchedule(text);
    if (parsed.empty())
        return;
    ShiftScheduleState next = state();
    for (const auto& [date, ranges] : parsed)
        next.shiftsPerDate[date.toLocal().dateOnly()] = ranges;
    setState(std::move(next));
}

DateTime ShiftScheduleViewModel::nextDefaultDate() const
{
    DateTime base = DateTime::now(*d_.clock).toLocal().dateOnly();
    const auto& plan = state().shiftsPerDate;
    // Takes the later of today and the last planned day. On 10 June, a plan ending on 3 June
    // proposes 11 June, one ending on 20 June proposes 21 June.
    if (!plan.empty() && !plan.rbegin()->first.isBefore(base))
        base = plan.rbegin()->first;
    // One calendar day later: 24 hours from the midnight before the autumn clock change would land on the
    // same day.
    return base.addCalendarDays(1);
}

// The plan is copied before the first wait, so edits made meanwhile do not reach this write. After
// each wait the life token is checked before members are used again, and a closed view model ends
// with false and no message.
QCoro::Task<bool> ShiftScheduleViewModel::save()
{
    const Therapist& therapist = d_.therapist.therapist;
    if (!therapist.id) {
        toastService().logError(dialogParent(), u"Kein Therapeut ausgewählt."_s);
        co_return false;
    }
    const qint64 therapistId = *therapist.id;
    const auto alive = lifeToken();
    Roster plan;
    for (const auto& [date, ranges] : state().shiftsPerDate) {
        if (!ranges.isEmpty())
            plan[date] = ranges;
    }
    // A local owner keeps the service alive while the coroutine waits, even if the view model goes
    // away.
    const std::shared_ptr<TherapistReassignmentService> reassignment = d_.conflicts.reassignment;
    std::vector<AppointmentWithDetails> conflicts;
    if (reassignment)
        conflicts = co_await reassignment->conflictsForShifts(therapistId, plan);
    if (!alive)
        co_return false;
    if (!conflicts.empty() && dialogParent()) {
        const AppointmentConflictFlow flow = d_.conflicts;
        const bool goAhead = co_await resolveAppointmentConflictsFlow(dialogParentPointer(), std::move(conflicts), therapist, flow);
        if (!alive || !goAhead)
            co_return false;
    }
    const qint64 officeId = co_await d_.officeId();
    if (!alive)
        co_return false;
    // One row per range, so a day with two shifts gives two rows, and they share a single creation
    // time. An empty plan still goes on to the replacement, with no rows.
    std::vector<TherapistShift> rows;
    const DateTime now = DateTime::now(*d_.clock);
    for (const auto& [date, ranges] : plan) {
        for (const TimeRange& range : ranges) {
            TherapistShift row;
            row.createdAt = now;
            row.therapistId = therapistId;
            row.date = date;
            row.startTime = range.start;
            row.endTime = range.end;
            row.officeId = officeId;
            rows.push_back(row);
        }
    }
    const std::shared_ptr<UniversalOneToManyService> children = d_.children;
    const Outcome<bool> written = co_await outcomeOf(children->replaceAllForParent<TherapistShift>(therapistId, std::move(rows)));
    if (!alive)
        co_return false;
    // An error, a missing value and a plain false all count as not stored.
    if (written.error || !written.value.value_or(false)) {
        toastService().logError(dialogParent(), u"Dienstplan konnte nicht aktualisiert werden."_s);
        co_return false;
    }
    toastService().logInfo(dialogParent(), u"Dienstplan aktualisiert."_s, therapistColors(therapist.color));
    co_return true;
}
