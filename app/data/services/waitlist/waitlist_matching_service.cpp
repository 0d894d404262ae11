/*
 * Finds free slots for waitlist entries by cutting the therapists' working periods with the
 * patient's availability and taking away whatever blocks the therapist. The live path stores the
 * latest value of five sources, waits until each has emitted, and runs the matching on a
 * zero-delay timer. Matching and the single lookup both build a Search context first, then walk
 * the days from today for each entry. They differ in how blocking appointments are supplied, by an
 * index or by a scan, and in whether the first hit is enough. All clock times are compared as
 * local minutes after midnight.
 */
#include "app/data/services/waitlist/waitlist_matching_service.h"

#include <algorithm>
#include <functional>

#include <QDate>

#include "app/data/services/appointmentfinder/holiday_service.h"
#include "app/data/services/appointmentfinder/scheduling_utils.h"
#include "platform/reactive/first.h"

namespace {

// Today counts as the first day, so the offsets run from 0 to 13.
constexpr int kSearchDays = 14;
constexpr int kDefaultMinutes = 30;
// Availability texts are few and rarely change; the bound only guards against a practice that keeps
// rewriting them during one long session.
constexpr qsizetype kParsedCacheLimit = 2000;

// A cancelled appointment frees its time. The comparison is exact, so a status spelled in any
// other way keeps blocking.
bool isCancelled(const QString& status)
{
    return status == u"canceledByOffice" || status == u"canceledByPatient" || status == u"canceledLate";
}

WaitlistMatchingService::MinuteRange minutes(const TimeRange& range)
{
    return {range.start.minutesSinceMidnight(), range.end.minutesSinceMidnight()};
}

} // namespace

// What one run needs besides the entry. It holds pointers into the caller's therapist and patient
// vectors, so these must outlive it and stay unchanged while it is used.
struct WaitlistMatchingService::Search {
    const std::vector<TherapistWithDetails>* therapists = nullptr;
    QHash<qint64, const PatientWithDetails*> patients; // the first aggregate per id
    SchedulingMode mode = SchedulingMode::fixed;
    DateTime today;
    // Applied only to today, where it keeps slots from starting in the past.
    int nowMinute = 0;
    std::set<QDate> holidays;
    // The blocking appointments of a therapist on a day, in list order.
    std::function<QList<MinuteRange>(qint64 therapistId, const QDate& day)> blockedAppointments;
};

// The latest value of each source for one connection of the live stream. An empty optional means
// that the source hasn't emitted yet, which differs from an emitted empty list.
struct WaitlistMatchingService::Inputs {
    std::optional<std::vector<WaitlistEntry>> entries;
    std::optional<std::vector<TherapistWithDetails>> therapists;
    std::optional<std::vector<AppointmentWithDetails>> appointments;
    // The outer optional tells whether the source has emitted, the inner one whether there is an
    // office. An emitted "no office" therefore counts as complete.
    std::optional<std::optional<Office>> office;
    std::optional<std::vector<PatientWithDetails>> patients;
    // True from the scheduling of a recomputation until it starts; changes in between only update
    // the stored values.
    bool pending = false;
    Subscription timer;

    bool complete() const { return entries && therapists && appointments && office && patients; }
};

WaitlistMatchingService::WaitlistMatchingService(Dependencies dependencies, const Clock& clock, Scheduler& scheduler)
    : dependencies_(std::move(dependencies)), clock_(clock), scheduler_(scheduler), availability_(clock)
{
}

WaitlistMatchingService::~WaitlistMatchingService()
{
    // Streams handed out earlier may still call back; from here on their callbacks find the guard
    // expired and return before using `this`.
    alive_.expire();
}

