// The weekly working-hours plan without a window, the editable day card and the add-time dialog.
#include <deque>

#include <gtest/gtest.h>

#include <QTest>

#include "app/ui/office/screens/shared/workinghours/add_time_range_dialog.h"
#include "app/ui/office/screens/shared/workinghours/working_hours_day_card.h"
#include "app/ui/office/screens/shared/workinghours/working_hours_plan.h"
#include "app/ui/shared/views/buttons/buttons.h"
#include "app/ui/shared/views/buttons/kit_button.h"
#include "app/ui/shared/views/dialogs/dialogs.h"
#include "platform/async/detach.h"
#include "tests/app/therapists/plan_test_support.h"
#include "tests/app/views/kit_support.h"

using namespace Qt::StringLiterals;
using namespace therapist_detail;
using lumrik::test::KitWindow;

namespace {

// A plan of `minutes` in one range on Monday of each listed week.
WorkingHoursPlan planOfMinutes(int rotation, QList<int> minutesPerWeek)
{
    // Weeks not listed in minutesPerWeek get no entry at all, so the rotation and the number of
    // filled weeks can differ.
    WeeklyPlan input;
    // Each range starts at midnight, so its end is also its length: 2000 minutes end at 33:20 and
    // 1001 at 16:41. The hour may pass 23, and the sums come out right only because TimeOfDay
    // keeps it as given.
    for (int w = 0; w < minutesPerWeek.size(); ++w)
        input[w][0] = {TimeRange{TimeOfDay{0, 0}, TimeOfDay{minutesPerWeek[w] / 60, minutesPerWeek[w] % 60}}};
    return WorkingHoursPlan(rotation, input);
}

} // namespace

// The labels use a decimal comma and at most one decimal, and a day without ranges reads as free
// instead of as zero hours.
TEST(WorkingHoursPlan, HoursTexts)
{
    struct Case { const char* name; QList<TimeRange> ranges; QString want; };
    // The totals are minutes divided by 60: 240 + 270 = 510 gives 8,5, and 445 gives 7.416…, shown
    // as 7,4. A whole number drops the decimal, so 480 is 8 and not 8,0.
    const Case cases[] = {
        {"no ranges", {}, u"frei"_s},
        // 4 h and 4.5 h: the total of both ranges (a quoted "7,5 Std" for this pair does not add up).
        {"two ranges with a half hour", {plan_test::range(8, 0, 12, 0), plan_test::range(13, 0, 17, 30)}, u"8,5 Std"_s},
        {"450 minutes", {plan_test::range(8, 0, 15, 30)}, u"7,5 Std"_s},
        {"445 minutes round to one decimal", {plan_test::range(0, 0, 7, 25)}, u"7,4 Std"_s},
        {"whole hours without a decimal", {plan_test::range(8, 0, 16, 0)}, u"8 Std"_s},
    };
    for (const Case& c : cases) {
        // Puts the row's name into a failure message, as the expectation below is the same line
        // for all rows.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(WorkingHoursDayCard::hoursLabel(c.ranges), c.want);
    }
    // One week is no rotation, so the label has no suffix.
    EXPECT_EQ(WorkingHoursPlan::rotationLabel(1), u"Wochenplan"_s);
    EXPECT_EQ(WorkingHoursPlan::rotationLabel(3), u"Wochenplan · 3-Wochen-Rotation"_s);
}

