// The roster of a therapist: the view model against the embedded backend, the schedule page, the day
// dialog and the section of the therapist page.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCoreApplication>
#include <QDir>
#include <QListView>
#include <QTableView>

#include "app/ui/office/screens/therapists/shifts/shift_day_dialog.h"
#include "app/ui/shared/views/text/base_text.h"
#include "app/ui/office/screens/therapists/shifts/shift_schedule_screen.h"
#include "app/ui/office/screens/therapists/shifts/shift_schedule_view_model.h"
#include "app/ui/shared/views/buttons/buttons.h"
#include "app/ui/shared/views/buttons/kit_button.h"
#include "app/ui/shared/views/dialogs/dialogs.h"
#include "app/ui/shared/views/dialogs/show_dialog.h"
#include "app/ui/shared/views/fields/text_controller.h"
#include "app/ui/shared/views/fields/themed_date_picker.h"
#include "app/ui/shared/views/fields/themed_time_picker.h"
#include "platform/async/detach.h"
#include "platform/time/fake_scheduler.h"
#include "tests/app/therapists/therapist_detail_world.h"
#include "tests/app/therapists/plan_test_support.h"
#include "tests/app/views/kit_support.h"
#include "tests/support/ui_audit.h"

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using namespace therapist_test;
using lumrik::test::KitWindow;

namespace {

// Follows a therapist's roster from the plan in memory to the stored rows, and then through the
// page, the day dialog and the summary section. RosterFixture opens a view model on shifts that
// exist in memory alone; edits change its map from date to time ranges, and save sends the whole
// plan as one replacement. Tests read the rows back from the backend, so they see what was
// written, not what the view model believes. Clock and scheduler are fakes, so default dates and
// timed messages are under the test's control. The dialog and section tests need no backend.
TimeRange range(int startHour, int endHour)
{
    return TimeRange{TimeOfDay{startHour, 0}, TimeOfDay{endHour, 0}};
}

// One shift is one time range on one date, so a day with two ranges takes two calls. Callers pass
// midnight, the value under which the view model's map is looked up later.
TherapistShift shiftOn(DateTime day, int startHour, int endHour)
{
    TherapistShift shift;
    shift.date = day;
    shift.startTime = TimeOfDay{startHour, 0};
    shift.endTime = TimeOfDay{endHour, 0};
    return shift;
}

// The view models get pointers into this world, such as its clock. Declare the fixture before
// them, so that it is destroyed after them.
struct RosterFixture {
    TherapistDetailWorld world;
    qint64 therapistId = 0;

    // The therapist has to be added before load, since open reads it from the loaded data.
    RosterFixture() { therapistId = world.addTherapist("Anna"); world.load(); }

    // Puts the given shifts into a copy of the stored therapist and writes nothing. The backend's
    // table therefore stays empty until a save succeeds, and whatever storedShifts returns came
    // from that save.
    std::unique_ptr<ShiftScheduleViewModel> open(std::vector<TherapistShift> shifts = {})
    {
        TherapistWithDetails therapist = *world.stored(therapistId);
        therapist.shifts = std::move(shifts);
        // Copied so that the callback below holds the id itself and does not depend on the
        // fixture.
        const qint64 office = world.officeA;
        auto vm = std::make_unique<ShiftScheduleViewModel>(ShiftScheduleViewModel::Dependencies{
            .therapist = therapist,
            .officeId = [office] { return answerId(office); },
            .children = sync_test::unowned(world.children),
            .conflicts = world.conflictFlow(),
            .toasts = world.toasts,
            .clock = &world.now,
        });
        vm->setDialogParent(world.screen.get());
        return vm;
    }

    // Asks the backend directly, bypassing the view model and the loaded data.
    std::vector<Row> storedShifts()
    {
        return world.run(world.service.from(u"therapist_shifts"_s).select().eq(u"therapist_id"_s, therapistId).list());
    }
};

} // namespace

