// The planner's search as the user waits for it: updateSuggestions of the planner's view model for a
// series of 20 appointments, twice a week, over 20 weeks, with five therapists in priority order (two-week
// rotation, weekly meetings, absences) and 2 000 booked appointments in the local tables. Beside it, in the
// same run, the finder's raw computation of the same inputs over preloaded lists: one getCalenderEntries
// per therapist and the priority cut. The ratio shows what the view model adds (reads of the local tables,
// merging, the calendar events and their diff).
#include <chrono>
#include <memory>
#include <random>
#include <vector>

#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include "app/data/database/app_database.h"
#include "app/data/database/daos/appointment_dao.h"
#include "app/data/database/skarn/callback.h"
#include "app/data/services/appointmentfinder/appointment_finder_preview_service_impl.h"
#include "app/data/services/appointmentfinder/appointment_suggestions_service.h"
#include "app/data/services/appointmentfinder/finder_priority_utils.h"
#include "app/data/services/appointmentfinder/holiday_service_impl.h"
#include "app/data/services/appointments/appointment_service.h"
#include "app/data/services/notify/toast_service.h"
#include "app/ui/office/screens/appointments/planner/add_appointment_view_model.h"
#include "bench/app_bench_database.h"
#include "bench/app_bench_support.h"
#include "platform/reactive/subjects.h"
#include "platform/time/fake_scheduler.h"

using bench::applyKey;
using bench::finish;

namespace {

constexpr int kTherapists = 5;
constexpr int kBooked = 2000;
constexpr int kWeeks = 20;
// Booked appointments use patient ids 100 to 499, so the patient searched for has no appointments
// of their own.
constexpr qint64 kPatientId = 1;

// "immer": the whole search window, as the availability reading answers it.
class AlwaysAvailable final : public AppointmentSuggestionsService {
public:
    explicit AlwaysAvailable(DateTimeRange window) : window_(window) {}
    // Ignores the availability text and the week count and answers without awaiting anything, so
    // no time goes into reading text.
    QCoro::Task<std::optional<QList<DateTimeRange>>> fetchAndParseAvailability(QString, int) override
    {
        QList<DateTimeRange> windows{window_};
        co_return windows;
    }

private:
    DateTimeRange window_;
};

using bench::SilentToasts;

// The planner's reads, straight from the local appointment table as the appointment service does.
class LocalAppointments final : public AppointmentService {
public:
    // The clock is kept by reference and must outlive this service; the DAO is shared.
    LocalAppointments(std::shared_ptr<AppointmentDao> dao, const Clock& clock) : dao_(std::move(dao)), clock_(clock) {}