// Lowering the rotation hides weeks without deleting them. What is saved covers the rotation
// alone, while the plan in memory can still bring the hidden week back.
TEST(WorkingHoursPlan, KeepsDroppedWeeksUntilSavedAndHandsOverOnlyTheRotation)
{
    // The outer key is the week and the inner key the day, both counted from 0 with Monday as day
    // 0. This is Monday of week 1 and Saturday of week 3, with week 2 empty.
    WorkingHoursPlan plan(3, {{0, {{0, {plan_test::range(8, 0, 12, 0)}}}}, {2, {{5, {plan_test::range(9, 0, 13, 0)}}}}});
    const QString original = plan.encode();
    // Set while three weeks are still allowed, so that the next call has a target week to pull
    // back, from index 2 to 1.
    plan.setTargetWeek(2);
    plan.setRotationWeeks(2);
    EXPECT_EQ(plan.targetWeek(), 1) << "the free-text week follows into the shorter rotation";
    EXPECT_TRUE(plan.hasRangesBeyondRotation());
    // The encoded text follows the visible rotation, so a lowered rotation counts as a change even
    // though no range was edited.
    EXPECT_NE(plan.encode(), original);
    const WeeklyPlan saved = plan.planToSave();
    // The at() calls below need both weeks to be present, so a wrong count has to end the test
    // here.
    ASSERT_EQ(saved.size(), 2u);
    // The saved week lists all seven days, including those the plan had no entry for. That is why
    // day 5 of week 2 can be read below as an empty list.
    EXPECT_EQ(saved.at(0).size(), 7u);
    EXPECT_EQ(saved.at(0).at(0), (QList<TimeRange>{plan_test::range(8, 0, 12, 0)}));
    EXPECT_TRUE(saved.at(1).at(5).isEmpty());

    // Week 3 still has its Saturday range, so it is not treated as an empty gained week and gets
    // no copy of week 1.
    plan.setRotationWeeks(3);
    EXPECT_EQ(plan.encode(), original) << "raising the rotation again shows week 3 as it was";
    EXPECT_EQ(plan.ranges(2, 5), (QList<TimeRange>{plan_test::range(9, 0, 13, 0)}));
    EXPECT_FALSE(plan.hasRangesBeyondRotation());
}

// Switching a one-week plan to two weeks must not leave week 2 empty: saved as it is, every other week
// would be free.
TEST(WorkingHoursPlan, AGainedEmptyWeekStartsAsACopyOfWeekOne)
{
    const QList<TimeRange> morning{plan_test::range(8, 0, 12, 0)};
    const QList<TimeRange> afternoon{plan_test::range(13, 0, 17, 0)};
    // Monday and Thursday are filled, so removing Monday later still leaves week 2 with a range
    // and it does not count as empty.
    WorkingHoursPlan plan(1, {{0, {{0, morning}, {3, afternoon}}}});
    plan.setRotationWeeks(2);
    EXPECT_EQ(plan.ranges(1, 0), morning);
    EXPECT_EQ(plan.ranges(1, 3), afternoon);
    // Both weeks come to 240 + 240 = 480 minutes, so no day beyond the two checked above adds
    // time.
    EXPECT_EQ(plan.weekMinutes(1), plan.weekMinutes(0));
    EXPECT_EQ(plan.planToSave().at(1).at(0), morning);

    // Week 2 changed by the user, dropped and gained again: the user's week comes back, not a copy.
    plan.removeRange(1, 0, 0);
    // Dropping to one week hides the edited week 2. Going straight to three then gains two weeks
    // at once, and each is decided by itself: week 2 has a range left and is kept, week 3 has none
    // and is filled.
    plan.setRotationWeeks(1);
    plan.setRotationWeeks(3);
    EXPECT_TRUE(plan.ranges(1, 0).isEmpty());
    EXPECT_EQ(plan.ranges(1, 3), afternoon);
    EXPECT_EQ(plan.ranges(2, 0), morning) << "week 3 was empty: a copy of week 1";
}

// Ranges count as half open: an end equal to the next start is no overlap. The return value tells
// whether the range was taken.
TEST(WorkingHoursPlan, AddsTouchingRangesAndRefusesOverlaps)
{
    WorkingHoursPlan plan(1, {{0, {{2, {plan_test::range(8, 0, 12, 0)}}}}});
    EXPECT_TRUE(plan.addRange(0, 2, plan_test::range(12, 0, 13, 0)));
    // 11:30 to 13:00 cuts into 08:00 to 12:00 and also covers the range just added. A refusal must
    // leave the day as it was, which the full list below confirms.
    EXPECT_FALSE(plan.addRange(0, 2, plan_test::range(11, 30, 13, 0)));
    EXPECT_TRUE(plan.addRange(0, 2, plan_test::range(6, 0, 7, 0)));
    EXPECT_EQ(plan.ranges(0, 2), (QList<TimeRange>{plan_test::range(6, 0, 7, 0), plan_test::range(8, 0, 12, 0), plan_test::range(12, 0, 13, 0)}))
        << "sorted by start";
    // The index refers to the sorted list, so 0 is the range from 06:00, although it was added
    // last.
    plan.removeRange(0, 2, 0);
    EXPECT_EQ(plan.ranges(0, 2).size(), 2);
}