TEST(ShiftScheduleViewModel, FreeTextMovesAndSavesAsOneReplace)
{
    RosterFixture f;
    auto vm = f.open({shiftOn(DateTime::local(2025, 6, 16), 8, 12), shiftOn(DateTime::local(2025, 6, 17), 8, 12),
                      shiftOn(DateTime::local(2025, 6, 17), 13, 17), shiftOn(DateTime::local(2025, 6, 18), 9, 10)});
    // Four shift rows fall on three dates, because the two shifts of 17 June share one entry.
    ASSERT_EQ(vm->sortedDates().size(), 3);
    EXPECT_EQ(vm->state().shiftsPerDate.at(DateTime::local(2025, 6, 17)).size(), 2);
    // The day after the latest one in the plan, 18 June.
    EXPECT_EQ(vm->nextDefaultDate(), DateTime::local(2025, 6, 19));

    // The text names no year; the entry found below shows that it was taken as 2025. "frei" clears
    // the ranges but keeps the date.
    vm->applyFreeText(u"17.6. frei"_s);
    ASSERT_TRUE(vm->state().shiftsPerDate.contains(DateTime::local(2025, 6, 17)));
    EXPECT_TRUE(vm->state().shiftsPerDate.at(DateTime::local(2025, 6, 17)).isEmpty()) << "a free day stays as a row";
    vm->applyFreeText(u"kein Datum"_s);
    EXPECT_EQ(vm->sortedDates().size(), 3) << "unreadable text is ignored";

    // 16.6. moved to 18.6. replaces what 18.6. had.
    vm->upsertDay(DateTime::local(2025, 6, 18), {range(7, 9), range(10, 11)}, DateTime::local(2025, 6, 16));
    // The third argument of upsertDay is the day the entry was opened from. When it differs from
    // the target, the old entry has to go, or the shifts would stand on both days.
    EXPECT_FALSE(vm->state().shiftsPerDate.contains(DateTime::local(2025, 6, 16)));
    // The target's own 09:00 to 10:00 is gone: moving onto a day replaces its ranges and does not
    // merge them.
    EXPECT_EQ(vm->state().shiftsPerDate.at(DateTime::local(2025, 6, 18)), (QList<TimeRange>{range(7, 9), range(10, 11)}));

    EXPECT_TRUE(f.world.run(vm->save()));
    const std::vector<Row> rows = f.storedShifts();
    ASSERT_EQ(rows.size(), 2u) << "two shifts on one day are two rows; the free day writes none";
    for (const Row& row : rows)
        EXPECT_EQ(row["date"], "2025-06-18");
    // Compares the whole list, so a second message would fail the test too.
    EXPECT_EQ(f.world.shownToasts(), QStringList{u"info: Dienstplan aktualisiert."_s});

    // An emptied day is removed; an empty plan removes every row.
    vm->upsertDay(DateTime::local(2025, 6, 18), {});
    // The free day still counts as an entry and has to be deleted by itself. Saving a day without
    // ranges, as in the call before, removes it, unlike "frei" in the free text.
    vm->deleteDay(DateTime::local(2025, 6, 17));
    EXPECT_TRUE(vm->sortedDates().isEmpty());
    // Empties the log, so that the replacement looked for below can come only from the second save
    // and not from the first.
    f.world.controls.clearRequests();
    EXPECT_TRUE(f.world.run(vm->save()));
    EXPECT_TRUE(f.storedShifts().empty());
    bool replaced = false;
    // Shows that an empty plan is sent like any other. If save skipped it, the old rows would stay
    // stored.
    for (const LoggedRequest& request : f.world.controls.requests())
        replaced = replaced || request.target == u"replace_child_rows"_s;
    EXPECT_TRUE(replaced);
}