    // The observing methods do not touch the database: they hand out fixed subjects holding an
    // empty list or no appointment, so a subscriber has a value without any table read.
    Stream<std::vector<AppointmentWithDetails>> observeAppointmentsWithDetails() override { return none_; }
    Stream<std::vector<AppointmentWithDetails>> observeAppointmentsForPatient(qint64) override { return none_; }
    Stream<std::vector<AppointmentWithDetails>> observeAppointmentsForPrescriptionForPatient(qint64) override { return none_; }
    Stream<std::optional<Appointment>> observeAppointment(qint64) override { return missing_; }
    // The range is counted in hours from the current moment, not in calendar days: 2 weeks are 336
    // hours. Across a change to summer time its end is therefore an hour later on the local clock.
    QCoro::Task<std::vector<Appointment>> getUpcomingAppointmentsForTherapist(qint64 therapistId, int weeks) override
    {
        const DateTime now = DateTime::now(clock_);
        return dao_->getAppointmentsForTherapistWithinRange(therapistId, now, now.add(std::chrono::hours(24 * 7 * weeks)));
    }
    // Reads the busy ranges of all given therapists with one DAO call over the same range and
    // returns them keyed by therapist id.
    QCoro::Task<std::map<qint64, QList<DateTimeRange>>> getUpcomingBusyRangesForTherapists(std::vector<qint64> therapistIds,
                                                                                         int weeks) override
    {
        const DateTime now = DateTime::now(clock_);
        return dao_->getBusyRangesForTherapistsWithinRange(std::move(therapistIds), now,
                                                           now.add(std::chrono::hours(24 * 7 * weeks)));
    }
    QCoro::Task<std::vector<Appointment>> getUpcomingAppointmentsForPatientIncludingTheCurrentWeek(qint64 patientId,
                                                                                                  int weeks) override
    {
        const DateTime now = DateTime::now(clock_);
        // Midnight on Monday of the current week. For Wednesday 26 March this is 26 - (3 - 1) =
        // 24. Early in a month the day can be zero or negative, and DateTime::local has to roll it
        // back into the month before.
        const DateTime monday = DateTime::local(now.year(), now.month(), now.day() - (now.weekday() - 1));
        return dao_->getAppointmentsForPatientWithinRange(patientId, monday, now.add(std::chrono::hours(24 * 7 * weeks)));
    }
    // The fixed streams above have no window to move, so both window calls do nothing.
    void setCalendarEventWindowForAnchor(const DateTime&) override {}
    void resetCalendarEventWindowToDefault() override {}

private:
    std::shared_ptr<AppointmentDao> dao_;
    const Clock& clock_;
    BehaviorSubject<std::vector<AppointmentWithDetails>> none_{std::vector<AppointmentWithDetails>{}};
    BehaviorSubject<std::optional<Appointment>> missing_{std::optional<Appointment>{}};
};

DateTimeRange searchWindow()
{
    // Both ends are local midnights. The end day is 24 + 140 = 164 of March, which rolls over to
    // Monday 11 August. The start lies two days before the fake current time.
    return DateTimeRange{DateTime::local(2025, 3, 24), DateTime::local(2025, 3, 24 + kWeeks * 7)};
}

// The practice both benchmarks search, built anew for each with the same contents. Member order
// matters: the scheduler needs the clock, and db is declared after dir, so this reference to the
// database is dropped before the temporary directory is removed.
struct PlannerPractice {
    // Wednesday 26 March 2025, 10:07:30 local: the 20 weeks cross the change to summer time.
    FakeClock clock{DateTime::local(2025, 3, 26, 10, 7, 30).microsecondsSinceEpoch()};
    FakeScheduler scheduler{clock};
    QTemporaryDir dir;
    std::shared_ptr<AppDatabase> db;
    std::vector<TherapistWithDetails> therapists;
    // Copy of the rows in the table, for the raw benchmark, which does not read the database.
    std::vector<Appointment> booked;
    std::vector<TherapistMeeting> meetings;

    PlannerPractice()
    {
        bench::ensureApplication();
        Callback callback;
        callback.onConfigure = applyKey;
        db = finish(SkarnAppDatabase::databaseBuilder(dir.filePath(QStringLiteral("planner.db"))).addCallback(callback).build());
        // A fixed seed and plain modulo instead of a library distribution give the same bookings
        // on every run and platform. The order of the draws below is part of that: adding or
        // moving one changes all later bookings.
        std::mt19937 random(20250326);
        const DateTime monday = DateTime::local(2025, 3, 24);
        for (int t = 0; t < kTherapists; ++t) {
            TherapistWithDetails details;
            details.therapist.id = t + 1;
            details.therapist.officeId = 1;
            details.therapist.firstName = QStringLiteral("T%1").arg(t + 1);
            details.therapist.roles = QStringLiteral("physiotherapist");
            details.therapist.rotationWeeks = 2;
            details.therapist.rotationAnchorDate = DateTime::local(2025, 3, 3);
            // Five days in each week of the rotation: 8 to 16 in the first, 10 to 18 in the
            // second.
            for (int week = 0; week < 2; ++week) {
                for (int weekday = 0; weekday < 5; ++weekday) {
                    TherapistWorkingHour hour;
                    hour.therapistId = t + 1;
                    hour.weekday = weekday;
                    hour.weekIndex = week;
                    hour.startTime = TimeOfDay{week == 0 ? 8 : 10, 0};
                    hour.endTime = TimeOfDay{week == 0 ? 16 : 18, 0};
                    details.workingHours.push_back(hour);
                }
            }
            TherapistAbsence absence;
            absence.therapistId = t + 1;
            // The absences follow one another, one therapist per week: the first is away 7 to 11
            // April, and the fifth gets days 35 to 39 of April, which roll over to 5 to 9 May.
            absence.startDate = DateTime::local(2025, 4, 7 + t * 7);
            absence.endDate = DateTime::local(2025, 4, 11 + t * 7);
            details.absences.push_back(absence);
            // No therapist is set on a meeting; they all go into one shared list, on a different
            // weekday for each t.
            TherapistMeeting meeting;
            meeting.weekday = t % 5;
            meeting.startTime = TimeOfDay{12, 0};
            meeting.endTime = TimeOfDay{13, 0};
            meetings.push_back(meeting);
            therapists.push_back(details);
        }
        for (int i = 0; i < kBooked; ++i) {
            Appointment appointment;
            appointment.id = i + 1;
            appointment.officeId = 1;
            // 400 patients with five appointments each, ids 100 to 499.
            appointment.patientId = 100 + i % 400;
            appointment.therapistId = 1 + int(random() % kTherapists);
            // Any of the 140 days, weekends included. Nothing keeps the bookings of one therapist
            // from overlapping, and some fall before the fake current time.
            const int day = int(random() % (kWeeks * 7));
            const int slot = int(random() % 32); // 08:00 … 15:45
            // The calendar days are added first, so each day starts from local midnight even after
            // the clocks change; slot 31 then gives 480 + 465 = 945 minutes, that is 15:45.
            appointment.start = monday.addCalendarDays(day).add(std::chrono::minutes(8 * 60 + slot * 15));
            appointment.end = appointment.start.add(std::chrono::minutes(20 + 10 * int(random() % 2)));
            appointment.status = QStringLiteral("planned");
            booked.push_back(appointment);
        }
        // insertAll takes its rows by move, so it gets a copy and booked stays filled.
        std::vector<Appointment> rows = booked;
        finish(db->appointmentDao().insertAll(std::move(rows)));
    }