// Saturday and Sunday get cards once one of them has times, or when the flag asks for them.
TEST(WorkingHoursPlan, WeekendDaysOfAnyWeekShowSevenCards)
{
    const WorkingHoursPlan weekdaysOnly(1, {{0, {{4, {plan_test::range(8, 0, 12, 0)}}}}});
    EXPECT_EQ(weekdaysOnly.visibleDayCount(false), 5);
    EXPECT_EQ(weekdaysOnly.visibleDayCount(true), 7);
    // The rotation is one week but the range lies in week index 2. The count without a week looks
    // at all stored weeks, the overload with a week at that one alone.
    const WorkingHoursPlan saturdayInWeekThree(1, {{2, {{5, {plan_test::range(8, 0, 12, 0)}}}}});
    EXPECT_EQ(saturdayInWeekThree.visibleDayCount(false), 7) << "even while the rotation hides week 3";
    EXPECT_EQ(saturdayInWeekThree.visibleDayCount(0, false), 5) << "a single week block counts its own days";
    EXPECT_EQ(saturdayInWeekThree.visibleDayCount(2, false), 7);
}

TEST(WorkingHoursPlan, SummaryAndIntegerAverage)
{
    // The sum is 3001 minutes, and 3001 / 2 is 1500 in integer division, exactly 25 hours. The
    // weeks alone are 33.33 and 16.68 hours, shown as 33,3 and 16,7.
    const WorkingHoursPlan two = planOfMinutes(2, {2000, 1001});
    EXPECT_EQ(two.average(), u"Ø 25 Std / Woche · 2-Wochen-Rotation"_s);
    EXPECT_EQ(two.summary(), u"Woche 1 33,3 Std · Woche 2 16,7 Std"_s);
    const WorkingHoursPlan one = planOfMinutes(1, {480});
    // With a single week the average would repeat the summary, so there is no text instead of an
    // empty one.
    EXPECT_EQ(one.average(), std::nullopt);
    EXPECT_EQ(one.summary(), u"Woche 1 8 Std"_s);
    EXPECT_EQ(WorkingHoursPlan::dayCount(1), u"1 Tag"_s);
    // Zero takes the plural; the singular is for exactly one day.
    EXPECT_EQ(WorkingHoursPlan::dayCount(0), u"0 Tage"_s);
}

TEST(WorkingHoursPlan, FreeTextReplacesTheTargetWeekAndNamesLostDays)
{
    // No target week is set, so the text goes to week 1. Wednesday of week 2 is there to show that
    // other weeks are neither compared nor overwritten.
    WorkingHoursPlan plan(2, {{0, {{0, {plan_test::range(8, 0, 12, 0)}}, {4, {plan_test::range(8, 0, 12, 0)}}}},
                              {1, {{2, {plan_test::range(9, 0, 10, 0)}}}}});
    std::map<int, QList<TimeRange>> parsed;
    // All seven days get a key, so a day the text does not mention is an empty list and clears
    // that day when applied.
    for (int d = 0; d < 7; ++d)
        parsed[d] = {};
    parsed[0] = {plan_test::range(8, 0, 12, 0)};
    parsed[1] = {plan_test::range(8, 0, 12, 0)};
    // Monday has times on both sides and Tuesday only in the text, so neither is lost. Friday is
    // the one day going from times to none.
    EXPECT_EQ(plan.lostDays(parsed), (QList<int>{4})) << "Friday had times and the text leaves it empty";
    // Other times on the same day are a replacement, not a loss, even though 08:00 to 12:00
    // disappears.
    parsed[4] = {plan_test::range(13, 0, 17, 0)};
    EXPECT_TRUE(plan.lostDays(parsed).isEmpty()) << "a text that only adds days loses none";
    plan.applyToTargetWeek(parsed);
    EXPECT_EQ(plan.ranges(0, 1), (QList<TimeRange>{plan_test::range(8, 0, 12, 0)}));
    EXPECT_EQ(plan.ranges(0, 4), (QList<TimeRange>{plan_test::range(13, 0, 17, 0)}));
    EXPECT_EQ(plan.ranges(1, 2), (QList<TimeRange>{plan_test::range(9, 0, 10, 0)})) << "other weeks stay";
}

