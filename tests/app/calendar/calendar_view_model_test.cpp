// The calendar's view model over the embedded backend: layouts and columns, dates and paging, hours,
// search and weekends.
#include <gtest/gtest.h>

#include <QLocale>

#include "tests/app/calendar/calendar_view_model_world.h"

using namespace Qt::StringLiterals;
using calendar_test::CalendarViewModelWorld;

namespace {

// The value is turned into local time first, because an instant near midnight can fall on another
// day in UTC. The fixed German locale yields weekday names such as "Mo." whatever language the
// test machine runs in.
QString dayText(const DateTime& value)
{
    return QLocale(QLocale::German, QLocale::Germany).toString(value.toLocal().toQDateTime(), u"ddd dd.MM.yyyy"_s);
}

// Digits only, so no locale is needed here. It is for checks where the time of day matters too,
// such as the jump to today at 12:00.
QString dayAndTime(const DateTime& value)
{
    return value.toLocal().toQDateTime().toString(u"dd.MM.yyyy HH:mm"_s);
}

// Three active therapists working Monday to Friday 08:00-16:00.
struct ThreeTherapists : CalendarViewModelWorld {
    // These initialisers run after the base world is built and before the constructor body, in the
    // order written. The therapists are therefore already on the backend when load() runs, and
    // lists of ids below are compared in this order.
    qint64 anna = addTherapist("Anna");
    qint64 ben = addTherapist("Ben");
    qint64 cara = addTherapist("Cara");

    ThreeTherapists()
    {
        load();
        setOffice();
    }
};

} // namespace

// The first view model is gone at the end of its block, so the day layout found by the second one
// must have been kept outside it. Week is the layout of a run that has neither a kept nor a stored
// choice.
TEST(CalendarViewModelTz, OpensInTheLastLayoutOfThisRunUnlessAMainUserStoredOne)
{
    ThreeTherapists world;
    world.useTherapistAccess(world.anna); // a therapist stores nothing
    {
        auto viewModel = world.makeViewModel();
        EXPECT_EQ(viewModel->state().selectedViewMode, CalendarViewMode::week);
        viewModel->setCalendarViewMode(CalendarViewMode::day);
    }
    EXPECT_EQ(world.makeViewModel()->state().selectedViewMode, CalendarViewMode::day) << "the run's last layout";

    // The layout is stored while the device is still in therapist access. It counts only for the
    // view model made after the switch to the main user, whose preferences have loaded by the time
    // makeViewModel() returns.
    world.run(world.preferences->setViewMode(CalendarViewMode::weeks));
    world.access.add(AppLockState{}); // the main user again
    world.settle();
    auto mainView = world.makeViewModel();
    EXPECT_TRUE(mainView->mainPrefsLoaded());
    EXPECT_EQ(mainView->state().selectedViewMode, CalendarViewMode::weeks) << "the stored layout wins once loaded";
}

// Two causes narrow the selection to one column, the nine weeks and the narrow layout. In both
// cases the wider selection is remembered and comes back when the cause ends.
TEST(CalendarViewModelTz, NineWeeksAndTheNarrowWeekShowOneTherapistAndGiveTheOthersBack)
{
    ThreeTherapists world;
    auto viewModel = world.makeViewModel();
    ASSERT_EQ(world.selectedIds(*viewModel), (QList<qint64>{world.anna, world.ben, world.cara}));

    viewModel->setCalendarViewMode(CalendarViewMode::weeks);
    EXPECT_EQ(world.selectedIds(*viewModel), QList<qint64>{world.anna});
    EXPECT_EQ(world.toasts->shown, std::vector<QString>{u"info: Mehrere Wochen zeigen nur einen Therapeuten."_s});
    viewModel->setCalendarViewMode(CalendarViewMode::week);
    EXPECT_EQ(world.selectedIds(*viewModel), (QList<qint64>{world.anna, world.ben, world.cara}));

    viewModel->setNarrowLayout(true);
    EXPECT_EQ(world.selectedIds(*viewModel), QList<qint64>{world.anna});
    // Index 1 is the second therapist. In a wide layout adding would extend the selection, while
    // here it swaps the single column.
    viewModel->addTherapistToFilter(viewModel->state().therapists[1]);
    EXPECT_EQ(world.selectedIds(*viewModel), QList<qint64>{world.ben}) << "single-select replaces";
    viewModel->setNarrowLayout(false);
    // All three return, not just the one picked while narrow: a pick made in single-select does
    // not replace the remembered selection.
    EXPECT_EQ(world.selectedIds(*viewModel), (QList<qint64>{world.anna, world.ben, world.cara}));
    EXPECT_EQ(world.toasts->shown.size(), 1u) << "only the nine weeks tell";
}

