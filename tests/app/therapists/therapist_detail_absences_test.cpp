// Absences, their statistics and the weekly plan of the therapist page, with the conflict flow's dialogs
// answered by clicking.
#include <gtest/gtest.h>

#include <QKeyEvent>
#include <QTest>

#include "tests/app/therapists/therapist_detail_world.h"

using namespace Qt::StringLiterals;
using namespace therapist_test;
using therapist_detail::AbsenceYearStatistics;

namespace {

const QString kAbsences = u"therapist_absence"_s;

// Reads the table straight from the backend service, not from the view model, so a test sees what
// was really written. The query has no filter, so a withdrawn absence still counts as a row here.
std::vector<Row> remoteRows(TherapistDetailWorld& world, const QString& table)
{
    return world.run(world.service.from(table).select().list());
}

// Rows seeded into the backend are not in the local child store yet. The load fetches them, and
// settling lets an open view model take them over before a test looks into its state.
void loadAbsences(TherapistDetailWorld& world)
{
    world.run(world.children.initialLoadFromRemote<TherapistAbsence>());
    world.settle();
}

// Writes the row past the view model, so no conflict question and no message can arise from
// seeding. Without a status the column is left out, which makes it an absence in force;
// "requested" makes it an open request. The id is returned after the reload, so storedAbsence()
// can find the row at once.
qint64 seedAbsence(TherapistDetailWorld& world, qint64 therapist, const DateTime& start, const DateTime& end,
                   std::optional<QString> status = std::nullopt)
{
    Row row{{"therapist_id", therapist}, {"office_id", world.officeA}, {"created_at", "2025-05-01T08:00:00Z"},
            {"start_date", start.toUtc().toIso8601String().toStdString()},
            {"end_date", end.toUtc().toIso8601String().toStdString()}, {"reason", "Urlaub"}, {"deleted", false}};
    if (status)
        row["status"] = status->toStdString();
    const qint64 id = TherapistDetailWorld::idOf(world.seed(kAbsences, row));
    loadAbsences(world);
    return id;
}

// Returns a copy, so a test can change its dates and pass it to onEditAbsence() while the view
// model's state keeps the old values. The therapist must already be loaded, since the value is
// dereferenced without a check. An id that is not in the state throws and so fails the test.
TherapistAbsence storedAbsence(TherapistDetailViewModel& viewModel, qint64 id)
{
    for (const TherapistAbsence& absence : viewModel.state().therapist.value->absences)
        if (absence.id == id)
            return absence;
    throw std::runtime_error("no such absence");
}

// Both ends lie at local midnight, yet the last day is meant in full: an end of 10 June 00:00
// still counts 10 June. Without a status the absence is in force.
TherapistAbsence absenceOn(QDate from, QDate to, const char* reason, const char* status = nullptr)
{
    TherapistAbsence absence;
    absence.startDate = DateTime::local(from.year(), from.month(), from.day());
    absence.endDate = DateTime::local(to.year(), to.month(), to.day());
    absence.reason = QString::fromUtf8(reason);
    if (status)
        absence.status = QString::fromUtf8(status);
    return absence;
}

// The statistics of an unsaved therapist with these absences and working hours (none by default).
std::vector<AbsenceYearStatistics> statisticsOf(TherapistDetailWorld& world, std::vector<TherapistAbsence> absences,
                                                std::vector<TherapistWorkingHour> hours = {})
{
    TherapistWithDetails therapist;
    therapist.therapist.firstName = u"Anna"_s;
    // The entitlement is a plain input here; the first statistics test expects the same 30 back in
    // the year's entry.
    therapist.therapist.vacationDays = 30;
    therapist.absences = std::move(absences);
    therapist.workingHours = std::move(hours);
    // The therapist is handed over as a value without an id, so nothing has to be stored or loaded
    // first. The office and the real holiday service decide which days are free, and the clock
    // pointer decides which vacation days are still ahead.
    auto viewModel = std::make_unique<TherapistDetailViewModel>(TherapistDetailViewModel::Dependencies{
        .therapist = therapist,
        .office = world.office,
        .treatments = world.entities.observe<Treatment>(),
        .serviceBlocks = world.entities.observe<HeilpraktikerServiceBlock>(),
        .permissionChanges = world.permissions,
        .lockState = world.access,
        .holidays = std::make_shared<HolidayServiceImpl>(),
        .toasts = world.toasts,
        .clock = &world.now,
        .scheduler = &world.scheduler,
    });
    // Permissions, lock state and observed entities reach the view model through the event loop,
    // so it must settle before the statistics are read.
    world.settle();
    return viewModel->absenceStatistics();
}

// Puts the years into one comparable line in the order they arrive, so the expected text also
// checks that 2025 comes before 2024. Whole doubles print without decimals, 2.0 as "2", and no
// statistics at all give an empty string.
QString summary(const std::vector<AbsenceYearStatistics>& statistics)
{
    QStringList years;
    for (const AbsenceYearStatistics& year : statistics)
        years << u"%1: %2 (%3 geplant)"_s.arg(year.year).arg(year.totalDays).arg(year.plannedVacationDays);
    return years.join(u", "_s);
}

// A weekly plan with the given weekdays 08:00–16:00 in each of `weeks` rotation weeks.
WeeklyPlan plan(int weeks, std::vector<int> weekdays)
{
    // Weeks and weekdays both count from 0, with Monday as weekday 0. So plan(2, {3}) means
    // Thursdays in two rotation weeks, and a weekday that is not named gets no entry at all.
    WeeklyPlan hours;
    for (int week = 0; week < weeks; ++week)
        for (int weekday : weekdays)
            hours[week][weekday] = {TimeRange{TimeOfDay(8, 0), TimeOfDay(16, 0)}};
    return hours;
}

} // namespace