Stream<std::set<qint64>> WaitlistMatchingService::observeMatchedEntryIds()
{
    if (matched_)
        return *matched_;
    using Ids = std::set<qint64>;
    using reactive_detail::Emitter;
    // The callbacks hold the inputs weakly because the inputs own the timer, whose callback would
    // otherwise keep its own owner alive.
    auto connect = [this](const Emitter<Ids>& out) {
        auto inputs = std::make_shared<Inputs>();
        const std::weak_ptr<Inputs> weak = inputs;
        // Coalesced: every change of this turn is answered by one recomputation on the next.
        auto changed = [this, alive = alive_.token(), out, weak] {
            const auto in = weak.lock();
            if (!alive || !in || !in->complete() || in->pending)
                return;
            in->pending = true;
            // The callback reads the inputs when it fires, so five sources emitting in one turn
            // give one result built from all five new values.
            in->timer = scheduler_.singleShot(Scheduler::Duration::zero(), [this, alive, out, weak] {
                const auto now = weak.lock();
                if (!alive || !now)
                    return;
                // Cleared before the matching, so that a change arriving from now on schedules a
                // new run.
                now->pending = false;
                reactive_detail::emitResult(out, [&] {
                    return match(*now->entries, *now->therapists, *now->appointments, *now->office, *now->patients);
                });
            });
        };
        // Makes the listener for one source: it stores the value in the given member, then asks
        // for a recomputation. The value must be stored first, since the completeness check counts
        // it.
        auto keep = [changed, weak](auto member) {
            return [changed, weak, member](const auto& value) {
                if (const auto in = weak.lock()) {
                    (*in).*member = value;
                    changed();
                }
            };
        };
        auto error = reactive_detail::forwardError(out);
        // A finished source doesn't end the result; its last value stays in use.
        auto ignoreDone = [] {};
        std::vector<Subscription> parts;
        parts.push_back(dependencies_.entries.listen(keep(&Inputs::entries), error, ignoreDone));
        parts.push_back(dependencies_.therapists.listen(keep(&Inputs::therapists), error, ignoreDone));
        parts.push_back(dependencies_.appointments.listen(keep(&Inputs::appointments), error, ignoreDone));
        parts.push_back(dependencies_.office.listen(keep(&Inputs::office), error, ignoreDone));
        parts.push_back(dependencies_.patients.listen(keep(&Inputs::patients), error, ignoreDone));
        // This closure holds the lasting strong reference to the inputs; the listeners' weak
        // pointers depend on it. It also cancels a recomputation that is still waiting.
        return reactive_detail::bundle(std::move(parts), [inputs] { inputs->timer.cancel(); });
    };
    matched_ = reactive_detail::derive<Ids>(std::move(connect)).shareReplay1();
    return *matched_;
}

// Returns a reference into the cache, valid only until a later call inserts or clears. `search`
// takes one per entry and makes no second call while using it.
const std::map<int, QList<TimeRange>>& WaitlistMatchingService::parsed(const QString& text)
{
    auto found = parsedCache_.constFind(text);
    if (found != parsedCache_.constEnd())
        return *found;
    // The whole cache is dropped at the limit, before the insertion, so that the new entry
    // survives and its reference can be returned.
    if (parsedCache_.size() >= kParsedCacheLimit)
        parsedCache_.clear();
    return *parsedCache_.insert(text, availability_.parseAvailability(text));
}

// An appointment belongs to the local day on which it starts. One from 9:30 to 10:15 gives (570,
// 615) on that day and nothing on any other.
std::optional<WaitlistMatchingService::MinuteRange>
WaitlistMatchingService::blockingMinutes(const Appointment& appointment, qint64 therapistId, const QDate& day)
{
    if (appointment.therapistId != therapistId || appointment.deleted || isCancelled(appointment.status))
        return std::nullopt;
    const DateTime start = appointment.start.toLocal();
    if (start.toQDate() != day)
        return std::nullopt;
    return MinuteRange{start.timeOfDay().minutesSinceMidnight(),
                       appointment.end.toLocal().timeOfDay().minutesSinceMidnight()};
}

// For 480–720 and 600–780 the result is 600–720. Ranges that merely touch, such as 480–600 and
// 600–700, give an empty overlap and are dropped.
QList<WaitlistMatchingService::MinuteRange> WaitlistMatchingService::intersect(const QList<MinuteRange>& a,
                                                                               const QList<MinuteRange>& b)
{
    QList<MinuteRange> result;
    for (const MinuteRange& x : a) {
        for (const MinuteRange& y : b) {
            const MinuteRange overlap{std::max(x.first, y.first), std::min(x.second, y.second)};
            if (overlap.second > overlap.first)
                result.append(overlap);
        }
    }
    return result;
}