TEST(ShiftScheduleViewModel, FailuresAndAbortedConflictsWriteNothing)
{
    RosterFixture f;
    const qint64 patient = f.world.addPatient();
    // The appointment on 20 June lies outside the single day planned below, which is what makes
    // save ask about a conflict.
    f.world.addAppointment(patient, f.therapistId, DateTime::local(2025, 6, 20, 10));
    f.world.load();
    auto vm = f.open();
    vm->upsertDay(DateTime::local(2025, 6, 16), {range(8, 12)});
    // No answer was prepared for the question, which counts as dismissing it; save then gives up
    // before writing.
    EXPECT_FALSE(f.world.run(vm->save())) << "the conflict dialog was dismissed";
    EXPECT_TRUE(f.storedShifts().empty());
    ASSERT_EQ(f.world.conflictDialogs->shown.size(), 1);

    // With this answer the next save gets past the conflict and reaches the write, where the
    // failure is waiting.
    f.world.conflictDialogs->actions = {AppointmentConflictAction::ignore};
    // The filter limits the failure to the replacement call. Without it, an earlier request of the
    // save could use up the one failure.
    f.world.controls.failNext(1, BackendError(u"boom"_s), {.kind = RequestKind::DatabaseFunction, .target = u"replace_child_rows"_s});
    // Drops messages of the first attempt, so that the list below holds those of the failed write
    // alone.
    f.world.clearToasts();
    EXPECT_FALSE(f.world.run(vm->save()));
    EXPECT_EQ(f.world.shownToasts(), QStringList{u"error: Dienstplan konnte nicht aktualisiert werden."_s});
    // The failed replacement must leave no part of the plan behind.
    EXPECT_TRUE(f.storedShifts().empty());
}

TEST(ShiftScheduleViewModel, OnlyPastShiftsProposeTomorrow)
{
    RosterFixture f;
    // The day after the latest shift would be 2 May, already past on 15 May, so the day after
    // today is proposed instead.
    auto vm = f.open({shiftOn(DateTime::local(2025, 5, 1), 8, 12)});
    EXPECT_EQ(vm->nextDefaultDate(), DateTime::local(2025, 5, 16));
}

TEST(ShiftScheduleViewModelTz, TheNextDayIsTheNextCalendarDay)
{
    // The Sundays after these Saturdays end summer time in Europe (26 October) and in North
    // America (2 November), so one list covers time zones of both kinds.
    for (const DateTime& saturday : {DateTime::local(2025, 10, 25), DateTime::local(2025, 11, 1)}) {
        RosterFixture f;
        // Places today before both Saturdays. The proposal then follows from the shift and not
        // from the rule for past plans, which would give 21 October.
        f.world.now.setMicros(DateTime::local(2025, 10, 20, 12).microsecondsSinceEpoch());
        auto vm = f.open({shiftOn(saturday, 8, 12)});
        const DateTime next = vm->nextDefaultDate();
        EXPECT_EQ(next.toQDate(), saturday.toQDate().addDays(1)) << saturday.toString().toStdString();
        // The date alone would not reveal a result that is an hour off but still on the right day.
        EXPECT_EQ(next.hour(), 0);
    }
}