TEST(TherapistDetailStatisticsTz, CountsWorkingDaysOncePerYear)
{
    TherapistDetailWorld world; // today: Thursday 15 May 2025; practice zip 10115 (Berlin)
    struct Case {
        const char* name;
        std::vector<TherapistAbsence> absences;
        const char* want;
    };
    // Whit Monday is 9 June 2025, so 6 to 10 June leaves Friday and Tuesday. The overlap covers 5,
    // 6, 7 and 8 May, four days instead of three plus three. Over New Year, 30 and 31 December
    // belong to 2024 and 2 January to 2025, with 1 January free. From 15 to 16 May both days
    // count, but just the 16th is still planned.
    const Case cases[] = {
        {"Whit Monday inside Friday to Tuesday", {absenceOn({2025, 6, 6}, {2025, 6, 10}, "Urlaub")}, "2025: 2 (2 geplant)"},
        {"overlapping absences", {absenceOn({2025, 5, 5}, {2025, 5, 7}, "Krankheit"), absenceOn({2025, 5, 6}, {2025, 5, 8}, "Krankheit")},
         "2025: 4 (0 geplant)"},
        {"across New Year", {absenceOn({2024, 12, 30}, {2025, 1, 2}, "Fortbildung")}, "2025: 1 (0 geplant), 2024: 2 (0 geplant)"},
        {"today is no longer planned", {absenceOn({2025, 5, 15}, {2025, 5, 16}, "Urlaub")}, "2025: 2 (1 geplant)"},
        {"requests are not counted", {absenceOn({2025, 5, 19}, {2025, 5, 20}, "Urlaub", "requested")}, ""},
        {"over the spring clock change", {absenceOn({2025, 3, 28}, {2025, 4, 1}, "Krankheit")}, "2025: 3 (0 geplant)"},
        {"a week without a clock change", {absenceOn({2025, 3, 7}, {2025, 3, 11}, "Krankheit")}, "2025: 3 (0 geplant)"},
    };
    // The world is shared by the cases, but statisticsOf() builds a new view model for each one,
    // so no absence carries over to the next.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(summary(statisticsOf(world, c.absences)), QString::fromUtf8(c.want));
    }
    // The sickness is passed first and the vacation second, while the result lists vacation first:
    // the order by reason does not follow the input.
    const std::vector<AbsenceYearStatistics> mixed =
        statisticsOf(world, {absenceOn({2025, 5, 19}, {2025, 5, 19}, "Krankheit"), absenceOn({2025, 5, 20}, {2025, 5, 21}, "Urlaub")});
    ASSERT_EQ(mixed.size(), 1u);
    EXPECT_EQ(mixed[0].vacationEntitlement, 30);
    EXPECT_EQ(mixed[0].daysByReason,
              (std::vector<std::pair<AbsenceReason, double>>{{AbsenceReason::vacation, 2}, {AbsenceReason::sickness, 1}}));
}

