// The statistics view model over scripted streams on the fake clock, with the embedded backend answering
// the practice's position: loading, the two appointment lists, the memo, the selectors and the location.
#include <chrono>
#include <memory>
#include <stdexcept>

#include <gtest/gtest.h>

#include <QSignalSpy>

#include "app/data/services/appointmentfinder/holiday_service_impl.h"
#include "app/ui/office/screens/statistics/statistics_view_model.h"
#include "backend/function_registry.h"
#include "backend/local_backend.h"
#include "platform/log/dev_log.h"
#include "platform/reactive/subjects.h"
#include "platform/time/fake_scheduler.h"
#include "tests/app/backend/backend_world.h"
#include "tests/app/shell/fake_toast_service.h"
#include "tests/app/statistics/statistics_rows.h"
#include "tests/support/event_loop.h"
#include "tests/support/fake_time.h"

using namespace Qt::Literals::StringLiterals;
using lumrik::test::drainEvents;
using namespace statistics_test;

namespace {

// The same kind of scripted world as for the screen, with the view model held by value and
// declared last. It is built after the streams, clock and backend it refers to, and destroyed
// before them.
struct StatisticsWorld {
    // The tests' ranges hang on this moment: thirty days back is 15 February 2025, and the current
    // month is March.
    FakeClock clock{DateTime::local(2025, 3, 17, 12).microsecondsSinceEpoch()};
    FakeScheduler scheduler{clock};
    std::shared_ptr<LocalBackend> backend = std::make_shared<LocalBackend>(backend_test::optionsFor(clock, scheduler));
    // A second client on the same backend, used to put rows in place for a test without going
    // through the view model.
    std::unique_ptr<LocalBackend> service = backend->newServiceClient();
    Subject<std::vector<AppointmentWithDetails>> appointments;
    Subject<std::vector<TherapistWorkingHour>> workingHours;
    Subject<std::vector<TherapistShift>> shifts;
    Subject<std::vector<TherapistAbsence>> absences;
    Subject<std::vector<Invoice>> invoices;
    Subject<std::vector<BankTransaction>> bankTransactions;
    Subject<std::vector<InvoiceItem>> invoiceItems;
    Subject<std::vector<Patient>> patients;
    Subject<std::optional<Office>> office;
    Subject<std::vector<Therapist>> therapists;
    Subject<std::vector<Prescription>> prescriptions;
    Subject<std::vector<WaitlistEntry>> waitlist;
    std::shared_ptr<FakeToastService> toasts = std::make_shared<FakeToastService>();
    StatisticsViewModel vm{{
        .appointments = appointments,
        .workingHours = workingHours,
        .shifts = shifts,
        .absences = absences,
        .invoices = invoices,
        .bankTransactions = bankTransactions,
        .invoiceItems = invoiceItems,
        .patients = patients,
        .office = office,
        .therapists = therapists,
        .prescriptions = prescriptions,
        .waitlistEntries = waitlist,
        .holidays = std::make_shared<HolidayServiceImpl>(),
        .backend = backend,
        .toasts = toasts,
        .clock = &clock,
    }};

    // The body of the destructor runs before any member is destroyed, so the view model lets go
    // while its streams still exist.
    ~StatisticsWorld() { vm.dispose(); }

    DateTime now() const { return DateTime::now(clock).toLocal(); }

    // Queued events are delivered first because they may schedule work. The flush then runs that
    // work, and the second drain delivers what it posted.
    void settle()
    {
        drainEvents();
        scheduler.flush();
        drainEvents();
    }

    // Sends a whole new office row each time, with the same id. Calling it twice with one code is
    // therefore a second notification without a change, which is what the lookup test needs.
    void practiceAt(const QString& zip)
    {
        Office row;
        row.id = 1;
        row.zip = zip;
        office.add(row);
        settle();
    }

    // Counts the logged requests that went to the postal code table, whether they found a row,
    // found none or failed.
    int geocacheLookups() const
    {
        int count = 0;
        for (const LoggedRequest& request : backend->controls().requests())
            count += request.target == u"plz_geocache" ? 1 : 0;
        return count;
    }
};

} // namespace