TEST(WorkingHoursPlan, FindsRangesAcrossMidnightInTheText)
{
    // 22 to 2 ends before it starts, which within one day can only mean the next morning.
    EXPECT_TRUE(WorkingHoursPlan::hasClampedNightRange(u"Mo 22-2 Uhr"_s));
    EXPECT_FALSE(WorkingHoursPlan::hasClampedNightRange(u"Mo-Do 8-12 Uhr"_s));
}

TEST(WorkingHoursPlan, ReadsStoredRowsOfTheFirstThreeWeeksSorted)
{
    // The rows are week, day and range, given out of order on purpose. Week 3 and day 7 each lie
    // one past the last valid index, while day 6, Sunday, is the last valid one.
    const WorkingHoursPlan plan = WorkingHoursPlan::fromRows(
        2, {plan_test::workingHourRow(0, 0, plan_test::range(13, 0, 17, 0)), plan_test::workingHourRow(0, 0, plan_test::range(8, 0, 12, 0)), plan_test::workingHourRow(3, 1, plan_test::range(8, 0, 9, 0)),
            plan_test::workingHourRow(1, 7, plan_test::range(8, 0, 9, 0)), plan_test::workingHourRow(1, 6, plan_test::range(10, 0, 11, 0))});
    EXPECT_EQ(plan.ranges(0, 0), (QList<TimeRange>{plan_test::range(8, 0, 12, 0), plan_test::range(13, 0, 17, 0)}));
    EXPECT_EQ(plan.planToSave().size(), 2u) << "a row of week index 3 is neither shown nor handed on";
    // Looks through all weeks for the Tuesday of the dropped row, so that it cannot have been
    // moved into a valid week instead.
    for (int w = 0; w < WorkingHoursPlan::kWeeks; ++w)
        EXPECT_TRUE(plan.ranges(w, 1).isEmpty());
    EXPECT_EQ(plan.ranges(1, 6), (QList<TimeRange>{plan_test::range(10, 0, 11, 0)}));
}

TEST(WorkingHoursDayCard, ShowsChipsAndReportsAddAndDelete)
{
    KitWindow page(300, 400);
    int added = 0;
    std::vector<int> deleted;
    // The card changes no ranges itself. It reports through the two callbacks, and the delete
    // callback gets the position of the chip.
    auto* card = page.add(new WorkingHoursDayCard(u"MO."_s, {plan_test::range(8, 0, 12, 0), plan_test::range(13, 0, 17, 30)},
                                                  [&added] { ++added; }, [&deleted](int i) { deleted.push_back(i); }));
    page.show();
    EXPECT_EQ(card->chipTexts(), (QStringList{u"08:00–12:00"_s, u"13:00–17:30"_s}));
    // Ends the test before the second button is read from a list that may be shorter.
    ASSERT_EQ(card->deleteButtons().size(), 2);
    EXPECT_EQ(card->deleteButtons()[1]->toolTip(), u"Zeit löschen"_s);
    card->deleteButtons()[1]->click();
    card->addButton()->button()->click();
    // The second chip has index 1, and the click on the add button must not add a further entry
    // here.
    EXPECT_EQ(deleted, std::vector<int>{1});
    EXPECT_EQ(added, 1);
}

namespace {

// A time picker answering from a queue (an empty queue cancels) and recording what it was opened with.
struct QueuedPicker {
    std::deque<std::optional<TimeOfDay>> answers;
    std::vector<TimeOfDay> openedWith;

    TimePicker picker()
    {
        // The lambda only forwards to a member coroutine. The coroutine then holds the picker's
        // address and its own copy of the time, and does not depend on the lambda staying alive;
        // the QueuedPicker itself must outlive the dialog.
        return [this](QWidget*, TimeOfDay initial) { return answer(initial); };
    }
    QCoro::Task<std::optional<TimeOfDay>> answer(TimeOfDay initial)
    {
        // Recorded before the answer is looked up, so a cancelled picker counts as opened too.
        openedWith.push_back(initial);
        std::optional<TimeOfDay> next;
        if (!answers.empty()) {
            next = answers.front();
            answers.pop_front();
        }
        co_return next;
    }
};

struct AddTimeFixture {
    KitWindow page{600, 400};
    QueuedPicker picker;
    // The outer optional is empty while the dialog is open. The inner one is what the dialog
    // returned, where no value stands for a cancel.
    std::optional<std::optional<TimeRange>> result;