// Part of a day counts as its share of that day's working time (Monday to Friday 08:00–16:00, or 08:00–12:00
// on Fridays here); without working hours a part counts against eight hours.
TEST(TherapistDetailStatisticsTz, CountsPartsOfADayByTheWorkingHoursOfThatDay)
{
    TherapistDetailWorld world; // today: Thursday 15 May 2025
    // Friday gets the short day on purpose: the same hour away then weighs twice as much as on
    // Monday, which shows that the hours of that very weekday are used.
    std::vector<TherapistWorkingHour> week;
    for (int weekday = 0; weekday < 5; ++weekday) {
        TherapistWorkingHour hour;
        hour.weekday = weekday;
        hour.startTime = TimeOfDay(8, 0);
        hour.endTime = weekday == 4 ? TimeOfDay(12, 0) : TimeOfDay(16, 0);
        week.push_back(hour);
    }
    // Takes day, hour and minute of the start and then of the end, all in May 2025. The 19th is a
    // Monday and the 23rd a Friday, both after today.
    const auto away = [](int day, int fromHour, int fromMinute, int toDay, int toHour, int toMinute, const char* reason) {
        TherapistAbsence absence;
        absence.startDate = DateTime::local(2025, 5, day, fromHour, fromMinute);
        absence.endDate = DateTime::local(2025, 5, toDay, toHour, toMinute);
        absence.reason = QString::fromUtf8(reason);
        return absence;
    };
    struct Case {
        const char* name;
        std::vector<TherapistAbsence> absences;
        bool withHours;
        double total;
        double planned;
    };
    // A share is minutes away within working time over that day's working minutes: 60/480 is 0.125
    // on Monday and 60/240 is 0.25 on Friday. Noon to noon takes 12:00–16:00 and 08:00–12:00, half
    // a day each. The overlap is 14:00–15:30, so 90/480 or 0.1875. Without working hours,
    // 00:00–23:59 stays at one day although it is far longer than eight hours.
    const Case cases[] = {
        {"one hour of an eight-hour Monday", {away(19, 14, 30, 19, 15, 30, "Sonstiges")}, true, 0.125, 0},
        {"one hour of a four-hour Friday", {away(23, 9, 0, 23, 10, 0, "Sonstiges")}, true, 0.25, 0},
        {"after work", {away(19, 17, 0, 19, 18, 0, "Sonstiges")}, true, 0, 0},
        {"a whole day without times", {away(19, 0, 0, 19, 0, 0, "Krankheit")}, true, 1, 0},
        {"noon to noon: two half days", {away(19, 12, 0, 20, 12, 0, "Urlaub")}, true, 1, 1},
        {"overlapping hours count once", {away(19, 14, 0, 19, 15, 0, "Sonstiges"), away(19, 14, 30, 19, 15, 30, "Krankheit")},
         true, 0.1875, 0},
        {"a planned vacation morning", {away(19, 8, 0, 19, 12, 0, "Urlaub")}, true, 0.5, 0.5},
        {"no working hours: an hour of eight", {away(19, 14, 30, 19, 15, 30, "Sonstiges")}, false, 0.125, 0},
        {"no working hours: a whole day", {away(19, 0, 0, 19, 23, 59, "Sonstiges")}, false, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<AbsenceYearStatistics> statistics =
            statisticsOf(world, c.absences, c.withHours ? week : std::vector<TherapistWorkingHour>{});
        // The size must be checked before the first entry is read. It is 1 for "after work" too:
        // the year stays listed even when its total is 0.
        ASSERT_EQ(statistics.size(), 1u);
        EXPECT_DOUBLE_EQ(statistics[0].totalDays, c.total);
        EXPECT_DOUBLE_EQ(statistics[0].plannedVacationDays, c.planned);
    }
    // Per reason each counts its own hours; together they overlap.
    const std::vector<AbsenceYearStatistics> both =
        statisticsOf(world, {away(19, 14, 0, 19, 15, 0, "Sonstiges"), away(19, 14, 30, 19, 15, 30, "Krankheit")}, week);
    ASSERT_EQ(both.size(), 1u);
    // The two reasons add up to 0.25 while the year's total for the same absences is 0.1875,
    // because the half hour from 14:30 to 15:00 belongs to both.
    EXPECT_EQ(both[0].daysByReason,
              (std::vector<std::pair<AbsenceReason, double>>{{AbsenceReason::sickness, 0.125}, {AbsenceReason::other, 0.125}}));
}

// One world runs through the whole life of absences: a therapist's request and its withdrawal,
// then an admin's adding, approving, editing and deleting. Later row counts and messages build on
// the earlier steps, so their order matters.
TEST(TherapistDetailAbsences, RequestsConflictsAndMessages)
{
    TherapistDetailWorld world;
    // The dialogs open over this widget, and click() can answer them just when it is shown.
    world.screen->show();
    const qint64 anna = world.addTherapist("Anna");
    const qint64 patient = world.addPatient();
    // This Tuesday is what the conflict flow reacts to. It lies within 19 to 21 May, which the
    // therapist requests first and the admin tries to enter later.
    world.addAppointment(patient, anna, DateTime::local(2025, 5, 20, 10));
    world.load();

    // Without the right an absence is a request: no question, a message for whoever decides.
    world.useTherapistAccess(anna);
    world.setRights({}, UserRole::therapist);
    {
        // The view model lives in its own block, so it is gone before the access changes to that
        // of an admin.
        auto own = world.open(anna);
        // The empty reason is deliberate; the stored absence must come back as "Sonstiges".
        world.run(own->onAddAbsence(DateTime::local(2025, 5, 19), DateTime::local(2025, 5, 21), QString()));
        EXPECT_EQ(world.openDialog(), nullptr);
        const std::vector<Row> rows = remoteRows(world, kAbsences);
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_EQ(rows[0]["status"], "requested");
        world.settle();
        EXPECT_EQ(storedAbsence(*own, rows[0]["id"].get<qint64>()).reason, u"Sonstiges"_s);
        EXPECT_EQ(world.shownToasts().last(), u"info: Abwesenheit beantragt — Admin oder Empfang übernimmt den Antrag."_s);
        EXPECT_EQ(own->openAbsenceRequestCount(), 0) << "counted only for those who decide";
        world.settle();
        // Deleting one's own open request counts as withdrawing it. The same call by someone who
        // decides gives "abgelehnt" instead, as the cases at the end show.
        world.run(own->onDeleteAbsence(storedAbsence(*own, rows[0]["id"].get<qint64>())));
        EXPECT_EQ(world.shownToasts().last(), u"info: Antrag zurückgezogen."_s);
    }

    // These two values replace the therapist's access and rights from above. The new view model is
    // opened after they have settled and so starts with admin rights.
    world.access.add(AppLockState{});
    world.permissions.add(OfficePermissions::admin());
    world.settle();
    auto viewModel = world.open(anna);
    world.clearToasts();
    // A QCoro task starts running when it is called and stops at the open dialog. It is therefore
    // kept, the button is clicked, and then it is run to its end; running it first would wait for
    // an answer that nobody gives.
    QCoro::Task<void> adding = viewModel->onAddAbsence(DateTime::local(2025, 5, 19), DateTime::local(2025, 5, 21), u"Urlaub"_s);
    ASSERT_TRUE(world.click(u"Abbrechen"_s)) << "the booked appointment is asked about";
    world.run(std::move(adding));
    EXPECT_EQ(remoteRows(world, kAbsences).size(), 1u) << "only the withdrawn request";

    // The request lies in June, away from the booked appointment, so approving it can run straight
    // through without a dialog. Approval clears the status, as a null status marks an absence in
    // force.
    const qint64 request = seedAbsence(world, anna, DateTime::local(2025, 6, 2), DateTime::local(2025, 6, 3), u"requested"_s);
    EXPECT_EQ(viewModel->openAbsenceRequestCount(), 1);
    world.run(viewModel->onApproveAbsence(storedAbsence(*viewModel, request)));
    world.settle();
    EXPECT_TRUE(world.run(world.service.from(kAbsences).select().eq(u"id"_s, request).single())["status"].is_null());
    EXPECT_EQ(world.shownToasts().last(), u"info: Abwesenheit übernommen."_s);

    // Growing an absence in force over the booked Tuesday asks first; moving inside its days does not.
    const qint64 vacation = seedAbsence(world, anna, DateTime::local(2025, 5, 21), DateTime::local(2025, 5, 23));
    // The vacation covers 21 to 23 May. Shortening it to the 22nd adds no day, so the first edit
    // can be run without a click.
    TherapistAbsence inside = storedAbsence(*viewModel, vacation);
    inside.endDate = DateTime::local(2025, 5, 22);
    world.run(viewModel->onEditAbsence(inside));
    EXPECT_EQ(world.shownToasts().last(), u"info: Abwesenheit aktualisiert."_s);
    world.settle();
    // Taken after the first edit has settled, so the comparison below measures the declined edit
    // alone.
    const Row before = world.run(world.service.from(kAbsences).select().eq(u"id"_s, vacation).single());
    TherapistAbsence grown = storedAbsence(*viewModel, vacation);
    grown.startDate = DateTime::local(2025, 5, 20);
    QCoro::Task<void> editing = viewModel->onEditAbsence(grown);
    ASSERT_TRUE(world.click(u"Abbrechen"_s));
    world.run(std::move(editing));
    EXPECT_EQ(world.run(world.service.from(kAbsences).select().eq(u"id"_s, vacation).single())["start_date"], before["start_date"])
        << "declined: nothing written";

    struct Case {
        const char* name;
        std::optional<QString> status;
        const char* toast;
    };
    // Both go through onDeleteAbsence(); the stored status decides which message is shown.
    const Case cases[] = {{"a request declined", u"requested"_s, "info: Antrag abgelehnt."},
                          {"an absence", std::nullopt, "info: Abwesenheit gelöscht."}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const qint64 id = seedAbsence(world, anna, DateTime::local(2025, 7, 1), DateTime::local(2025, 7, 2), c.status);
        world.run(viewModel->onDeleteAbsence(storedAbsence(*viewModel, id)));
        EXPECT_EQ(world.shownToasts().last(), QString::fromUtf8(c.toast));
    }
}

TEST(TherapistDetailWorkingHours, StoresRotationAndHours)
{
    TherapistDetailWorld world; // Thursday 15 May 2025
    const qint64 anna = world.addTherapist("Anna");
    world.load();
    auto viewModel = world.open(anna);

    // The plan holds three weeks of two days, six entries, but the rotation is two weeks long.
    // Weeks 0 and 1 are stored, which gives 2 × 2 = 4 rows. With no appointments booked, no dialog
    // interrupts the saving.
    EXPECT_TRUE(world.run(viewModel->saveWorkingHoursPlan(plan(3, {0, 1}), 2)));
    world.settle();
    Row row = world.remoteTherapist(anna);
    EXPECT_EQ(row["rotation_weeks"], 2);
    EXPECT_EQ(row["rotation_anchor_date"], "2025-05-12") << "this week's Monday";
    std::vector<Row> hours = world.run(world.service.from(u"therapist_working_hours"_s).select().eq(u"therapist_id"_s, anna).list());
    EXPECT_EQ(hours.size(), 4u) << "week 2 is beyond a 2-week rotation";
    EXPECT_EQ(world.shownToasts().last(), u"info: Arbeitszeiten aktualisiert."_s);

    // The failure is limited to one request on the therapist table, where the rotation is kept.
    // The four rows from the first save must survive it: hours must not be replaced when the
    // rotation could not be stored.
    world.controls.failNext(1, BackendError(u"boom"_s), {.kind = RequestKind::Table, .target = u"therapist"_s});
    EXPECT_FALSE(world.run(viewModel->saveWorkingHoursPlan(plan(1, {0, 1, 2, 3, 4}), 1)));
    EXPECT_EQ(world.shownToasts().last(), u"error: Rotation konnte nicht gespeichert werden."_s);
    EXPECT_EQ(world.run(world.service.from(u"therapist_working_hours"_s).select().eq(u"therapist_id"_s, anna).list()).size(), 4u);

    // The injected failure is used up, so the same plan now goes through. A one-week rotation
    // needs no starting Monday, and the earlier anchor has to be cleared.
    EXPECT_TRUE(world.run(viewModel->saveWorkingHoursPlan(plan(1, {0, 1, 2, 3, 4}), 1)));
    world.settle();
    row = world.remoteTherapist(anna);
    EXPECT_EQ(row["rotation_weeks"], 1);
    EXPECT_TRUE(row["rotation_anchor_date"].is_null());
}

TEST(TherapistDetailWorkingHours, ThePlanWaitsForTheConflictFlow)
{
    // One value per way out of the dialog. Handing over has two values because the outcome, and
    // even the label of the button, depends on whether another therapist can take the
    // appointments.
    enum class Answer { transfer, transferWithoutCandidate, cancelAll, ignore, dismiss };
    struct Case {
        const char* name;
        Answer answer;
        bool stored;
        const char* appointmentsAfter; // status and therapist of the three
    };
    const Case cases[] = {
        {"handed over", Answer::transfer, true, "planned/Ben planned/Ben planned/Ben"},
        {"nobody to take them", Answer::transferWithoutCandidate, false, "planned/Anna planned/Anna planned/Anna"},
        {"all cancelled", Answer::cancelAll, true, "canceledByOffice/Anna canceledByOffice/Anna canceledByOffice/Anna"},
        {"ignored", Answer::ignore, true, "planned/Anna planned/Anna planned/Anna"},
        {"dismissed", Answer::dismiss, false, "planned/Anna planned/Anna planned/Anna"},
    };
    // Each answer may move or cancel the appointments for good, so every case starts with a world
    // of its own.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TherapistDetailWorld world;
        world.screen->show();
        const qint64 anna = world.addTherapist("Anna");
        const qint64 ben = world.addTherapist("Ben", "08:00:00", "16:00:00", c.answer != Answer::transferWithoutCandidate);
        const qint64 patient = world.addPatient();
        std::vector<qint64> booked;
        for (int day : {19, 20, 21})
            booked.push_back(world.addAppointment(patient, anna, DateTime::local(2025, 5, day, 10)));
        world.load();
        auto viewModel = world.open(anna);

        // Thursdays alone remain as working time, so Monday to Wednesday, 19 to 21 May, all fall
        // outside it and the save stops at the dialog.
        QCoro::Task<bool> saving = viewModel->saveWorkingHoursPlan(plan(2, {3}), 2);
        switch (c.answer) {
        case Answer::transfer:
            ASSERT_TRUE(world.click(u"An andere übertragen"_s));
            break;
        case Answer::transferWithoutCandidate:
            ASSERT_TRUE(world.click(u"An andere übergeben"_s));
            break;
        case Answer::cancelAll:
            ASSERT_TRUE(world.click(u"Alle absagen"_s));
            break;
        case Answer::ignore:
            ASSERT_TRUE(world.click(u"Ignorieren"_s));
            break;
        case Answer::dismiss:
            // The key goes straight to the topmost dialog host, so the dialog has to be there
            // first. Waiting for one of its buttons makes sure of that.
            ASSERT_NE(world.waitForButton(u"Ignorieren"_s), nullptr);
            QTest::keyClick(DialogHost::openHosts(world.screen.get()).last(), Qt::Key_Escape);
            break;
        }
        EXPECT_EQ(world.run(std::move(saving)), c.stored);
        world.settle();
        if (c.answer == Answer::transfer) {
            EXPECT_TRUE(world.shownToasts().join(u"|"_s).contains(u"Arbeitszeiten aktualisiert."_s));
        }
        if (c.answer == Answer::transferWithoutCandidate) {
            EXPECT_TRUE(world.shownToasts().contains(u"error: Kein anderer Therapeut für die Übergabe vorhanden."_s));
        }
        // The returned value and the backend must agree: if the answer stopped the plan, the
        // rotation must not have been written either.
        EXPECT_EQ(world.remoteTherapist(anna)["rotation_weeks"] == 2, c.stored);
        QStringList after;
        for (qint64 id : booked) {
            const Row row = world.remote(id);
            after << QString::fromStdString(row["status"].get<std::string>()) + u"/"_s +
                         (row["therapist_id"] == ben ? u"Ben"_s : u"Anna"_s);
        }
        EXPECT_EQ(after.join(u' '), QString::fromUtf8(c.appointmentsAfter));
    }
}

