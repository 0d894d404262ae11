// The absence and weekly-hours operations of the therapist page.

#include <algorithm>
#include <functional>
#include <map>
#include <set>

#include <QDate>

#include "app/data/services/appointmentfinder/holiday_service.h"
#include "app/data/services/appointmentfinder/scheduling_utils.h"
#include "app/data/services/universal/universal_entity_service.h"
#include "app/data/services/universal/universal_one_to_many_service.h"
#include "app/ui/office/screens/therapists/detail/therapist_detail_view_model.h"
#include "platform/async/outcome.h"

using namespace Qt::StringLiterals;

namespace therapist_detail {

namespace {

// Status text that marks an absence as not yet in force. A row with any other status, or with
// none, counts as in force, which is why onApproveAbsence turns a request into an absence just by
// clearing the field.
const QString kRequested = u"requested"_s;

bool isRequest(const TherapistAbsence& absence)
{
    return absence.status == kRequested;
}

// The absence's days as local calendar dates, so that a clock change never shifts or drops one.
std::pair<QDate, QDate> localDays(const TherapistAbsence& absence)
{
    return {absence.startDate.toLocal().toQDate(), absence.endDate.toLocal().toQDate()};
}

} // namespace

// Returns how much of one day an absence takes up, from 0 to 1. Ranges are minutes since midnight
// with the end excluded. Away 480 to 720 on a day worked 480 to 960 gives 240 / 480 = 0.5.
double absenceDayShare(const std::vector<std::pair<int, int>>& away, const QList<std::pair<int, int>>& working)
{
    // Minute by minute over one day: the windows may overlap, and a day has only 1440 minutes.
    const auto mark = [](auto&& ranges) {
        std::vector<bool> minutes(1440, false);
        for (const auto& [from, to] : ranges) {
            // Clamping keeps the index inside the 1440 slots when a range starts before midnight
            // or ends after the day. A range whose end is not after its start marks nothing.
            for (int minute = std::max(0, from); minute < std::min(1440, to); ++minute)
                minutes[std::size_t(minute)] = true;
        }
        return minutes;
    };
    const std::vector<bool> absent = mark(away);
    const std::vector<bool> works = mark(working);
    int workMinutes = 0;
    int awayWhileWorking = 0;
    int awayMinutes = 0;
    for (std::size_t minute = 0; minute < 1440; ++minute) {
        workMinutes += works[minute] ? 1 : 0;
        awayWhileWorking += works[minute] && absent[minute] ? 1 : 0;
        awayMinutes += absent[minute] ? 1 : 0;
    }
    // With known hours, time away outside them adds nothing, so an absence from 1080 to 1200 on a
    // day worked 480 to 960 gives 0. The test also keeps the division from having a zero divisor.
    if (workMinutes > 0)
        return double(awayWhileWorking) / double(workMinutes);
    // No hours known for the day: the whole day away is one day, a part of it counts against a day of eight
    // hours.
    if (awayMinutes >= 1440)
        return 1.0;
    // Against an eight-hour day, 120 minutes away give 0.25, while 600 minutes would give 1.25 and
    // are capped at 1.
    return std::min(1.0, double(awayMinutes) / double(kAbsenceDefaultWorkingMinutes));
}

// Tells the caller whether it may go on with its write: false means stop and store nothing. With
// no conflicts the answer is true without a dialog, and so it is when there is no stored therapist
// or no context to show one in.
QCoro::Task<bool> TherapistDetailViewModel::resolveAppointmentConflicts(std::vector<AppointmentWithDetails> conflicts,
                                                                      AppointmentConflictCause cause)
{
    const Therapist* row = state().therapistRow();
    if (conflicts.empty() || !row || !row->id || !context())
        co_return true;
    // The copy lives in the coroutine frame, so the flow stays usable while the dialog is awaited,
    // whatever happens to the view model's members meanwhile.
    const AppointmentConflictFlow flow = d_.conflicts;
    co_return co_await resolveAppointmentConflictsFlow(dialogParentPointer(), std::move(conflicts), *row, flow, cause);
}

// Stores a new absence in one of two ways. A user who may moderate absences creates it in force,
// after the appointments in its range are resolved; anybody else who may manage this therapist
// files a request, whose appointments stay untouched until onApproveAbsence deals with them.
QCoro::Task<void> TherapistDetailViewModel::onAddAbsence(DateTime start, DateTime end, QString reason)
{
    const std::optional<qint64> id = state().therapistId();
    if (!id || !canManageThisTherapist())
        co_return;
    // The view model can go away while a co_await is pending. The token is therefore tested after
    // each one, before members or toasts are used again; a new co_await in this function needs the
    // same test.
    const auto alive = lifeToken();
    const bool request = !canModerateAbsences();
    if (!request) {
        // The local shared_ptr keeps the service alive for the length of the call, even if the
        // view model that also holds it is destroyed in between.
        const std::shared_ptr<TherapistReassignmentService> reassignment = d_.conflicts.reassignment;
        const std::vector<AppointmentWithDetails> conflicts = co_await reassignment->conflictsForAbsence(*id, start, end);
        if (!alive)
            co_return;
        const bool goAhead = co_await resolveAppointmentConflicts(conflicts);
        if (!alive || !goAhead)
            co_return;
    }
    const qint64 officeId = co_await d_.officeId();
    if (!alive)
        co_return;
    TherapistAbsence absence;
    absence.therapistId = *id;
    absence.officeId = officeId;
    absence.createdAt = DateTime::now(*d_.clock);
    absence.startDate = start;
    absence.endDate = end;
    // An empty reason is replaced, so the stored row does not end up with a blank one.
    absence.reason = reason.isEmpty() ? u"Sonstiges"_s : reason;
    if (request)
        absence.status = kRequested;
    const std::shared_ptr<UniversalOneToManyService> children = d_.children;
    const Outcome<std::optional<TherapistAbsence>> added = co_await outcomeOf(children->add(std::move(absence)));
    if (!alive)
        co_return;
    // There are three ways to have no row: the call failed, it gave no value, or the value it gave
    // is itself an empty optional. All three are reported as a failure.
    if (added.error || !added.value || !*added.value)
        toastError(u"Abwesenheit konnte nicht erstellt werden."_s);
    else
        toastInfo(request ? u"Abwesenheit beantragt — Admin oder Empfang übernimmt den Antrag."_s : u"Abwesenheit erstellt."_s);
}

// Writes a changed absence. Without the right to moderate, a user can change requests only. A
// request is written straight away, since its appointments are not looked at before approval; an
// absence in force first goes through the conflict check.
QCoro::Task<void> TherapistDetailViewModel::onEditAbsence(TherapistAbsence absence)
{
    if (!absence.id || !canManageThisTherapist() || (!canModerateAbsences() && !isRequest(absence)))
        co_return;
    const auto alive = lifeToken();
    if (!isRequest(absence)) {
        // An absence in force that grows would strand the appointments of the added time: those are resolved
        // first; appointments the stored range already covered were resolved when it was stored.
        const std::shared_ptr<TherapistReassignmentService> reassignment = d_.conflicts.reassignment;
        // These are the appointments in the whole new range. The list is not const because the
        // ones already dealt with are taken out below and the rest is moved on.
        std::vector<AppointmentWithDetails> conflicts =
            co_await reassignment->conflictsForAbsence(absence.therapistId, absence.startDate, absence.endDate);
        if (!alive)
            co_return;
        // The stored row is copied, not pointed to, because the state it comes from may be
        // replaced during the co_await that follows.
        std::optional<TherapistAbsence> stored;
        if (state().therapist.value) {
            for (const TherapistAbsence& row : state().therapist.value->absences)
                if (row.id == absence.id)
                    stored = row;
        }
        // Only a stored row that was in force had its appointments resolved. If it was a request
        // or is deleted, or if it isn't found in the state, nothing is subtracted and the whole
        // new range is put to the user.
        if (stored && !isRequest(*stored) && !stored->deleted) {
            const std::vector<AppointmentWithDetails> covered =
                co_await reassignment->conflictsForAbsence(stored->therapistId, stored->startDate, stored->endDate);
            if (!alive)
                co_return;
            std::set<qint64> coveredIds;
            for (const AppointmentWithDetails& entry : covered)
                if (entry.appointment.id)
                    coveredIds.insert(*entry.appointment.id);
            // If an absence from Monday to Wednesday grows to Friday, the appointments of the
            // first three days are in coveredIds and drop out, leaving Thursday and Friday. An
            // entry without an id can't be matched and stays in the list.
            std::erase_if(conflicts, [&](const AppointmentWithDetails& entry) {
                return entry.appointment.id && coveredIds.contains(*entry.appointment.id);
            });
        }
        // When the subtraction leaves nothing, this returns true at once and the user sees no
        // dialog.
        const bool goAhead = co_await resolveAppointmentConflicts(std::move(conflicts));
        if (!alive || !goAhead)
            co_return;
    }
    const std::shared_ptr<UniversalOneToManyService> children = d_.children;
    const Outcome<bool> written = co_await outcomeOf(children->update(std::move(absence)));
    if (!alive)
        co_return;
    // An answer of false or a missing value counts as a failure just like an error.
    if (!written.error && written.value.value_or(false))
        toastInfo(u"Abwesenheit aktualisiert."_s);
    else
        toastError(u"Abwesenheit konnte nicht aktualisiert werden."_s);
}

// Removes an absence or a request. No conflict check is needed, as removing an absence takes no
// working time away. For a request the same removal means a rejection when a moderator does it and
// a withdrawal otherwise, which only the toast tells apart.
QCoro::Task<void> TherapistDetailViewModel::onDeleteAbsence(TherapistAbsence absence)
{
    // Read once before the co_await, so that the message matches the right under which the removal
    // was allowed.
    const bool moderator = canModerateAbsences();
    if (!absence.id || !canManageThisTherapist() || (!moderator && !isRequest(absence)))
        co_return;
    const auto alive = lifeToken();
    const std::shared_ptr<UniversalOneToManyService> children = d_.children;
    const Outcome<bool> removed = co_await outcomeOf(children->remove<TherapistAbsence>(*absence.id));
    if (!alive)
        co_return;
    if (removed.error || !removed.value.value_or(false))
        toastError(u"Abwesenheit konnte nicht gelöscht werden."_s);
    else if (isRequest(absence))
        toastInfo(moderator ? u"Antrag abgelehnt."_s : u"Antrag zurückgezogen."_s);
    else
        toastInfo(u"Abwesenheit gelöscht."_s);
}

// Puts a request into force. This is where the conflict check that onAddAbsence skips for requests
// is made up for, so it has to come before the write; if the user breaks off the dialog, the row
// stays a request.
QCoro::Task<void> TherapistDetailViewModel::onApproveAbsence(TherapistAbsence absence)
{
    if (!absence.id || !canModerateAbsences() || !isRequest(absence))
        co_return;
    const auto alive = lifeToken();
    const std::shared_ptr<TherapistReassignmentService> reassignment = d_.conflicts.reassignment;
    const std::vector<AppointmentWithDetails> conflicts =
        co_await reassignment->conflictsForAbsence(absence.therapistId, absence.startDate, absence.endDate);
    if (!alive)
        co_return;
    const bool goAhead = co_await resolveAppointmentConflicts(conflicts);
    if (!alive || !goAhead)
        co_return;
    // An empty status is what makes the row count as in force, in the statistics as well as in
    // isRequest. It is cleared only after the conflicts are resolved.
    absence.status.reset();
    const std::shared_ptr<UniversalOneToManyService> children = d_.children;
    const Outcome<bool> written = co_await outcomeOf(children->update(std::move(absence)));
    if (!alive)
        co_return;
    if (!written.error && written.value.value_or(false))
        toastInfo(u"Abwesenheit übernommen."_s);
    else
        toastError(u"Antrag konnte nicht übernommen werden."_s);
}

// Counts requests waiting for a decision. Users who can't decide them get 0, and so does everyone
// while the therapist isn't loaded.
int TherapistDetailViewModel::openAbsenceRequestCount() const
{
    if (!canModerateAbsences() || !state().therapist.value)
        return 0;
    int count = 0;
    for (const TherapistAbsence& absence : state().therapist.value->absences)
        if (!absence.deleted && isRequest(absence))
            ++count;
    return count;
}

// False while the therapist isn't loaded, so a missing record is not mistaken for missing
// availability.
bool TherapistDetailViewModel::availabilityMissing() const
{
    return state().therapist.value && therapistHasNoAvailabilityForMode(*state().therapist.value, schedulingMode_);
}

// Works in two passes: first it collects the away windows of each countable day by year and
// reason, then it turns each day into a share through absenceDayShare and adds the shares up. The
// newest year comes first, and a year without a counted absence day gets no entry.
std::vector<AbsenceYearStatistics> TherapistDetailViewModel::absenceStatistics() const
{
    const std::optional<TherapistWithDetails>& therapist = state().therapist.value;
    if (!therapist)
        return {};
    std::set<int> workingWeekdays; // 0 = Monday
    // The hours of all rotation weeks go into one set, so a weekday worked in just one of the
    // weeks counts as a working day in every week.
    for (const TherapistWorkingHour& hour : therapist->workingHours)
        workingWeekdays.insert(int(hour.weekday));
    // Without any stored hours, Monday to Friday are assumed; otherwise no absence day would
    // count.
    if (therapist->workingHours.empty())
        workingWeekdays = {0, 1, 2, 3, 4};
    const QDate today = DateTime::now(*d_.clock).toLocal().toQDate();

    auto counts = [&](const QDate& day) {
        const int weekday = day.dayOfWeek() - 1;
        // Saturdays and Sundays are left out even if the therapist has hours on them.
        if (weekday >= 5 || !workingWeekdays.contains(weekday))
            return false;
        const DateTime midnight = DateTime::local(day.year(), day.month(), day.day());
        return !(d_.holidays && d_.holidays->isHoliday(midnight, officeZip_));
    };

    // The parts of each day that are away, per reason and for all reasons; overlapping absences count once.
    using Windows = std::vector<std::pair<int, int>>;
    // A day with both vacation and sickness appears under each reason here but once in byYear. The
    // days by reason can therefore add up to more than the year's total.
    std::map<int, std::map<AbsenceReason, std::map<QDate, Windows>>> byReason;
    std::map<int, std::map<QDate, Windows>> byYear;
    for (const TherapistAbsence& absence : therapist->absences) {
        if (absence.deleted || isRequest(absence))
            continue;
        const AbsenceReason reason = absenceReasonFromStored(absence.reason);
        const auto [first, last] = localDays(absence);
        // The last day is included. Going day by day also splits an absence over New Year between
        // the two years, and an invalid first date ends the loop at once.
        for (QDate day = first; day.isValid() && day <= last; day = day.addDays(1)) {
            if (!counts(day))
                continue;
            const auto window = absenceWindowOnDate(absence, DateTime::local(day.year(), day.month(), day.day()));
            if (!window)
                continue;
            byReason[day.year()][reason][day].push_back(*window);
            byYear[day.year()][day].push_back(*window);
        }
    }
    // Sets the windows of one day against the hours available on that date in the current
    // scheduling mode. A date without any falls under the default-day rule of absenceDayShare.
    const auto share = [&](const QDate& day, const Windows& away) {
        QList<std::pair<int, int>> working;
        for (const TimeRange& period :
             availabilityPeriodsForDate(*therapist, DateTime::local(day.year(), day.month(), day.day()), schedulingMode_))
            working.append({period.start.minutesSinceMidnight(), period.end.minutesSinceMidnight()});
        return absenceDayShare(away, working);
    };
    const auto sum = [&](const std::map<QDate, Windows>& days, const std::function<bool(const QDate&)>& take) {
        double total = 0;
        for (const auto& [day, away] : days) {
            if (take(day))
                total += share(day, away);
        }
        return total;
    };
    const auto all = [](const QDate&) { return true; };

    std::vector<AbsenceYearStatistics> statistics;
    for (auto it = byYear.rbegin(); it != byYear.rend(); ++it) {
        // The index creates an empty entry if the year has no vacation, which is why the loop
        // below also tests for empty. The reference stays valid, since inserting into a std::map
        // moves no elements.
        const std::map<QDate, Windows>& vacation = byReason[it->first][AbsenceReason::vacation];
        AbsenceYearStatistics year{.year = it->first,
                                   .totalDays = sum(it->second, all),
                                   .vacationEntitlement = int(therapist->therapist.vacationDays.value_or(0)),
                                   .plannedVacationDays = sum(vacation, [&](const QDate& day) { return day > today; })};
        // The list fixes the order of the reasons in the result; those without a day in this year
        // are left out.
        for (AbsenceReason reason : {AbsenceReason::vacation, AbsenceReason::sickness, AbsenceReason::trainingPaid,
                                     AbsenceReason::trainingUnpaid, AbsenceReason::other}) {
            const auto found = byReason[it->first].find(reason);
            if (found != byReason[it->first].end() && !found->second.empty())
                year.daysByReason.emplace_back(reason, sum(found->second, all));
        }
        statistics.push_back(std::move(year));
    }
    return statistics;
}

// Saves a weekly plan in a fixed order: resolve the appointments that no longer fit, write the
// rotation fields if they changed, then replace the hours. Returns true only if the hours were
// replaced; when the user breaks off at the conflicts, nothing has been written yet.
QCoro::Task<bool> TherapistDetailViewModel::saveWorkingHoursPlan(WeeklyPlan hoursByWeek, int rotationWeeks)
{
    const Therapist* row = state().therapistRow();
    if (!row || !row->id) {
        toastError(u"Kein Therapeut ausgewählt."_s);
        co_return false;
    }
    // Copied because row points into the state, which may change during the awaits below.
    const Therapist therapist = *row;
    const qint64 id = *row->id;
    // Week indexes start at 0, so shortening a plan to two weeks keeps 0 and 1 and drops the rest
    // before the conflict check and the save see them.
    std::erase_if(hoursByWeek, [rotationWeeks](const auto& week) { return week.first >= rotationWeeks; });
    std::optional<DateTime> anchor;
    // A stored anchor is kept, so that editing the hours doesn't shift which week of the rotation
    // is the current one. A one-week plan has no anchor.
    if (rotationWeeks > 1)
        anchor = therapist.rotationAnchorDate ? *therapist.rotationAnchorDate : anchorForCurrentWeekIndex(*d_.clock);
    // Anchors are compared as date text, so a differing time of day alone does not cause a write.
    auto dateText = [](const std::optional<DateTime>& date) -> std::optional<QString> {
        if (!date)
            return std::nullopt;
        return date->toQDate().toString(u"yyyy-MM-dd"_s);
    };

    const auto alive = lifeToken();
    const std::shared_ptr<TherapistReassignmentService> reassignment = d_.conflicts.reassignment;
    const std::vector<AppointmentWithDetails> conflicts =
        co_await reassignment->conflictsForWorkingHours(id, hoursByWeek, anchor, rotationWeeks);
    if (!alive)
        co_return false;
    const bool goAhead = co_await resolveAppointmentConflicts(conflicts, AppointmentConflictCause::workingHours);
    if (!alive || !goAhead)
        co_return false;

    // A missing stored number of weeks counts as 1. Going back to one week with an anchor still
    // stored also lands here, and the anchor is then written as null.
    if (rotationWeeks != therapist.rotationWeeks.value_or(1) || dateText(anchor) != dateText(therapist.rotationAnchorDate)) {
        const std::optional<QString> anchorText = dateText(anchor);
        Row fields;
        fields["rotation_weeks"] = rotationWeeks;
        fields["rotation_anchor_date"] = anchorText ? Row(anchorText->toStdString()) : Row(nullptr);
        const bool written = co_await writeTherapistFields(std::move(fields));
        if (!alive)
            co_return false;
        if (!written) {
            toastError(u"Rotation konnte nicht gespeichert werden."_s);
            co_return false;
        }
    }

    const qint64 officeId = co_await d_.officeId();
    if (!alive)
        co_return false;
    std::vector<TherapistWorkingHour> hours;
    const DateTime now = DateTime::now(*d_.clock);
    // Flattens the plan to one row per time range, so a weekday with a lunch break gives two rows
    // with the same weekday and weekIndex.
    for (const auto& [week, days] : hoursByWeek) {
        for (const auto& [weekday, ranges] : days) {
            for (const TimeRange& range : ranges) {
                TherapistWorkingHour hour;
                hour.createdAt = now;
                hour.therapistId = id;
                hour.weekday = weekday;
                hour.startTime = range.start;
                hour.endTime = range.end;
                hour.officeId = officeId;
                hour.weekIndex = week;
                hours.push_back(hour);
            }
        }
    }
    const std::shared_ptr<UniversalOneToManyService> children = d_.children;
    const Outcome<bool> replaced = co_await outcomeOf(children->replaceAllForParent<TherapistWorkingHour>(id, std::move(hours)));
    const bool done = !replaced.error && replaced.value.value_or(false);
    // Unlike the earlier exits this returns the real result, because the write has already
    // finished; only the toast is skipped.
    if (!alive)
        co_return done;
    done ? toastInfo(u"Arbeitszeiten aktualisiert."_s) : toastError(u"Arbeitszeiten konnten nicht aktualisiert werden."_s);
    co_return done;
}

} // namespace therapist_detail