// Takes the blocks away one at a time, each from what the previous ones left, so blocks may
// overlap and come in any order. The window 480–720 minus 540–600 leaves 480–540 and 600–720.
QList<WaitlistMatchingService::MinuteRange> WaitlistMatchingService::subtract(const QList<MinuteRange>& windows,
                                                                              const QList<MinuteRange>& blocked)
{
    QList<MinuteRange> current = windows;
    for (const MinuteRange& b : blocked) {
        QList<MinuteRange> next;
        next.reserve(current.size() + 1);
        for (const MinuteRange& w : current) {
            // Ends are exclusive, so a block ending exactly where the window starts, or starting
            // where it ends, takes nothing from it.
            if (b.second <= w.first || b.first >= w.second) {
                next.append(w);
                continue;
            }
            // Up to two pieces remain, before and after the block; a block covering the whole
            // window leaves none.
            if (b.first > w.first)
                next.append({w.first, b.first});
            if (b.second < w.second)
                next.append({b.second, w.second});
        }
        current = std::move(next);
    }
    return current;
}

// Example: therapist 480–720 and patient 600–780 share 600–720. With earliest minute 615 and an
// appointment at 630–660, the free ranges are 615–630 and 660–720, so 30 minutes first fit at 660.
std::optional<int> WaitlistMatchingService::firstFreeStartMinute(const TherapistWithDetails& therapist,
                                                                 const DateTime& day, int weekdayIndex,
                                                                 const QList<MinuteRange>& patientWindows,
                                                                 const QList<MinuteRange>& blockedAppointments,
                                                                 int earliestMinute, SchedulingMode mode, int minutes)
{
    QList<MinuteRange> therapistWindows;
    // The leading `::` is needed because the parameter `minutes` hides the helper function of that
    // name.
    for (const TimeRange& period : availabilityPeriodsForDate(therapist, day, mode))
        therapistWindows.append(::minutes(period));
    if (therapistWindows.isEmpty())
        return std::nullopt;
    const QList<MinuteRange> windows = intersect(therapistWindows, patientWindows);
    if (windows.isEmpty())
        return std::nullopt;

    QList<MinuteRange> blocked;
    for (const auto& window : absenceWindowsOnDate(therapist, day))
        blocked.append(window);
    // The time already past is handled as one more block from midnight, which also shortens a
    // window that has begun.
    if (earliestMinute > 0)
        blocked.append({0, earliestMinute});
    for (const TherapistMeeting& meeting : therapist.meetings) {
        if (!meeting.deleted && meeting.weekday == weekdayIndex)
            blocked.append({meeting.startTime.minutesSinceMidnight(), meeting.endTime.minutesSinceMidnight()});
    }
    blocked.append(blockedAppointments);

    std::optional<int> earliest;
    // The ranges follow the order of the windows, which needn't be sorted, so all are compared
    // instead of taking the first that fits. The appointment must fit within a single range.
    for (const MinuteRange& range : subtract(windows, blocked)) {
        if (range.second - range.first >= minutes && (!earliest || range.first < *earliest))
            earliest = range.first;
    }
    return earliest;
}