TEST(StatisticsViewModel, LoadsOnceAndSortsAppointmentsIntoBothLists)
{
    StatisticsWorld world;
    EXPECT_TRUE(world.vm.state().isLoading);
    world.appointments.add({});
    world.settle();
    EXPECT_FALSE(world.vm.state().isLoading) << "an empty first list ends loading";

    // Twenty-four hours before the fixed noon, so well inside the last thirty days.
    const DateTime yesterday = world.now().subtract(std::chrono::hours(24));
    const DateTime end = yesterday.add(std::chrono::minutes(30));
    Patient gone = patient(5);
    gone.deleted = true;
    // The four appointments have four different statuses. One that wrongly got into a list would
    // show up in a count of its own.
    auto blocker = appointment(3, yesterday, end, u"canceledByOffice"_s, patient(3));
    blocker.appointment.blocker = true;
    world.appointments.add({appointment(1, yesterday, end, u"didNotShowUp"_s, patient(1)),
                            appointment(2, yesterday, end, u"canceledLate"_s, patient(2)), blocker,
                            appointment(4, yesterday, end, u"canceledByPatient"_s, gone)});
    world.settle();
    EXPECT_FALSE(world.vm.state().isLoading);

    // Both cancellations by status drop out of the active list, and the blocker and the deleted
    // patient would not count either. That leaves patient 1.
    EXPECT_EQ(world.vm.newPatientsLast30Days(), 1) << "only the no-show is active";
    // The order is part of the comparison, and statuses without an appointment are still listed
    // with 0. The blocker would have raised canceledByOffice to 1, the deleted patient
    // canceledByPatient.
    const std::vector<std::pair<AppointmentStatus, int>> want = {
        {AppointmentStatus::completed, 0},        {AppointmentStatus::didNotShowUp, 1},
        {AppointmentStatus::canceledByOffice, 0}, {AppointmentStatus::canceledByPatient, 0},
        {AppointmentStatus::canceledLate, 1},
    };
    EXPECT_EQ(world.vm.appointmentStatusCounts(), want) << "the late cancellation is in the list of all";
}

TEST(StatisticsViewModel, ReportsAFailingAppointmentStreamAndKeepsTheLastList)
{
    StatisticsWorld world;
    const DateTime start = world.now().subtract(std::chrono::hours(2));
    world.appointments.add({appointment(1, start, start.add(std::chrono::minutes(30)), u"completed"_s)});
    world.settle();
    // The error comes after a good list, so there is something to keep.
    world.appointments.addError(std::make_exception_ptr(std::runtime_error("offline")));
    world.settle();
    // Comparing the whole list shows that the user is told once and not again for each later read.
    EXPECT_EQ(world.toasts->shown, (std::vector<QString>{u"error: Fehler beim Laden der Termine."_s}));
    // This is the first read of the figure. It is computed from the list that was kept and cannot
    // be a result remembered from before the error.
    EXPECT_EQ(world.vm.newPatientsLast30Days(), 1);
}

TEST(StatisticsViewModel, ComputesOncePerNotificationAndEverySelectorRecomputes)
{
    StatisticsWorld world;
    // Twenty days back, so inside the thirty-day window now, and outside it once the clock moves
    // fifteen days further.
    const DateTime start = world.now().subtract(std::chrono::hours(24 * 20));
    world.appointments.add({appointment(1, start, start.add(std::chrono::minutes(30)), u"completed"_s)});
    world.settle();
    EXPECT_EQ(world.vm.newPatientsLast30Days(), 1);

    // Moves the clock and nothing else. No notification goes out, so the stored figure has no
    // reason to be dropped although the appointment is now 35 days old.
    world.clock.advanceMicros(std::chrono::microseconds(std::chrono::hours(24 * 15)).count());
    EXPECT_EQ(world.vm.newPatientsLast30Days(), 1) << "the second read uses the first result";

    QSignalSpy changed(&world.vm, &ViewModelBase::changed);
    // No time range was selected before either. The selector notifies without comparing, and the
    // figure is worked out again against the moved clock.
    world.vm.selectTimeRange(std::nullopt);
    EXPECT_EQ(world.vm.newPatientsLast30Days(), 0) << "selecting the same value again recomputes";

    world.vm.selectGender(StatisticsGender::all);
    world.vm.selectAgeGroup(std::nullopt);
    world.vm.selectOperationsTimeRange(StatisticsTimeRange::last12Months);
    world.vm.selectFinanceTimeRange(FinanceTimeRange::months12);
    // The spy was attached before the first selector, so five calls must give five signals, one
    // for each.
    EXPECT_EQ(changed.count(), 5);
}

