// The appointment finder as the planner runs it: one month, five therapists with a two-week rotation,
// weekly meetings, absences and 200 booked appointments, a patient available at any time. One query is a
// finder pass per therapist, then the priority cut and the pairing. Beside it, in the same run, a naive scan
// of the same data: every 15-minute step of the month tested against every busy range of every therapist.
// The ratio of the two shows what the range algebra buys.
#include <chrono>
#include <memory>
#include <random>
#include <vector>

#include <benchmark/benchmark.h>

#include "app/data/services/appointmentfinder/appointment_finder_preview_service_impl.h"
#include "app/data/services/appointmentfinder/finder_pairing_utils.h"
#include "app/data/services/appointmentfinder/holiday_service_impl.h"
#include "app/data/services/appointmentfinder/scheduling_utils.h"

namespace {

// Builds a reproducible practice and times two ways of searching it for free time. buildPractice
// turns fixed-seed random numbers and simple formulas into one finder query per therapist, and
// both benchmarks call it before their timed loop. The finder benchmark gathers availability
// therapist by therapist, then cuts and pairs it once at the end of an iteration. The baseline
// expands the same queries into flat lists of busy ranges and walks the month over them.
// queries[t] and therapists[t] must describe the same therapist, because the finder loop joins
// them by index.
constexpr int kTherapists = 5;
constexpr int kAppointments = 200;

struct Practice {
    std::vector<CalendarEntriesQuery> queries; // one per therapist
    std::vector<Therapist> therapists;
    DateTimeRange month;
};

Practice buildPractice()
{
    // The fixed seed gives both benchmarks identical bookings. The draws happen in a set order, so
    // one extra call to random() changes the bookings that follow it.
    std::mt19937 random(20250326);
    Practice practice;
    practice.month = DateTimeRange{DateTime::local(2025, 3, 17), DateTime::local(2025, 4, 17)};
    std::vector<QList<DateTimeRange>> busy(kTherapists);
    for (int i = 0; i < kAppointments; ++i) {
        const int therapist = int(random() % kTherapists);
        const int day = int(random() % 31);
        const int slot = int(random() % 32); // 08:00 … 15:45
        // Day numbers run past the end of March and count on DateTime::local to carry them over:
        // day = 30 gives 17 + 30 = 47, which is 16 April, the last day inside the month range.
        const DateTime start = DateTime::local(2025, 3, 17 + day, 8, slot * 15);
        busy[std::size_t(therapist)].append(DateTimeRange{start, start.add(std::chrono::minutes(20 + 10 * int(random() % 2)))});
    }
    for (int t = 0; t < kTherapists; ++t) {
        Therapist therapist;
        therapist.id = t + 1;
        therapist.roles = QStringLiteral("physiotherapist");
        practice.therapists.push_back(therapist);

        CalendarEntriesQuery query;
        query.appointmentCount = 10;
        query.timesPerWeek = 2;
        query.durationMinutes = 30;
        query.dateRange = practice.month;
        query.patientAvailability = {practice.month}; // "immer"
        query.therapistBusy = busy[std::size_t(t)];
        query.rotationWeeks = 2;
        // Monday 3 March lies exactly two weeks before Monday 17 March, the first day of the month
        // range, so the search opens on a rotation boundary.
        query.rotationAnchor = DateTime::local(2025, 3, 3);
        for (int week = 0; week < 2; ++week) {
            for (int weekday = 0; weekday < 5; ++weekday) {
                TherapistWorkingHour hour;
                hour.weekday = weekday;
                hour.weekIndex = week;
                // Both weeks have eight-hour days, shifted by two hours, so a booking at 08:00 can
                // lie outside the working hours of a week with index 1.
                hour.startTime = TimeOfDay{week == 0 ? 8 : 10, 0};
                hour.endTime = TimeOfDay{week == 0 ? 16 : 18, 0};
                query.workingHours.push_back(hour);
            }
        }
        TherapistMeeting meeting;
        meeting.weekday = t % 5;
        meeting.startTime = TimeOfDay{12, 0};
        meeting.endTime = TimeOfDay{13, 0};
        query.meetings = {meeting};
        TherapistAbsence absence;
        // The absences are staggered by three days per therapist: 24 March 08:00 to 26 March 00:00
        // for t = 0, and days 36 to 38, so 5 to 7 April, for t = 4.
        absence.startDate = DateTime::local(2025, 3, 24 + t * 3, 8);
        absence.endDate = DateTime::local(2025, 3, 26 + t * 3);
        query.absences = {absence};
        query.postalCode = QStringLiteral("10115");
        practice.queries.push_back(std::move(query));
    }
    return practice;
}

void BM_FinderQueryForAMonth(benchmark::State& state)
{
    const Practice practice = buildPractice();
    // A clock fixed before the searched month keeps the result independent of the day on which the
    // benchmark runs.
    const FakeClock clock(DateTime::local(2025, 3, 1).microsecondsSinceEpoch());
    AppointmentFinderPreviewServiceImpl finder(std::make_shared<HolidayServiceImpl>(), clock);
    QList<qint64> priority;
    for (const Therapist& therapist : practice.therapists)
        priority.append(*therapist.id);
    for (auto _ : state) {
        TherapistRanges availability;
        QList<DateTimeRange> suggestions;
        for (std::size_t t = 0; t < practice.queries.size(); ++t) {
            const QList<CalendarEntry> entries = finder.getCalenderEntries(practice.queries[t]);
            QList<DateTimeRange>& own = availability[*practice.therapists[t].id];
            for (const CalendarEntry& entry : entries) {
                // Entries of other types are dropped. Suggestions are kept for the first therapist
                // alone, since they serve as the anchors of the pairing below.
                if (entry.type == CalendarEntryType::patientAvailable)
                    own.append(entry.range);
                else if (entry.type == CalendarEntryType::appointmentSuggestion && t == 0)
                    suggestions.append(entry.range);
            }
        }
        PairingRequest pairing;
        pairing.availability = cutAvailabilityByPriority(priority, availability);
        // The slot length and the number needed repeat durationMinutes and appointmentCount from
        // buildPractice and have to change together with them.
        pairing.slotMinutes = 30;
        pairing.needed = 10;
        // Leaves out the therapist who supplies the anchors, so ids 2 to 5 remain. begin() + 1
        // needs at least one therapist in the list.
        pairing.candidates = std::vector<Therapist>(practice.therapists.begin() + 1, practice.therapists.end());
        pairing.anchors = suggestions;
        const QList<SuggestionPair> pairs = pairSuggestions(pairing);
        benchmark::DoNotOptimize(pairs.size());
        state.counters["pairs"] = double(pairs.size());
    }
}
BENCHMARK(BM_FinderQueryForAMonth)->Unit(benchmark::kMillisecond);

// Every 15-minute step of the month against every busy range of every therapist (booked time, the
// absence, the meetings of each day, the time outside the working hours of each day).
void BM_FinderSlowNaiveIntervalBaseline(benchmark::State& state)
{
    const Practice practice = buildPractice();
    std::vector<QList<DateTimeRange>> busy;
    for (const CalendarEntriesQuery& query : practice.queries) {
        // Works on a copy, so appending leaves the query's own list as it was. This expansion runs
        // before the timed loop and is not part of the measured cost.
        QList<DateTimeRange> ranges = query.therapistBusy;
        ranges += AppointmentFinderPreviewServiceImpl::getTherapistAbsencesDateTimeRanges(practice.month, query.absences);
        ranges += AppointmentFinderPreviewServiceImpl::getTherapistBlockedTimesFromMeetings(practice.month, query.meetings);
        ranges += AppointmentFinderPreviewServiceImpl::getTherapistBlockedTimesFromWorkingHours(
            practice.month, query.workingHours, query.rotationAnchor, query.rotationWeeks);
        busy.push_back(ranges);
    }
    for (auto _ : state) {
        int freeSteps = 0;
        for (DateTime step = practice.month.start; step.isBefore(practice.month.end); step = step.add(std::chrono::minutes(15))) {
            // A slot is as long as the wanted appointment but starts every 15 minutes, so
            // neighbours overlap by half and the last one reaches 15 minutes past the month's end.
            const DateTimeRange slot{step, step.add(std::chrono::minutes(30))};
            for (const QList<DateTimeRange>& ranges : busy) {
                bool free = true;
                for (const DateTimeRange& range : ranges) {
                    // The first overlap settles the slot, so a busy slot can stop early while a
                    // free one costs a walk through the whole list.
                    if (AppointmentFinderPreviewServiceImpl::rangesOverlap(range, slot)) {
                        free = false;
                        break;
                    }
                }
                // Counts per therapist, not per step: a quarter hour at which three of the five
                // are free adds 3.
                freeSteps += free ? 1 : 0;
            }
        }
        benchmark::DoNotOptimize(freeSteps);
        state.counters["free_steps"] = double(freeSteps);
    }
}
BENCHMARK(BM_FinderSlowNaiveIntervalBaseline)->Unit(benchmark::kMillisecond);

} // namespace