    // The returned pointer refers to the DAO but shares ownership of the database, so the database
    // stays open while a service still holds the DAO.
    std::shared_ptr<AppointmentDao> appointments() { return std::shared_ptr<AppointmentDao>(db, &db->appointmentDao()); }
};

// The result points to the practice's clock and scheduler, so the practice must outlive the view
// model. The subjects hold fixed values, and slot length and zip repeat those in the raw
// benchmark's queries; change them together.
AddAppointmentViewModel::Dependencies plannerDependencies(PlannerPractice& practice)
{
    Office office;
    office.id = 1;
    office.slotLength = 15;
    office.zip = QStringLiteral("10115");
    const std::vector<TherapistWithDetails> details = practice.therapists;
    return AddAppointmentViewModel::Dependencies{
        .toasts = std::make_shared<SilentToasts>(),
        .therapists = BehaviorSubject<std::vector<TherapistWithDetails>>(practice.therapists),
        .office = BehaviorSubject<std::optional<Office>>(std::optional<Office>(office)),
        .treatments = BehaviorSubject<std::vector<Treatment>>(std::vector<Treatment>{}),
        .prescriptions = BehaviorSubject<std::vector<PrescriptionWithDetails>>(std::vector<PrescriptionWithDetails>{}),
        .invoices = BehaviorSubject<std::vector<Invoice>>(std::vector<Invoice>{}),
        .meetings = BehaviorSubject<std::vector<TherapistMeeting>>(practice.meetings),
        .appointments = std::make_shared<LocalAppointments>(practice.appointments(), practice.clock),
        .therapistRows = [details](qint64 id) -> QCoro::Task<TherapistPlanRows> {
            // An id that matches no therapist leaves the three lists empty.
            TherapistPlanRows rows;
            for (const TherapistWithDetails& therapist : details) {
                if (therapist.therapist.id == id) {
                    rows.absences = therapist.absences;
                    rows.workingHours = therapist.workingHours;
                    rows.shifts = therapist.shifts;
                }
            }
            co_return rows;
        },
        .finder = std::make_shared<AppointmentFinderPreviewServiceImpl>(std::make_shared<HolidayServiceImpl>(), practice.clock),
        .suggestions = std::make_shared<AlwaysAvailable>(searchWindow()),
        .clock = &practice.clock,
        .scheduler = &practice.scheduler,
    };
}

// The same search through the planner's view model.
void BM_PlannerUpdateSuggestions(benchmark::State& state)
{
    // Declared before the planner so that it is destroyed after it.
    PlannerPractice practice;
    PatientWithDetails patient;
    patient.patient.id = kPatientId;
    patient.patient.officeId = 1;
    patient.patient.availability = QStringLiteral("immer");
    AddAppointmentViewModel::Arguments arguments;
    arguments.selectedPatient = patient;
    arguments.initialShowWeeks = kWeeks;
    AddAppointmentViewModel planner(plannerDependencies(practice), arguments);
    // Lets work queued by the constructor run before anything is selected. One round may queue
    // more for the next, hence several.
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents();
    // Twenty appointments, twice a week, 30 minutes: the same values as in the raw queries,
    // without which the two times could not be compared.
    planner.selectAmount(AppointmentsAmount::twentyTimes);
    planner.selectFrequency(AppointmentFrequency::weeklyTwice);
    planner.selectDuration(30);
    // The first therapist is selected and the others are added in list order, the order in which
    // the raw benchmark fills its priority list.
    planner.selectTherapist(practice.therapists[0].therapist);
    for (int t = 1; t < kTherapists; ++t)
        planner.toggleTherapist(practice.therapists[std::size_t(t)].therapist, true);
    // Gives work started by the selections a chance to run before timing begins.
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents();
    // Every pass repeats the search with unchanged selections; finish waits for the coroutine, so
    // its table reads are part of the time.
    for (auto _ : state) {
        finish(planner.updateSuggestions());
        benchmark::DoNotOptimize(planner.state().suggestions.size());
    }
    // Read after the last pass and before dispose.
    state.counters["suggestions"] = double(planner.state().suggestions.size());
    state.counters["events"] = double(planner.eventStore().events().size());
    planner.dispose();
}
BENCHMARK(BM_PlannerUpdateSuggestions)->Unit(benchmark::kMillisecond);

// The finder alone over the same data, loaded once beforehand.
void BM_FinderRawForPlannerSearch(benchmark::State& state)
{
    PlannerPractice practice;
    AppointmentFinderPreviewServiceImpl finder(std::make_shared<HolidayServiceImpl>(), practice.clock);
    const DateTime now = DateTime::now(practice.clock);
    const DateTimeRange window = searchWindow();
    // Built before the loop, so filtering the 2 000 bookings for each therapist is not timed.
    // queries and priority are filled in step, and the loop uses one index for both.
    std::vector<CalendarEntriesQuery> queries;
    QList<qint64> priority;
    for (const TherapistWithDetails& therapist : practice.therapists) {
        const qint64 id = *therapist.therapist.id;
        priority.append(id);
        CalendarEntriesQuery query;
        query.appointmentCount = 20;
        query.timesPerWeek = 2;
        query.durationMinutes = 30;
        query.dateRange = window;
        // The whole search window, as AlwaysAvailable answers it for the planner.
        query.patientAvailability = {window};
        for (const Appointment& appointment : practice.booked) {
            // Drops bookings that started before the current time, even if still running: at
            // 10:07:30 on 26 March one from 10:00 is left out and one from 10:15 is kept.
            if (appointment.therapistId == id && !appointment.start.isBefore(now))
                query.therapistBusy.append(DateTimeRange{appointment.start, appointment.end});
        }
        query.absences = therapist.absences;
        query.workingHours = therapist.workingHours;
        query.meetings = practice.meetings;
        query.postalCode = QStringLiteral("10115");
        query.rotationAnchor = therapist.therapist.rotationAnchorDate;
        query.rotationWeeks = 2;
        query.slotLength = 15;
        queries.push_back(std::move(query));
    }
    for (auto _ : state) {
        // Fresh in each pass; kept outside the loop, the ranges would pile up and the cut would
        // get slower.
        TherapistRanges free;
        QList<DateTimeRange> suggestions;
        for (std::size_t t = 0; t < queries.size(); ++t) {
            const QList<CalendarEntry> entries = finder.getCalenderEntries(queries[t]);
            // Indexing creates the list, so a therapist without a single matching entry still has
            // an empty one in the cut.
            QList<DateTimeRange>& own = free[priority[qsizetype(t)]];
            for (const CalendarEntry& entry : entries) {
                // A suggested slot is free time too, so both types go into the therapist's ranges.
                if (entry.type == CalendarEntryType::patientAvailable || entry.type == CalendarEntryType::appointmentSuggestion)
                    own.append(entry.range);
                // Only the first therapist in the priority order contributes to the suggestions
                // counter.
                if (entry.type == CalendarEntryType::appointmentSuggestion && t == 0)
                    suggestions.append(entry.range);
            }
        }
        // The cut compares therapists by priority, so it has to wait until the ranges of all five
        // are collected.
        const TherapistRanges cut = cutAvailabilityByPriority(priority, free);
        benchmark::DoNotOptimize(cut.size());
        // Set inside the loop because suggestions is local to the pass; the inputs do not change,
        // so each pass writes the same value.
        state.counters["suggestions"] = double(suggestions.size());
    }
}
BENCHMARK(BM_FinderRawForPlannerSearch)->Unit(benchmark::kMillisecond);

} // namespace