TEST(ShiftScheduleScreen, ShowsDaysAndClosesAfterSaving)
{
    RosterFixture f;
    f.world.screen->resize(1100, 900);
    // The screen shares ownership of the view model, so the unique pointer is released into a
    // shared one.
    auto vm = std::shared_ptr<ShiftScheduleViewModel>(f.open({shiftOn(DateTime::local(2025, 6, 16), 8, 12)}).release());
    KitWindow page(1100, 900);
    // Screen and test share one fake scheduler and clock, so the dialog's timed message can be
    // made to expire without waiting.
    auto* screen = page.add(new ShiftScheduleScreen(vm, {.scheduler = &f.world.scheduler, .clock = &f.world.now}));
    int closed = 0;
    screen->setClose([&closed] { ++closed; });
    page.show();
    EXPECT_EQ(screen->model()->rowCount(), 1);
    EXPECT_EQ(screen->model()->dayAt(0)->title, u"Montag, 16.06.2025"_s);
    EXPECT_EQ(screen->model()->dayAt(0)->ranges, QStringList{u"08:00 - 12:00"_s});

    // A new entry: "Schicht erstellen" adds 08:00–18:00, a second press only shows the overlap.
    detach(screen->openDayDialog());
    KitWindow::settle();
    // The hosts are listed with the topmost last.
    const QList<DialogHost*> hosts = DialogHost::openHosts(&page.window);
    ASSERT_FALSE(hosts.isEmpty());
    auto* dialog = hosts.last()->card()->findChild<ShiftDayDialog*>();
    ASSERT_NE(dialog, nullptr);
    // The dialog starts on the day after the one planned day, as nextDefaultDate proposes.
    EXPECT_EQ(dialog->date(), DateTime::local(2025, 6, 17));
    // Days already in the plan are offered as sources to copy from, each with its number of
    // shifts.
    EXPECT_EQ(dialog->copyChoices(), QStringList{u"16.06.2025  (1 Schicht/en)"_s});
    dialog->addButton()->button()->click();
    // The entry fields still hold 08:00 to 18:00 after the first press, so the second one offers
    // the same range again and is refused.
    dialog->addButton()->button()->click();
    EXPECT_EQ(dialog->ranges(), (QList<TimeRange>{range(8, 18)}));
    EXPECT_NE(dialog->overlapMessage(), nullptr);
    KitWindow::settle();
    // Taken while the overlap message is up, so that the audit covers the dialog with it.
    EXPECT_TRUE(lumrik::test::saveAudited(page.window.grab().toImage(), &page.window, plan_test::picturePath(u"shift_day_dialog.png"_s)));
    // Moves the fake time forward; the settling after it lets the dialog take the message away.
    f.world.scheduler.advance(2s);
    KitWindow::settle();
    EXPECT_EQ(dialog->overlapMessage(), nullptr) << "gone after two seconds";
    for (QAbstractButton* button : hosts.last()->card()->findChildren<QAbstractButton*>()) {
        if (button->text() == u"Speichern"_s) {
            button->click();
            // Leaves the loop straight after the click: saving closes the dialog, and the other
            // buttons in the list may go with it.
            break;
        }
    }
    KitWindow::settle();
    // The dialog hands its day to the plan on the page. The rows are written by the screen's save
    // below.
    EXPECT_EQ(screen->model()->rowCount(), 2);
    EXPECT_TRUE(lumrik::test::saveAudited(page.window.grab().toImage(), &page.window, plan_test::picturePath(u"shift_schedule.png"_s)));

    f.world.run(screen->save());
    KitWindow::settle();
    // A successful save closes the page, and does so once.
    EXPECT_EQ(closed, 1);
    EXPECT_EQ(f.storedShifts().size(), 2u);
}