TEST(CalendarViewModelTz, SelectionFollowsTheUserTheStoredIdsAndTheTherapistUpdates)
{
    struct Case {
        const char* name;
        // Nothing stored and a stored empty list are different cases: nullopt leads to all
        // therapists, an empty list to none.
        std::optional<QList<int>> stored; // indexes of the three therapists; -1 an id that is gone
        bool therapistAccess;             // the device used by the second therapist
        QList<int> want;
    };
    const Case cases[] = {
        {"nothing stored: all", std::nullopt, false, {0, 1, 2}},
        {"stored two", QList<int>{0, 2}, false, {0, 2}},
        {"stored ids all gone: all", QList<int>{-1}, false, {0, 1, 2}},
        {"stored empty list: none", QList<int>{}, false, {}},
        {"therapist access: the own column", QList<int>{0}, true, {1}},
    };
    // Each case gets a world of its own, since preferences and access set for one case would
    // otherwise carry over into the next.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ThreeTherapists world;
        const QList<qint64> ids{world.anna, world.ben, world.cara};
        if (c.stored) {
            QList<qint64> stored;
            // Index -1 becomes 999999, an id that none of the seeded therapists has. With {0, 2}
            // the stored ids are those of the first and third therapist.
            for (const int index : *c.stored)
                stored << (index < 0 ? 999999 : ids[index]);
            world.run(world.preferences->setSelectedTherapistIds(stored));
        }
        if (c.therapistAccess)
            world.useTherapistAccess(world.ben);
        // Preferences and access are in place before this call, so the case checks the selection a
        // view model starts with and not a later change. In the last case the stored first
        // therapist loses to the device's own, the second.
        auto viewModel = world.makeViewModel();
        QList<qint64> want;
        for (const int index : c.want)
            want << ids[index];
        EXPECT_EQ(world.selectedIds(*viewModel), want);
    }
}

TEST(CalendarViewModelTz, AMainUsersChoiceIsStoredAndSurvivesUpdatesUntilNoneOfItIsActive)
{
    ThreeTherapists world;
    auto viewModel = world.makeViewModel();
    viewModel->removeFromFilter(viewModel->state().therapists[1]);
    EXPECT_EQ(world.selectedIds(*viewModel), (QList<qint64>{world.anna, world.cara}));
    // Read back through the preferences service, which shows that the choice was written and not
    // merely held in the view model's state.
    EXPECT_EQ(world.run(world.preferences->getSelectedTherapistIds()), (QList<qint64>{world.anna, world.cara}));

    // A copy of the row is changed and written through the local table, so the new name can reach
    // the view model only through its observed stream. settle() lets that happen before the state
    // is read.
    Therapist renamed = viewModel->state().therapists[0];
    renamed.lastName = u"Neumann"_s;
    world.run(world.entities.getConfig<Therapist>().dao->insertOrUpdate(renamed));
    world.settle();
    EXPECT_EQ(world.selectedIds(*viewModel), (QList<qint64>{world.anna, world.cara})) << "an update keeps the choice";
    EXPECT_EQ(viewModel->state().selectedTherapists[0].lastName, u"Neumann"_s) << "with the fresh row";

    // The braced list copies both therapists before the first pass. Indexing the state inside the
    // loop could hit another row, because the first deactivation may already have shortened the
    // list.
    for (Therapist gone : {viewModel->state().therapists[0], viewModel->state().therapists[2]}) {
        gone.active = false;
        world.run(world.entities.getConfig<Therapist>().dao->insertOrUpdate(gone));
    }
    world.settle();
    // The stored choice named the first and third therapist, both inactive now. With nothing of it
    // left, the default of all active therapists applies, which is the second one alone.
    EXPECT_EQ(world.selectedIds(*viewModel), QList<qint64>{world.ben}) << "none left active: the default";
}