    AddTimeFixture() { page.show(); }

    QCoro::Task<void> run()
    {
        QCoro::Task<std::optional<TimeRange>> shown = AddTimeRangeDialog::show(&page.window, u"Montag"_s, picker.picker());
        // Reached once the dialog closes, so a test can tell from result whether it is still open.
        result = co_await shown;
    }
    DialogAlertContent* card()
    {
        // Lets pending events run first, so a dialog just opened or closed is reflected in the
        // list of hosts.
        KitWindow::settle();
        const QList<DialogHost*> hosts = DialogHost::openHosts(&page.window);
        return hosts.isEmpty() ? nullptr : qobject_cast<DialogAlertContent*>(hosts.last()->card());
    }
    AddTimeRangeDialog* dialog() { return card() ? card()->findChild<AddTimeRangeDialog*>() : nullptr; }
};

} // namespace

TEST(AddTimeRangeDialog, CreatesAtOnceWithTheDefaultRange)
{
    AddTimeFixture f;
    // The dialog runs on without being awaited, as the test itself has to press its buttons.
    detach(f.run());
    ASSERT_NE(f.card(), nullptr);
    EXPECT_EQ(f.card()->title(), u"Zeit erstellen · Montag"_s);
    f.card()->primaryButton()->button()->click();
    // The waiting coroutine resumes through the event loop, so result is read only after it has
    // run.
    KitWindow::settle();
    ASSERT_TRUE(f.result.has_value());
    // No picker was opened, so this is the range the dialog starts with.
    EXPECT_EQ(*f.result, plan_test::range(8, 0, 18, 0));
}

TEST(AddTimeRangeDialog, CorrectsTheOtherEndAndIgnoresEmptyRanges)
{
    AddTimeFixture f;
    detach(f.run());
    AddTimeRangeDialog* dialog = f.dialog();
    ASSERT_NE(dialog, nullptr);

    // Start 19:00, then the end picker is cancelled: the end follows the start.
    f.picker.answers = {TimeOfDay{19, 0}};
    // The queue has one answer, so the start picker takes 19:00 and the end picker that follows
    // finds it empty and cancels.
    dialog->startButton()->button()->click();
    KitWindow::settle();
    EXPECT_EQ(dialog->start(), (TimeOfDay{19, 0}));
    EXPECT_EQ(dialog->end(), (TimeOfDay{19, 0}));
    ASSERT_EQ(f.picker.openedWith.size(), 2u) << "the start button asks for the end next";
    // The end had already moved from 18:00 to 19:00 when its picker opened, so the correction does
    // not wait for the second answer.
    EXPECT_EQ(f.picker.openedWith[1], (TimeOfDay{19, 0}));
    f.card()->primaryButton()->button()->click();
    KitWindow::settle();
    // Start and end are both 19:00. The dialog stays open, which lets the steps below go on with
    // the same pointer.
    EXPECT_FALSE(f.result.has_value()) << "an empty range is not created";

    // End 07:00 before the start: the start follows the end.
    f.picker.answers = {TimeOfDay{7, 0}};
    dialog->endButton()->button()->click();
    KitWindow::settle();
    EXPECT_EQ(dialog->start(), (TimeOfDay{7, 0}));
    EXPECT_EQ(dialog->end(), (TimeOfDay{7, 0}));

    // A cancelled start picker changes nothing and opens no second one.
    f.picker.openedWith.clear();
    // The queue is empty again, so this is the cancel; the cleared list makes the count below
    // belong to this click alone.
    dialog->startButton()->button()->click();
    KitWindow::settle();
    EXPECT_EQ(f.picker.openedWith.size(), 1u);
    EXPECT_EQ(dialog->start(), (TimeOfDay{7, 0}));

    // 09:30 lies after the start of 07:00, so no end is corrected and the range can be created.
    f.picker.answers = {TimeOfDay{9, 30}};
    dialog->endButton()->button()->click();
    KitWindow::settle();
    f.card()->primaryButton()->button()->click();
    KitWindow::settle();
    ASSERT_TRUE(f.result.has_value());
    EXPECT_EQ(*f.result, plan_test::range(7, 0, 9, 30));
}