TEST(ShiftDayDialog, AddsCopiesAndKeepsTheDateWithinLimits)
{
    FakeClock clock(DateTime::local(2025, 5, 15, 12).microsecondsSinceEpoch());
    FakeScheduler scheduler(clock);
    QWidget window;
    window.resize(800, 600);
    // The initial date carries a time of 14:00, which the dialog drops: its date is midnight of
    // that day.
    ShiftDayDialog alone({.initialDate = DateTime::local(2025, 6, 16, 14), .clock = &clock, .scheduler = &scheduler}, {}, &window);
    window.show();
    EXPECT_EQ(alone.date(), DateTime::local(2025, 6, 16));
    EXPECT_EQ(alone.copySection(), nullptr) << "no other days, no copying";
    alone.setStart(TimeOfDay{12, 0});
    alone.setEnd(TimeOfDay{14, 0});
    // This day was not handed in as one to copy from, so it contributes nothing; the list compared
    // below holds just the two added shifts.
    alone.copyFromDay(DateTime::local(2025, 1, 1));
    alone.setStart(TimeOfDay{8, 0});
    alone.setEnd(TimeOfDay{12, 0});
    alone.addRange();
    alone.setEnd(TimeOfDay{14, 0});
    alone.setStart(TimeOfDay{12, 0});
    alone.addRange();
    // The end does not belong to a shift, so 12:00 may close one and open the next.
    EXPECT_EQ(alone.ranges(), (QList<TimeRange>{range(8, 12), range(12, 14)})) << "touching shifts are fine";
    const ShiftRangesModel* model = alone.rangesModel();
    // Reads what the table displays, not the stored times, because the point is the format.
    QStringList shown;
    for (int row = 0; row < model->rowCount(); ++row) {
        shown << model->index(row, ShiftRangesModel::from).data().toString()
              << model->index(row, ShiftRangesModel::to).data().toString();
    }
    EXPECT_EQ(shown, (QStringList{u"08:00"_s, u"12:00"_s, u"12:00"_s, u"14:00"_s}))
        << "hours and minutes, whatever the locale";
    // The end is still 14:00 from the last entry. Starting at 11:00, the range cuts into both
    // shifts.
    alone.setStart(TimeOfDay{11, 0});
    alone.addRange();
    EXPECT_EQ(alone.ranges().size(), 2) << "11:00–14:00 overlaps";
    // 19:00 lies after the current end of 14:00. The end is pulled along so that it does not come
    // before the start, which leaves a range of no length.
    alone.setStart(TimeOfDay{19, 0});
    EXPECT_EQ(alone.nextEnd(), (TimeOfDay{19, 0}));
    alone.addRange();
    EXPECT_EQ(alone.ranges().size(), 2) << "an empty shift is not added";

    // Starts with a shift of its own, 07:00 to 08:00, to show that copying overwrites the list and
    // does not append to it.
    ShiftDayDialog copying({.initialDate = DateTime::local(2025, 6, 16),
                            .initialRanges = {range(7, 8)},
                            .otherDays = {{DateTime::local(2025, 6, 20), {range(8, 12), range(13, 17)}}},
                            .clock = &clock,
                            .scheduler = &scheduler},
                           {}, &window);
    ASSERT_NE(copying.copySection(), nullptr);
    copying.copyFromDay(DateTime::local(2025, 6, 20));
    EXPECT_EQ(copying.ranges(), (QList<TimeRange>{range(8, 12), range(13, 17)})) << "what was entered is replaced";

    // The limits follow the clock's year: from 1 January of the year before to 1 January two years
    // ahead, here 2024 and 2027.
    const ThemedDatePickerOptions limits = ShiftDayDialog::datePickerOptions(clock);
    EXPECT_EQ(limits.firstDate, QDate(2024, 1, 1));
    EXPECT_EQ(limits.lastDate, QDate(2027, 1, 1));
    EXPECT_LT(QDate(2023, 12, 31), limits.firstDate) << "31 December of the year before last is refused";
}