TEST(StatisticsViewModel, SelectorsSetTheLabelsAndTheFigures)
{
    StatisticsWorld world;
    EXPECT_EQ(world.vm.selectedTimeRangeLabel(), u"Alle"_s);
    EXPECT_EQ(world.vm.selectedGenderLabel(), u"Alle"_s);
    EXPECT_EQ(world.vm.selectedAgeGroupLabel(), u"Alle"_s);
    world.vm.selectTimeRange(StatisticsTimeRange::last30Days);
    world.vm.selectGender(StatisticsGender::female);
    // Both patients below were born in 1930 and are 95 on the fixed date, so this filter keeps
    // them and the gender filter decides between them.
    world.vm.selectAgeGroup(StatisticsAgeGroup::age86plus);
    EXPECT_EQ(world.vm.selectedTimeRangeLabel(), u"Letzte 30 Tage"_s);
    EXPECT_EQ(world.vm.selectedGenderLabel(), u"Weiblich"_s);
    EXPECT_EQ(world.vm.selectedAgeGroupLabel(), u"86+"_s);
    EXPECT_EQ(world.vm.formatEuro(123456), u"1.234,56 €"_s);

    const DateTime start = world.now().subtract(std::chrono::hours(24 * 3));
    // Start and end are the same because none of these figures looks at the duration.
    world.appointments.add(
        {appointment(1, start, start, u"completed"_s, patient(1, u"frau"_s, DateTime::local(1930, 1, 1))),
         appointment(2, start, start, u"completed"_s, patient(2, u"mann"_s, DateTime::local(1930, 1, 1)))});
    world.settle();
    // "frau" is read as female, so patient 1 passes the filter and is counted in the middle place.
    // "mann" is filtered out before the counting.
    EXPECT_EQ(world.vm.genderPatientCounts(), (StatisticsGenderDistribution{0, 1, 0}));
    EXPECT_EQ(world.vm.ageDistributionBars().size(), 35u);
    // The last entry is the current month. Both patients had their appointment on 14 March, so it
    // holds 2 while the filtered figure above holds 1.
    EXPECT_EQ(world.vm.newPatientsPerMonth().back().second, 2) << "the new-patient figures ignore the filters";
}

TEST(StatisticsViewModel, FeedsTheOperationsFiguresFromTheirStreams)
{
    StatisticsWorld world;
    Therapist active;
    active.id = 1;
    active.rotationWeeks = 2;
    // A Wednesday. The rotation counts whole weeks, so the anchor's week starts on Monday, 10
    // March, and that Monday belongs to week 0.
    active.rotationAnchorDate = DateTime::local(2025, 3, 12);
    Therapist inactive = active;
    inactive.id = 2;
    inactive.active = false;
    world.therapists.add({active, inactive});
    TherapistWorkingHour mondays;
    mondays.therapistId = 1;
    // Weekdays count from 0 for Monday.
    mondays.weekday = 0;
    mondays.startTime = {8, 0};
    mondays.endTime = {12, 0};
    TherapistWorkingHour other = mondays;
    // The inactive therapist gets the same hours, so leaving her out of the result has to come
    // from her being inactive and not from missing hours.
    other.therapistId = 2;
    world.workingHours.add({mondays, other});
    world.vm.selectOperationsTimeRange(StatisticsTimeRange::last30Days);
    world.settle();

    // Mondays of rotation week 0 in the window from 15 February: 24 February and 10 March.
    const auto utilizations = world.vm.therapistUtilizations();
    ASSERT_EQ(utilizations.size(), 1u);
    EXPECT_EQ(utilizations[0].therapist.id, 1);
    // Two Mondays of four hours each: 2 × 240 = 480 minutes. Without the rotation, five Mondays
    // would fall into the window.
    EXPECT_EQ(utilizations[0].availableMinutes, 480);

    WaitlistEntry entry;
    entry.createdAt = world.now();
    // Copied from the open entry and then marked as deleted, so that mark is the one difference
    // and the count must stay at 1.
    WaitlistEntry removed = entry;
    removed.deleted = true;
    world.waitlist.add({entry, removed});
    world.settle();
    EXPECT_EQ(world.vm.waitlistStatistics().openEntries, 1);
}

