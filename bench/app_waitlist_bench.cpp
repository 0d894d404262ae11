// One recomputation of the waitlist matches as the live badge runs it: 500 entries, 8 therapists with a
// two-week rotation, weekly meetings and absences, and a month of about 1,600 appointments. Beside it, in the
// same run, the plain form that scans every appointment per entry, day and therapist, and a raw gap scan of
// the same data: each minute of each patient window tested against every appointment. The ratios show what
// the day index and the range algebra buy.
#include <chrono>
#include <random>
#include <vector>

#include <benchmark/benchmark.h>

#include "app/data/services/appointmentfinder/holiday_service_impl.h"
#include "app/data/services/appointmentfinder/scheduling_utils.h"
#include "app/data/services/waitlist/waitlist_matching_service.h"
#include "platform/reactive/subjects.h"

// A named namespace: the benchmarks of this folder share unity groups.
namespace waitlist_bench {

constexpr int kEntries = 500;
constexpr int kTherapists = 8;
constexpr int kAppointments = 1600;

// The input of one matching run as plain values. The benchmarks pass the parts to the service
// directly or loop over them.
struct Practice {
    std::vector<WaitlistEntry> entries;
    std::vector<TherapistWithDetails> therapists;
    std::vector<AppointmentWithDetails> appointments;
    std::optional<Office> office;
    std::vector<PatientWithDetails> patients;
};

TimeOfDay at(int hour, int minute = 0)
{
    return TimeOfDay{hour, minute};
}

// Builds the data from a fixed seed, so the three benchmarks of one binary work on the same
// practice. An added, removed or moved pick call shifts the values drawn after it, and with them
// the matched counts.
Practice buildPractice()
{
    std::mt19937 random(20260302);
    auto pick = [&random](int from, int to) { return std::uniform_int_distribution<int>(from, to)(random); };
    Practice p;
    p.office = Office{};
    p.office->zip = QStringLiteral("10115");
    for (int t = 1; t <= kTherapists; ++t) {
        TherapistWithDetails therapist;
        therapist.therapist.id = t;
        therapist.therapist.roles = QStringLiteral("physiotherapist");
        therapist.therapist.rotationWeeks = 2;
        therapist.therapist.rotationAnchorDate = DateTime::local(2026, 2, 23);
        for (int week = 0; week < 2; ++week) {
            // Weekday 0 is Monday, so this covers Monday to Friday.
            for (int weekday = 0; weekday < 5; ++weekday) {
                TherapistWorkingHour hour;
                hour.weekday = weekday;
                hour.weekIndex = week;
                // Starts fall between 7 and 9 and ends between 15 and 18, so a working day lasts
                // at least six hours. Therapist 1 starts at 8 in week 0 and at 9 in week 1; on
                // weekday 2 the end is 15 + 3 % 4 = 18.
                hour.startTime = at(7 + (t + week) % 3);
                hour.endTime = at(15 + (t + weekday) % 4);
                therapist.workingHours.push_back(hour);
            }
        }
        TherapistMeeting meeting;
        // Therapists 1 to 4 get weekdays 1 to 4, therapist 5 gets Monday, and 6 to 8 start again
        // at 1.
        meeting.weekday = t % 5;
        meeting.startTime = at(12);
        meeting.endTime = at(13);
        therapist.meetings.push_back(meeting);
        TherapistAbsence absence;
        // Absences are staggered by a day: therapist 1 from 3 to 4 March, therapist 8 from 10 to
        // 11 March. All of them fall inside the 14 days that are searched.
        absence.startDate = DateTime::local(2026, 3, 2 + t);
        absence.endDate = DateTime::local(2026, 3, 3 + t);
        therapist.absences.push_back(absence);
        p.therapists.push_back(therapist);
    }
    for (int i = 0; i < kAppointments; ++i) {
        AppointmentWithDetails row;
        row.appointment.id = i + 1;
        row.appointment.therapistId = pick(1, kTherapists);
        // The day number reaches 50, so this relies on the date carrying into the next month: 50
        // February 2026 is 22 March. Starts lie on quarter hours from 07:00 to 17:45. Nothing
        // keeps two appointments of one therapist apart, so they may overlap.
        row.appointment.start = DateTime::local(2026, 2, 20 + pick(0, 30), pick(7, 17), pick(0, 3) * 15);
        row.appointment.end = row.appointment.start.add(std::chrono::minutes(pick(2, 6) * 10));
        p.appointments.push_back(row);
    }
    const QStringList texts{QStringLiteral("Mo und Mi ab 15 Uhr"), QStringLiteral("Dienstag 10-12"),
                            QStringLiteral("immer vormittags"), QStringLiteral("Fr -"),
                            QStringLiteral("Do 8.30-9"), QStringLiteral("nach 17")};
    for (int e = 1; e <= kEntries; ++e) {
        WaitlistEntry entry;
        entry.id = e;
        entry.patientId = e;
        // Here the day can drop to -4, which has to carry back to 24 February.
        entry.createdAt = DateTime::local(2026, 3, 2 - pick(0, 6), 9);
        entry.durationDays = 14;
        entry.appointmentMinutes = pick(3, 6) * 10;
        // The six texts rotate by entry number, so entry 1 gets "Dienstag 10-12". They mix several
        // days, open ends, a part of the day and an unfinished range.
        entry.availabilityText = texts[e % texts.size()];
        // 125 of the 500 entries want one particular therapist; the others accept any of the
        // eight.
        if (e % 4 == 0)
            entry.preferredTherapistId = pick(1, kTherapists);
        p.entries.push_back(entry);
        PatientWithDetails patient;
        patient.patient.id = e;
        p.patients.push_back(patient);
    }
    return p;
}

// The service with its surroundings. Members are built from top to bottom, so the clock and the
// subjects must stay above the service that is constructed from them. No practice data is pushed
// into the subjects; the benchmarks hand it to the matching calls as arguments.
struct Fixture {
    // Monday, 2 March 2026, 08:30 local time. Nothing here moves the clock, so results do not
    // depend on the day of the run.
    FakeClock clock{DateTime::local(2026, 3, 2, 8, 30).microsecondsSinceEpoch()};
    BehaviorSubject<std::vector<WaitlistEntry>> entries;
    BehaviorSubject<std::vector<TherapistWithDetails>> therapists;
    BehaviorSubject<std::vector<AppointmentWithDetails>> appointments;
    BehaviorSubject<std::optional<Office>> office;
    BehaviorSubject<std::vector<PatientWithDetails>> patients;
    WaitlistMatchingService service{{.entries = entries,
                                     .therapists = therapists,
                                     .appointments = appointments,
                                     .office = office,
                                     .patients = patients,
                                     .getOffice = {},
                                     .holidays = std::make_shared<HolidayServiceImpl>()},
                                    clock,
                                    Scheduler::system()};
    Practice practice = buildPractice();
};

void BM_WaitlistMatchIndexed(benchmark::State& state)
{
    Fixture f;
    std::size_t matched = 0;
    for (auto _ : state) {
        matched = f.service.match(f.practice.entries, f.practice.therapists, f.practice.appointments, f.practice.office,
                                  f.practice.patients).size();
        benchmark::DoNotOptimize(matched);
    }
    // The count of the last iteration, there to be compared with the counters of the other two
    // forms.
    state.counters["matched"] = double(matched);
}
BENCHMARK(BM_WaitlistMatchIndexed)->Unit(benchmark::kMillisecond);

// Takes the same arguments as the indexed run, so the two timings differ by the matching method
// alone.
void BM_WaitlistMatchSlowUnindexedBaseline(benchmark::State& state)
{
    Fixture f;
    std::size_t matched = 0;
    for (auto _ : state) {
        matched = f.service.matchUnindexed(f.practice.entries, f.practice.therapists, f.practice.appointments,
                                           f.practice.office, f.practice.patients).size();
        benchmark::DoNotOptimize(matched);
    }
    state.counters["matched"] = double(matched);
}
BENCHMARK(BM_WaitlistMatchSlowUnindexedBaseline)->Unit(benchmark::kMillisecond);

// Minute by minute: a minute is free when the therapist works then and no blocking appointment covers it.
void BM_WaitlistSlowMinuteByMinuteBaseline(benchmark::State& state)
{
    Fixture f;
    const Practice& p = f.practice;
    AvailabilityService availability(f.clock);
    const DateTime today = DateTime::now(f.clock).dateOnly();
    // 08:30 gives 510; today's minutes before that are not offered.
    const int nowMinute = DateTime::now(f.clock).timeOfDay().minutesSinceMidnight();
    std::size_t matched = 0;
    for (auto _ : state) {
        matched = 0;
        for (const WaitlistEntry& entry : p.entries) {
            const auto parsed = availability.parseAvailability(entry.availabilityText);
            const int minutes = int(entry.appointmentMinutes.value_or(30));
            bool found = false;
            // The 14 days equal the durationDays given to the entries in buildPractice; change
            // them together. The search ends with the first slot found.
            for (int offset = 0; offset < 14 && !found; ++offset) {
                const DateTime day = today.addCalendarDays(offset);
                // weekday() counts from 1, the parsed map from 0 for Monday. A day the text does
                // not name is skipped.
                const auto ranges = parsed.find(day.weekday() - 1);
                if (ranges == parsed.end())
                    continue;
                for (const TherapistWithDetails& therapist : p.therapists) {
                    if (found || (entry.preferredTherapistId && therapist.therapist.id != entry.preferredTherapistId))
                        continue;
                    const QList<TimeRange> periods = availabilityPeriodsForDate(therapist, day, SchedulingMode::fixed);
                    for (const TimeRange& range : ranges->second) {
                        // The run starts anew for each range, so a slot cannot be pieced together
                        // from two ranges.
                        int run = 0;
                        for (int m = range.start.minutesSinceMidnight(); m < range.end.minutesSinceMidnight() && !found; ++m) {
                            bool free = offset > 0 || m >= nowMinute;
                            bool works = false;
                            for (const TimeRange& period : periods)
                                works = works || (m >= period.start.minutesSinceMidnight() && m < period.end.minutesSinceMidnight());
                            free = free && works;
                            // An appointment that covers the minute ends the scan; a free minute
                            // has to pass all 1,600.
                            for (const AppointmentWithDetails& row : p.appointments) {
                                if (!free)
                                    break;
                                // No value means that this appointment does not block this
                                // therapist on this day. Otherwise the pair is half open: 600 to
                                // 630 blocks minute 629 and leaves 630 free.
                                const auto blocked = WaitlistMatchingService::blockingMinutes(
                                    row.appointment, therapist.therapist.id.value_or(0), day.toQDate());
                                free = !blocked || m < blocked->first || m >= blocked->second;
                            }
                            // Counts free minutes in a row. For 30 minutes from 10:00, minute 600
                            // makes the run 1 and minute 629 makes it 30, which is a match; one
                            // blocked minute sets it back to 0.
                            run = free ? run + 1 : 0;
                            found = run >= minutes;
                        }
                    }
                }
            }
            matched += found ? 1 : 0;
        }
        benchmark::DoNotOptimize(matched);
    }
    state.counters["matched"] = double(matched);
}
// A single pass, since entries, days, therapists, minutes and appointments multiply.
BENCHMARK(BM_WaitlistSlowMinuteByMinuteBaseline)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace waitlist_bench