TEST(ShiftDayDialog, ShiftsAreTableRowsAndThePickersOpenAsTheDialogWants)
{
    FakeClock clock(DateTime::local(2025, 5, 15, 12).microsecondsSinceEpoch());
    FakeScheduler scheduler(clock);
    KitWindow window(900, 800);
    auto* dialog = window.add(new ShiftDayDialog({.initialDate = DateTime::local(2025, 6, 16),
                                                  .initialRanges = {range(8, 12), range(13, 17)},
                                                  .clock = &clock,
                                                  .scheduler = &scheduler},
                                                 {}));
    window.show();
    QTableView* table = dialog->rangesTable();
    ASSERT_EQ(table->model(), dialog->rangesModel());
    // Start, end and a column for deleting, which has no header text.
    EXPECT_EQ(table->model()->columnCount(), 3);
    const QStringList headers{table->model()->headerData(0, Qt::Horizontal).toString(),
                              table->model()->headerData(1, Qt::Horizontal).toString(),
                              table->model()->headerData(2, Qt::Horizontal).toString()};
    EXPECT_EQ(headers, (QStringList{u"Von"_s, u"Bis"_s, QString()}));
    // Table and hint take turns: one of them shows, depending on whether the day has shifts.
    EXPECT_TRUE(table->isVisibleTo(dialog));
    EXPECT_FALSE(dialog->emptyText()->isVisibleTo(dialog));

    // A click on a time does nothing; one on the row's delete column removes that shift.
    const auto clickCell = [table](int row, int column) {
        // The cell's rectangle is given in coordinates of the viewport, so the click has to go
        // there and not to the table itself.
        lumrik::test::clickAt(table->viewport(), table->visualRect(table->model()->index(row, column)).center());
    };
    clickCell(0, ShiftRangesModel::from);
    EXPECT_EQ(dialog->ranges().size(), 2);
    clickCell(0, ShiftRangesModel::remove);
    EXPECT_EQ(dialog->ranges(), QList<TimeRange>{range(13, 17)});
    // Row 0 again: once the first shift is gone, the second has moved up.
    clickCell(0, ShiftRangesModel::remove);
    EXPECT_TRUE(dialog->ranges().isEmpty());
    EXPECT_FALSE(table->isVisibleTo(dialog));
    EXPECT_TRUE(dialog->emptyText()->isVisibleTo(dialog)) << "Keine Schicht an diesem Tag";

    // The day: typed in first, between the clock's limits.
    dialog->dateButton()->button()->click();
    // The picker is itself the card of the topmost dialog, so the cast also checks which kind of
    // picker opened.
    auto* datePicker = qobject_cast<ThemedDatePicker*>(plan_test::topCard(&window.window));
    ASSERT_NE(datePicker, nullptr);
    EXPECT_EQ(datePicker->mode(), ThemedDatePicker::Mode::input);
    EXPECT_EQ(datePicker->selectedDate(), QDate(2025, 6, 16));
    EXPECT_EQ(datePicker->options().firstDate, QDate(2024, 1, 1));
    // Closes the picker without a choice, so that the next card found on top is the time picker.
    datePicker->cancelButton()->click();
    KitWindow::settle();

    // A shift's start: the kit's picker on its dial; 19:00 moves the end along.
    dialog->startTimeButton()->button()->click();
    auto* timePicker = qobject_cast<ThemedTimePicker*>(plan_test::topCard(&window.window));
    ASSERT_NE(timePicker, nullptr);
    EXPECT_EQ(timePicker->mode(), ThemedTimePicker::Mode::dial);
    EXPECT_EQ(timePicker->selectedTime(), (TimeOfDay{8, 0}));
    // The dial is set in two steps, hour and then minute, and reaches the dialog on confirming.
    timePicker->pickHour(19);
    timePicker->pickMinute(0);
    timePicker->confirmButton()->click();
    KitWindow::settle();
    EXPECT_EQ(dialog->nextStart(), (TimeOfDay{19, 0}));
    // Starting after the current end moves the end here too, just as setStart does when called
    // directly.
    EXPECT_EQ(dialog->nextEnd(), (TimeOfDay{19, 0}));
}

TEST(ShiftScheduleSection, CountsComingShiftRows)
{
    FakeClock clock(DateTime::local(2025, 5, 15, 12).microsecondsSinceEpoch());
    KitWindow page(600, 300);
    int opened = 0;
    auto* section = page.add(new ShiftScheduleSection([&opened] { ++opened; }, clock));
    page.show();
    TherapistWithDetails therapist;
    // A shift on 1 May is past on 15 May, so the section reads as if there were no roster at all.
    therapist.shifts = {shiftOn(DateTime::local(2025, 5, 1), 8, 12)};
    section->setTherapist(therapist);
    EXPECT_EQ(section->text(), u"Kein Dienstplan hinterlegt"_s);
    EXPECT_EQ(section->buttonLabel(), u"Dienstplan erstellen"_s);
    // The clock stands at 12:00, when this shift ends, yet it counts: today's shifts are included
    // by date, whatever the hour.
    therapist.shifts.push_back(shiftOn(DateTime::local(2025, 5, 15), 8, 12));
    section->setTherapist(therapist);
    EXPECT_EQ(section->text(), u"1 kommende Schicht"_s);
    therapist.shifts.push_back(shiftOn(DateTime::local(2025, 5, 20), 8, 12));
    therapist.shifts.push_back(shiftOn(DateTime::local(2025, 5, 20), 13, 17));
    section->setTherapist(therapist);
    // Counts shifts, not days: one on 15 May and two on 20 May make three, and the one on 1 May
    // stays out.
    EXPECT_EQ(section->text(), u"3 kommende Schichten"_s);
    EXPECT_EQ(section->buttonLabel(), u"Dienstplan öffnen"_s);
    section->openButton()->button()->click();
    EXPECT_EQ(opened, 1);
}