// Walks the days in order and stops at the first with a slot. With `firstOnly` it returns the
// first candidate that fits on that day, which answers whether there is a slot but needn't be the
// earliest start; otherwise the day's candidates are all compared.
std::optional<WaitlistMatch> WaitlistMatchingService::search(const WaitlistEntry& entry, const Search& search,
                                                             bool firstOnly)
{
    if (!entry.id || entry.deleted || entry.isExpired(clock_))
        return std::nullopt;
    // A text that yields no availability at all means no match, not "any time".
    const std::map<int, QList<TimeRange>>& availability = parsed(entry.availabilityText);
    if (availability.empty())
        return std::nullopt;
    // Null when the patient isn't in the list; the gender preference is then not applied.
    const PatientWithDetails* patient = search.patients.value(entry.patientId, nullptr);
    std::vector<const TherapistWithDetails*> candidates;
    for (const TherapistWithDetails& therapist : *search.therapists) {
        if (!therapist.therapist.active)
            continue;
        // With a preferred therapist set, no other one is considered, even when that therapist has
        // no free slot.
        if (entry.preferredTherapistId && therapist.therapist.id != entry.preferredTherapistId)
            continue;
        if (patient && !patient->patient.acceptsTherapistGender(therapist.therapist.gender))
            continue;
        candidates.push_back(&therapist);
    }
    if (candidates.empty())
        return std::nullopt;
    const int minutes = int(entry.appointmentMinutes.value_or(kDefaultMinutes));
    const DateTime lastDay = entry.expiresAt();

    for (int offset = 0; offset < kSearchDays; ++offset) {
        const DateTime day = search.today.addCalendarDays(offset);
        // `day` is a midnight, so the day on which the entry expires is still searched. Later
        // offsets only move further away, hence the break.
        if (day.isAfter(lastDay))
            break;
        const QDate date = day.toQDate();
        if (search.holidays.contains(date))
            continue;
        // This zero-based index selects both the patient's ranges for the day and, in
        // firstFreeStartMinute, the therapist's meetings.
        const int weekdayIndex = day.weekday() - 1;
        const auto ranges = availability.find(weekdayIndex);
        if (ranges == availability.end() || ranges->second.isEmpty())
            continue;
        QList<MinuteRange> patientWindows;
        for (const TimeRange& range : ranges->second)
            patientWindows.append(::minutes(range));
        const int earliestMinute = offset == 0 ? search.nowMinute : 0;

        std::optional<WaitlistMatch> best;
        for (const TherapistWithDetails* therapist : candidates) {
            const qint64 therapistId = therapist->therapist.id.value_or(0);
            const auto start = firstFreeStartMinute(*therapist, day, weekdayIndex, patientWindows,
                                                    search.blockedAppointments(therapistId, date), earliestMinute,
                                                    search.mode, minutes);
            if (!start)
                continue;
            // Start minute 630 becomes 10:30, from 630 / 60 = 10 and 630 % 60 = 30.
            const DateTime at = DateTime::local(day.year(), day.month(), day.day(), *start / 60, *start % 60);
            if (firstOnly)
                return WaitlistMatch{therapistId, at, minutes};
            // Only a strictly earlier start replaces the current best, which leaves the first
            // listed therapist in place on a tie.
            if (!best || at.isBefore(best->start))
                best = WaitlistMatch{therapistId, at, minutes};
        }
        // Any slot on this day comes before those of later days, so the search can end here.
        if (best)
            return best;
    }
    return std::nullopt;
}

namespace {

// The preparation shared by both entry points and both forms of `match`.
template<class Search>
Search prepare(const std::vector<TherapistWithDetails>& therapists, const std::optional<Office>& office,
               const std::vector<PatientWithDetails>& patients, HolidayService* holidays, const Clock& clock,
               int searchDays)
{
    Search search;
    search.therapists = &therapists;
    for (const PatientWithDetails& patient : patients) {
        if (patient.patient.id && !search.patients.contains(*patient.patient.id))
            search.patients.insert(*patient.patient.id, &patient);
    }
    search.mode = officeSchedulingMode(office);
    // The day and the minute come from one reading of the clock, so they can't fall on different
    // sides of midnight.
    const DateTime now = DateTime::now(clock).toLocal();
    search.today = now.dateOnly();
    search.nowMinute = now.timeOfDay().minutesSinceMidnight();
    const std::optional<QString> zip = office ? office->zip : std::nullopt;
    // Without a postal code or a holiday service the set stays empty and no day is skipped as a
    // holiday.
    if (holidays && zip) {
        for (const DateTime& holiday :
             holidays->holidaysInRange(search.today, search.today.addCalendarDays(searchDays - 1), zip))
            search.holidays.insert(holiday.toQDate());
    }
    return search;
}

// Every appointment looked at for each therapist and day, as the rule reads.
std::function<QList<WaitlistMatchingService::MinuteRange>(qint64, const QDate&)>
scanAll(const std::vector<AppointmentWithDetails>& appointments)
{
    // The list is captured by reference: the caller must keep it alive as long as the returned
    // function is used.
    return [&appointments](qint64 therapistId, const QDate& day) {
        QList<WaitlistMatchingService::MinuteRange> blocked;
        for (const AppointmentWithDetails& row : appointments) {
            if (auto range = WaitlistMatchingService::blockingMinutes(row.appointment, therapistId, day))
                blocked.append(*range);
        }
        return blocked;
    };
}

} // namespace