TEST(TherapistDetailWorkingHours, TheConflictDialogCountsWhatMovesByItself)
{
    TherapistDetailWorld world;
    world.screen->show();
    const qint64 anna = world.addTherapist("Anna");
    world.addTherapist("Ben");
    const qint64 patient = world.addPatient();
    for (int day : {19, 20, 21})
        world.addAppointment(patient, anna, DateTime::local(2025, 5, day, 10));
    world.load();
    auto viewModel = world.open(anna);
    QCoro::Task<bool> saving = viewModel->saveWorkingHoursPlan(plan(2, {3}), 2);
    ASSERT_NE(world.waitForButton(u"An andere übertragen"_s), nullptr);
    // New hours name the appointments they leave outside first, in date order.
    const QString text = world.dialogText();
    EXPECT_TRUE(text.contains(u"3 geplante Termine liegen außerhalb der neuen Arbeitszeit:"_s)) << text.toStdString();
    const qsizetype first = text.indexOf(u"• 19.05.2025, 10:00 Uhr"_s);
    // indexOf() gives -1 for a missing text, which would also pass the "less than" check below, so
    // the first appointment must be shown to exist.
    EXPECT_GE(first, 0);
    EXPECT_LT(first, text.indexOf(u"• 21.05.2025, 10:00 Uhr"_s));
    EXPECT_TRUE(world.dialogText().contains(u"3 können automatisch an Therapeuten mit gleicher Rolle übertragen werden."_s));
    // The save is still suspended at the dialog. Cancelling lets it finish, and it reports that
    // nothing was stored.
    ASSERT_TRUE(world.click(u"Abbrechen"_s));
    EXPECT_FALSE(world.run(std::move(saving)));
}