TEST(StatisticsViewModel, FinanceFiguresFollowTheFinanceRange)
{
    StatisticsWorld world;
    Invoice paid;
    paid.id = 1;
    paid.status = u"paid"_s;
    // Invoices are in cents and bank amounts in euros: 10'000 here is the same sum as the payment
    // of 100.0 below.
    paid.totalCents = 10'000;
    paid.createdAt = DateTime::local(2024, 12, 1);
    // Were the deleted copy counted, the paid total below would read 20'000.
    Invoice deleted = paid;
    deleted.id = 2;
    deleted.deleted = true;
    world.invoices.add({paid, deleted});
    BankTransaction payment;
    // This id ties the payment to its invoice, and the payment days run between the two dates: 1
    // to 11 December is 10.
    payment.matchedInvoiceId = 1;
    payment.amount = 100.0;
    payment.bookingDate = DateTime::local(2024, 12, 11);
    world.bankTransactions.add({payment});
    world.settle();
    EXPECT_EQ(world.vm.averagePaymentDays(), 10);
    EXPECT_EQ(world.vm.monthlyRevenue().size(), 12u);
    EXPECT_EQ(world.vm.receivablesBreakdown()[0].value, 10'000);

    // The payment of 11 December lies more than three months before 17 March, so the shorter range
    // holds no payment to average.
    world.vm.selectFinanceTimeRange(FinanceTimeRange::months3);
    // The earlier result of 10 must not survive the change of range. No payment gives an empty
    // optional and not 0, which would read as paid on the same day.
    EXPECT_EQ(world.vm.averagePaymentDays(), std::nullopt) << "a stored none is a result too";
    EXPECT_EQ(world.vm.monthlyRevenue().size(), 3u);
    EXPECT_EQ(world.vm.receivablesBreakdown()[0].label, u"Bezahlt (3 Monate)"_s);
    // The year comes from the clock and does not follow the finance range.
    EXPECT_EQ(world.vm.smallBusinessUsage().year, 2025);
}

TEST(StatisticsViewModel, LooksThePracticeUpOncePerChangedPostalCode)
{
    StatisticsWorld world;
    backend_test::await(world.scheduler, world.service->from(u"plz_geocache"_s)
                                             .insert(Row{{"zip", "10115"}, {"latitude", 52.532}, {"longitude", 13.3846}})
                                             .execute());
    // Clears the log after the row is in place, so that the insert is not counted as a lookup.
    world.backend->controls().clearRequests();

    world.practiceAt(u"99999"_s);
    EXPECT_EQ(world.vm.officeLocation(), std::nullopt) << "no row";
    // Stored as "10115" but sent with spaces around it. The lookup succeeds only because the code
    // is trimmed first.
    world.practiceAt(u" 10115 "_s);
    ASSERT_TRUE(world.vm.officeLocation());
    // The pair holds latitude first, then longitude.
    EXPECT_DOUBLE_EQ(world.vm.officeLocation()->first, 52.532);
    EXPECT_DOUBLE_EQ(world.vm.officeLocation()->second, 13.3846);
    world.practiceAt(u" 10115 "_s);
    world.practiceAt(u""_s);
    // The two are 99999, which found nothing, and 10115.
    EXPECT_EQ(world.geocacheLookups(), 2) << "the same code again and an empty code ask nothing";
    EXPECT_TRUE(world.vm.officeLocation()) << "an empty code keeps the earlier location";

    // The code has to be a new one. With 10115 there would be no request, and the prepared failure
    // would have nothing to hit.
    world.backend->controls().failNext(1, BackendError(u"offline"_s));
    world.practiceAt(u"10117"_s);
    EXPECT_EQ(world.geocacheLookups(), 3);
    EXPECT_DOUBLE_EQ(world.vm.officeLocation()->first, 52.532) << "a failed lookup keeps it too";
}

namespace {

// Answers "generate_chart_spec" with the given status and body, and keeps the bodies it was sent.
struct ChartSpecFunction {
    // Bodies from all answers given in a test collect here and are not cleared by answer(), so
    // tests compare counts before and after.
    std::vector<Row> requests;

    // Registering under the same name again replaces the earlier answer, which is how a test
    // changes it between two prompts. The handler keeps a pointer to this object, so the object
    // has to stay alive and in place while requests can still come. Status and body are copied
    // because callers pass temporaries.
    void answer(StatisticsWorld& world, int status, Row data)
    {
        world.backend->registerServerFunction(u"generate_chart_spec"_s,
                                              [this, status, data](FunctionContext&, const Row& body) {
                                                  requests.push_back(body);
                                                  return FunctionResponse{status, data};
                                              });
    }
};

// Returns when the request is finished and its notifications are delivered, so callers can check
// the result straight away.
void generate(StatisticsWorld& world, const QString& prompt)
{
    world.vm.chartPrompt()->setText(prompt);
    lumrik::test::runOnFakeTime(world.scheduler, world.vm.generateCustomChart());
    world.settle();
}

const Row kAgeSpec{{"spec", {{"source", "patients"}, {"dimension", "age"}, {"title", "Alter"}}}};

} // namespace

TEST(StatisticsViewModel, GeneratesACustomChartAndReportsEachKindOfAnswer)
{
    StatisticsWorld world;
    ChartSpecFunction function;
    function.answer(world, 200, kAgeSpec);
    generate(world, u"  Wie alt sind unsere Patienten?  "_s);
    ASSERT_EQ(function.requests.size(), 1u);
    // The prompt is sent without its outer spaces, and the body holds nothing besides it.
    EXPECT_EQ(function.requests[0], (Row{{"prompt", "Wie alt sind unsere Patienten?"}}));
    ASSERT_TRUE(world.vm.currentChartSpec());
    EXPECT_EQ(world.vm.currentChartSpec()->title, u"Alter"_s);
    EXPECT_FALSE(world.vm.customChartMessage());
    EXPECT_FALSE(world.vm.isGeneratingChart());
    EXPECT_EQ(world.vm.chartPrompt()->text(), u"  Wie alt sind unsere Patienten?  "_s) << "the prompt stays";

    struct Case {
        const char* name;
        int status;
        Row data;
        // Whether the chart from the prompt before is still there after this answer.
        bool specStays;
        QString message;
    };
    // An answer that failed or cannot be used leaves the earlier chart alone. One that says the
    // question cannot be charted removes it. The first two cases differ in what is wrong: an
    // unknown source, and a spec that is a text where an object is expected. A given reason is
    // shown trimmed, and a blank one falls back to the standard text.
    const Case cases[] = {
        {"unusable spec", 200, Row{{"spec", {{"source", "rooms"}, {"dimension", "age"}}}}, true,
         u"Die KI-Antwort war nicht verwertbar — bitte noch einmal versuchen."_s},
        {"no spec at all", 200, Row{{"spec", "age"}}, true,
         u"Die KI-Antwort war nicht verwertbar — bitte noch einmal versuchen."_s},
        {"server error", 500, Row{{"error", "boom"}}, true,
         u"Das Chart konnte nicht erstellt werden — bitte später erneut versuchen."_s},
        {"unsupported with reason", 200, Row{{"unsupported", true}, {"reason", "  Dazu fehlen Daten.  "}}, false,
         u"Dazu fehlen Daten."_s},
        {"unsupported without reason", 200, Row{{"unsupported", true}, {"reason", " "}}, false,
         u"Dazu lässt sich aus den Praxisdaten kein Chart bauen — bitte anders formulieren."_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts by putting a good chart in place. Otherwise a chart removed by one case
        // would be missing in the next, and specStays would say nothing.
        function.answer(world, 200, kAgeSpec);
        generate(world, u"Alter"_s);
        function.answer(world, c.status, c.data);
        generate(world, u"noch einmal"_s);
        EXPECT_EQ(world.vm.currentChartSpec().has_value(), c.specStays);
        EXPECT_EQ(world.vm.customChartMessage(), std::optional<QString>(c.message));
        EXPECT_FALSE(world.vm.isGeneratingChart());
    }

    // Clears the spec, the message and the prompt together, while a normal answer leaves the
    // prompt in the field.
    world.vm.clearCustomChart();
    EXPECT_FALSE(world.vm.currentChartSpec());
    EXPECT_FALSE(world.vm.customChartMessage());
    EXPECT_TRUE(world.vm.chartPrompt()->text().isEmpty());
    // Eleven by now: the first prompt and two for each of the five cases. A blank prompt must
    // leave it there.
    const std::size_t asked = function.requests.size();
    generate(world, u"   "_s);
    EXPECT_EQ(function.requests.size(), asked) << "a blank prompt asks nothing";
}

TEST(StatisticsViewModel, TheEmbeddedBackendDescribesNoChart)
{
    // No function is registered here, so the prompt gets the backend's own answer, which the log
    // below shows as 503.
    StatisticsWorld embedded;
    // Has to exist before the prompt is sent, so that the warning is written while it listens.
    DevLogCapture log;
    generate(embedded, u"Wie viele Patienten sind über 30?"_s);
    EXPECT_FALSE(embedded.vm.currentChartSpec());
    EXPECT_EQ(embedded.vm.customChartMessage(),
              std::optional<QString>(u"Das Chart konnte nicht erstellt werden — bitte später erneut versuchen."_s));
    EXPECT_TRUE(log.contains(u"⚠️ generate_chart_spec fehlgeschlagen: 503"_s));
}

TEST(StatisticsViewModel, ChartsTheHeldListsAndSelectsPatientsWithAnAddress)
{
    StatisticsWorld world;
    ChartSpecFunction function;
    function.answer(world, 200, kAgeSpec);
    Patient young = patient(1, u"female"_s, DateTime::local(2010, 1, 1));
    young.email = u"a@example.org"_s;
    young.lastName = u"Zeller"_s;
    Patient old = patient(2, u"male"_s, DateTime::local(1950, 1, 1));
    // An address made of spaces alone counts as none, so this patient is charted but cannot be
    // written to.
    old.email = u"  "_s;
    // The two lists feed different figures: the chart's source is the patients, while the e-mail
    // selection comes from the appointments. Both patients are therefore sent in both.
    world.patients.add({young, old});
    const DateTime start = world.now().subtract(std::chrono::hours(48));
    world.appointments.add({appointment(1, start, start, u"completed"_s, young),
                            appointment(2, start, start, u"completed"_s, old)});
    world.settle();
    EXPECT_TRUE(world.vm.customChartData().empty()) << "no spec, no points";
    generate(world, u"Alter"_s);
    const std::vector<CustomChartPoint> points = world.vm.customChartData();
    // Ages 15 and 75 land in places 1 and 7 of ten. Sixty years are six places apart, so a bar
    // spans ten years.
    ASSERT_EQ(points.size(), 10u);
    EXPECT_EQ(points[1].value, 1.0) << "the 15-year-old";
    EXPECT_EQ(points[7].value, 1.0) << "the 75-year-old";
    // Both patients have an appointment and no filter is set, so the missing address alone keeps
    // patient 2 out.
    EXPECT_EQ(world.vm.selectedPatientIdsForDirectEmail(), (std::vector<qint64>{1}));
}