// Groups the blocking appointments once by therapist and day, then asks `search` about each entry.
// An entry's lookup thus costs one hash access per therapist and day instead of a pass over the
// whole list.
std::set<qint64> WaitlistMatchingService::match(const std::vector<WaitlistEntry>& entries,
                                                const std::vector<TherapistWithDetails>& therapists,
                                                const std::vector<AppointmentWithDetails>& appointments,
                                                const std::optional<Office>& office,
                                                const std::vector<PatientWithDetails>& patients)
{
    Search context = prepare<Search>(therapists, office, patients, dependencies_.holidays.get(), clock_, kSearchDays);
    // Only the search window matters; the index keeps list order within a therapist's day.
    const QDate first = context.today.toQDate();
    // Matches the days `search` visits: today plus 13 is the fourteenth.
    const QDate last = first.addDays(kSearchDays - 1);
    QHash<std::pair<qint64, qint64>, QList<MinuteRange>> index;
    for (const AppointmentWithDetails& row : appointments) {
        const Appointment& appointment = row.appointment;
        if (appointment.deleted || isCancelled(appointment.status))
            continue;
        const QDate day = appointment.start.toLocal().toQDate();
        if (day < first || day > last)
            continue;
        // Called with the appointment's own therapist and day, it gives the same minutes as the
        // plain scan, so both forms work on equal ranges.
        if (auto range = blockingMinutes(appointment, appointment.therapistId, day))
            index[{appointment.therapistId, day.toJulianDay()}].append(*range);
    }
    // A therapist and day without an entry gives an empty list, meaning nothing blocks. The index
    // is captured by reference and lives, like `context`, until the end of this call.
    context.blockedAppointments = [&index](qint64 therapistId, const QDate& day) {
        return index.value({therapistId, day.toJulianDay()});
    };
    std::set<qint64> matched;
    for (const WaitlistEntry& entry : entries) {
        // `search` gives no match for an entry without an id, so the id read below is present.
        if (search(entry, context, true))
            matched.insert(*entry.id);
    }
    return matched;
}

std::set<qint64> WaitlistMatchingService::matchUnindexed(const std::vector<WaitlistEntry>& entries,
                                                         const std::vector<TherapistWithDetails>& therapists,
                                                         const std::vector<AppointmentWithDetails>& appointments,
                                                         const std::optional<Office>& office,
                                                         const std::vector<PatientWithDetails>& patients)
{
    Search context = prepare<Search>(therapists, office, patients, dependencies_.holidays.get(), clock_, kSearchDays);
    context.blockedAppointments = scanAll(appointments);
    std::set<qint64> matched;
    for (const WaitlistEntry& entry : entries) {
        if (search(entry, context, true))
            matched.insert(*entry.id);
    }
    return matched;
}

// The entry is taken by value so that it lives in the coroutine frame across the awaits. The
// service itself must outlive the task, which uses its members after each suspension.
QCoro::Task<std::optional<WaitlistMatch>> WaitlistMatchingService::findFirstMatch(WaitlistEntry entry)
{
    // The awaited values are kept as named locals because the context and the scan below refer to
    // them instead of copying.
    const std::vector<TherapistWithDetails> therapists = co_await first(dependencies_.therapists);
    const std::vector<AppointmentWithDetails> appointments = co_await first(dependencies_.appointments);
    const std::optional<Office> office = co_await dependencies_.getOffice();
    const std::vector<PatientWithDetails> patients = co_await first(dependencies_.patients);
    Search context = prepare<Search>(therapists, office, patients, dependencies_.holidays.get(), clock_, kSearchDays);
    // For a single entry the plain scan is enough, and no index is built.
    context.blockedAppointments = scanAll(appointments);
    co_return search(entry, context, false);
}