namespace {

// Answers "Ignorieren", but the page was closed while the dialog was open.
class ClosingConflictDialogs final : public AppointmentConflictDialogs {
public:
    explicit ClosingConflictDialogs(QWidget* page) : page_(page) {}

    QCoro::Task<std::optional<AppointmentConflictAction>> showAppointmentConflictDialog(QWidget*, AppointmentTransferPlan,
                                                                                       Therapist, AppointmentConflictCause) override
    {
        // Hiding the page before answering puts the close between question and answer. "Ignore"
        // alone would let the plan be stored, so a refused save can be put down to the closed
        // page.
        page_->hide();
        co_return AppointmentConflictAction::ignore;
    }
    QCoro::Task<std::optional<Therapist>> showTransferTargetDialog(QWidget*, Therapist, int, QList<Therapist>) override
    {
        co_return std::nullopt;
    }
    QCoro::Task<bool> confirmUnfitTransfer(QWidget*, QString) override { co_return true; }

private:
    // Not owned: the world keeps the screen, which must outlive these dialogs.
    QWidget* page_;
};

} // namespace

TEST(TherapistDetailWorkingHours, APageClosedDuringTheQuestionWritesNothing)
{
    TherapistDetailWorld world;
    world.screen->show();
    const qint64 anna = world.addTherapist("Anna");
    world.addAppointment(world.addPatient(), anna, DateTime::local(2025, 5, 19, 10));
    world.load();
    // Put in place before the page is opened, so the save meets these dialogs and needs no click.
    world.conflictDialogsInUse = std::make_shared<ClosingConflictDialogs>(world.screen.get());
    auto viewModel = world.open(anna);
    // In the earlier test the same answer stores the plan and returns true; here the hidden page
    // turns it into false.
    EXPECT_FALSE(world.run(viewModel->saveWorkingHoursPlan(plan(2, {3}), 2)));
    world.settle();
    EXPECT_FALSE(world.remoteTherapist(anna)["rotation_weeks"] == 2);
}