TEST(CalendarViewModelTz, PagesJumpsAndTodayWithWeekendsHidden)
{
    struct Case {
        const char* name;
        CalendarViewMode mode;
        DateTime from;
        bool forward;
        const char* want;
    };
    // Day paging skips the hidden weekend: Friday 16 May forward passes the 17th and 18th and
    // lands on Monday 19 May. The wide layouts add whole weeks and so keep the weekday: nine weeks
    // are 9 * 7 = 63 days, from 15 May to 17 July.
    const Case cases[] = {
        {"day: Friday to Monday", CalendarViewMode::day, DateTime::local(2025, 5, 16), true, "Mo. 19.05.2025"},
        {"day: Monday to Friday", CalendarViewMode::day, DateTime::local(2025, 5, 19), false, "Fr. 16.05.2025"},
        {"day: Tuesday to Wednesday", CalendarViewMode::day, DateTime::local(2025, 5, 20), true, "Mi. 21.05.2025"},
        {"week: plus 7 days", CalendarViewMode::week, DateTime::local(2025, 5, 15), true, "Do. 22.05.2025"},
        {"week: minus 7 days", CalendarViewMode::week, DateTime::local(2025, 5, 15), false, "Do. 08.05.2025"},
        {"nine weeks: plus 63 days", CalendarViewMode::weeks, DateTime::local(2025, 5, 15), true, "Do. 17.07.2025"},
        {"nine weeks: minus 63 days", CalendarViewMode::weeks, DateTime::local(2025, 5, 15), false, "Do. 13.03.2025"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ThreeTherapists world;
        auto viewModel = world.makeViewModel();
        viewModel->setCalendarViewMode(c.mode);
        viewModel->jumpToDate(c.from);
        c.forward ? viewModel->nextPage() : viewModel->previousPage();
        EXPECT_EQ(dayText(viewModel->state().selectedDate), QString::fromUtf8(c.want));
        EXPECT_EQ(viewModel->state().selectedDateInPicker, viewModel->state().selectedDate);
        // Both comparisons are strict, so the date has to lie inside the window and not on its
        // edge. Nine-week pages test this hardest, as they move the date by two months at once.
        const auto [windowStart, windowEnd] = world.appointments->calendarEventWindow();
        EXPECT_TRUE(windowStart.isBefore(viewModel->state().selectedDate) &&
                    windowEnd.isAfter(viewModel->state().selectedDate))
            << "the appointment window follows the date";
    }
}

// The clock stands at 15 May 2025 and the floor lies three months earlier, on 15 February. That is
// a Saturday, and the date stays there although weekends are hidden.
TEST(CalendarViewModelTz, ThePastFloorHoldsAndTellsOnce)
{
    ThreeTherapists world;
    auto viewModel = world.makeViewModel();
    viewModel->jumpToDate(DateTime::local(2025, 1, 15));
    EXPECT_EQ(dayText(viewModel->state().selectedDate), u"Sa. 15.02.2025"_s);
    // A second jump below the floor, made so that a repeated message would show up as a second
    // entry in the list.
    viewModel->jumpToDate(DateTime::local(2024, 12, 1));
    const std::vector<QString> once{u"info: Ältere Termine findest du beim Patienten im jeweiligen Rezept."_s};
    EXPECT_EQ(world.toasts->shown, once);
}

TEST(CalendarViewModelTz, WeekendsTodayAndSwipedPages)
{
    ThreeTherapists world;
    world.setOffice(true);
    auto viewModel = world.makeViewModel();
    viewModel->jumpToDate(DateTime::local(2025, 5, 17));
    EXPECT_EQ(dayText(viewModel->state().selectedDate), u"Sa. 17.05.2025"_s) << "weekends shown";
    // The view model already exists, so the new office row arrives through its stream. The
    // selected Saturday then moves forward to Monday, not back to Friday.
    world.setOffice(false);
    EXPECT_EQ(dayText(viewModel->state().selectedDate), u"Mo. 19.05.2025"_s) << "switched off on a Saturday";

    viewModel->jumpToDate(DateTime::local(2025, 5, 15));
    // The page reports its first day, Monday 26 May. The selected Thursday is carried over as an
    // offset of three days, giving 29 May.
    viewModel->onCalendarPageChanged(DateTime::local(2025, 5, 26));
    EXPECT_EQ(dayText(viewModel->state().selectedDate), u"Do. 29.05.2025"_s) << "a week page keeps the weekday";

    // The request changes the layout as well as the date: the calendar goes from week to day, and
    // the date takes the fake clock's time of day.
    world.calendar->calendarTodayRequest.setValue(1);
    EXPECT_EQ(viewModel->state().selectedViewMode, CalendarViewMode::day);
    EXPECT_EQ(dayAndTime(viewModel->state().selectedDate), u"15.05.2025 12:00"_s);

    // The office row shows weekends again, so only the user's own switch can make the next check
    // false.
    world.setOffice(true);
    viewModel->setWeekendFilterEnabled(false);
    EXPECT_FALSE(viewModel->showWeekends()) << "a main user's switch";
    EXPECT_EQ(world.run(world.preferences->getWeekendFilterEnabled()), std::optional<bool>(false));
}

TEST(CalendarViewModelTz, TherapistAccessShowsWeekendsOnlyWhenTheTherapistWorksThen)
{
    struct Case {
        const char* name;
        std::vector<int> weekdays;
        bool weekendAppointment;
        bool want;
    };
    // Weekdays count from Monday = 0, so 5 is Saturday, and 18 May 2025 is a Sunday. The office
    // shows weekends in each case, which leaves the therapist's hours and appointments to decide.
    const Case cases[] = {
        {"weekdays only", {0, 1, 2, 3, 4}, false, false},
        {"Saturday hours", {0, 5}, false, true},
        {"a Sunday appointment", {0}, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CalendarViewModelWorld world;
        const qint64 therapist = world.addTherapist("Anna", "08:00:00", "16:00:00", true, c.weekdays);
        if (c.weekendAppointment)
            world.addAppointment(world.addPatient(), therapist, DateTime::local(2025, 5, 18, 10));
        world.load();
        world.setOffice(true);
        world.useTherapistAccess(therapist);
        auto viewModel = world.makeViewModel();
        EXPECT_EQ(viewModel->showWeekends(), c.want);
    }
}

TEST(CalendarViewModelTz, HoursFollowWorkingTimesAndAppointmentsAndPresetsTheLength)
{
    {
        CalendarViewModelWorld world;
        const qint64 anna = world.addTherapist("Anna", "08:00:00", "17:30:00");
        world.load();
        world.setOffice();
        auto viewModel = world.makeViewModel();
        // Closing time is rounded up to a full hour, so 17:30 gives 18 and the last half hour
        // stays visible.
        EXPECT_EQ(std::pair(viewModel->state().openingHour, viewModel->state().closingHour), std::pair(8, 18));
        // From 18:30 for 45 minutes ends at 19:15, past the working hours, which rounds up to 20.
        // The row is seeded on the backend only, so load() has to mirror it before the jump.
        world.addAppointment(world.addPatient(), anna, DateTime::local(2025, 5, 16, 18, 30), 45);
        world.load();
        viewModel->jumpToDate(DateTime::local(2025, 5, 16));
        EXPECT_EQ(viewModel->state().closingHour, 20) << "an appointment until 19:15";
    }
    {
        CalendarViewModelWorld world;
        // Start and end are equal, so these hours span no time and must not shrink the grid. The
        // range stays at 7 to 18.
        world.addTherapist("Anna", "10:00:00", "10:00:00");
        world.load();
        world.setOffice();
        auto viewModel = world.makeViewModel();
        EXPECT_EQ(std::pair(viewModel->state().openingHour, viewModel->state().closingHour), std::pair(7, 18))
            << "an end not after the start keeps the range";
    }
    struct Preset {
        std::optional<const char*> preset;
        std::optional<qint64> slot;
        int wantSlot;
        int wantDuration;
    };
    // A missing slot length counts as 60 minutes. The fixed presets set the duration whatever the
    // slot is, whereas "treatment_based" and no preset end up at the slot length, 15 and 60 here.
    const Preset presets[] = {
        {"always_hour", 15, 15, 60},
        {"always_half_hour", 15, 15, 30},
        {"always_20_minutes", std::nullopt, 60, 20},
        {"treatment_based", 15, 15, 15},
        {std::nullopt, std::nullopt, 60, 60},
    };
    for (const Preset& p : presets) {
        SCOPED_TRACE(p.preset.value_or("none"));
        CalendarViewModelWorld world;
        auto viewModel = world.makeViewModel();
        // The office row arrives after the view model was made, so slot and duration must follow
        // the stream and not just the row present at the start.
        world.setOffice(false, p.slot, p.preset ? std::optional<QString>(QString::fromLatin1(*p.preset)) : std::nullopt);
        EXPECT_EQ(viewModel->state().slotLength, p.wantSlot);
        EXPECT_EQ(viewModel->state().appointmentDurationMinutes, p.wantDuration);
    }
}

// Events without an appointment never show.
TEST(CalendarViewModelTz, SearchFindsTransliteratedNamesOfTheSelectedTherapistsOnly)
{
    CalendarViewModelWorld world;
    const qint64 anna = world.addTherapist("Anna");
    const qint64 ben = world.addTherapist("Ben");
    const DateTime thursday = DateTime::local(2025, 5, 15, 9);
    world.addAppointment(world.addPatient("Mueller"), anna, thursday);
    world.addAppointment(world.addPatient("Schulz"), anna, thursday.add(std::chrono::hours(1)));
    // The same surname with a therapist who is deselected below: a search that ignored the
    // selection would find two appointments.
    world.addAppointment(world.addPatient("Mueller"), ben, thursday.add(std::chrono::hours(2)));
    world.load();
    world.setOffice();
    auto viewModel = world.makeViewModel();
    viewModel->removeFromFilter(viewModel->state().therapists[1]);
    // This event has a matching title and the same start but no payload. It would be a second hit
    // if titles alone were compared.
    world.calendar->mainEventStore.addAll({AppointmentEvent{.date = thursday,
                                                            .start = thursday,
                                                            .end = thursday.add(std::chrono::minutes(30)),
                                                            .title = u"Vera Mueller"_s}});
    viewModel->filter(u"Müller"_s);
    const auto shown = world.calendar->mainEventStore.eventsOnDay(thursday);
    // An assertion that ends the test here, because the next lines index the first entry and read
    // through its payload.
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown[0].payload->appointment.therapistId, anna);
    EXPECT_EQ(shown[0].title, u"Vera Mueller"_s);
}

TEST(CalendarViewModelTz, DisposingGivesTheWindowBackAndStopsListening)
{
    ThreeTherapists world;
    auto viewModel = world.makeViewModel();
    // The jump moves the appointment window towards July, so the check after dispose() can tell a
    // window given back from one that never moved.
    viewModel->jumpToDate(DateTime::local(2025, 7, 10));
    viewModel->dispose();
    EXPECT_EQ(dayText(world.appointments->calendarEventWindow().first), u"Di. 01.04.2025"_s) << "back around today";
    // The same kind of request switches to the day layout in a live view model. After dispose()
    // the layout has to stay at week.
    world.calendar->calendarTodayRequest.setValue(5);
    EXPECT_EQ(viewModel->state().selectedViewMode, CalendarViewMode::week) << "no longer listening";
}
