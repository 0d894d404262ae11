// A therapist's working time in the running program with the demo practice: the weekly plan edited from
// the "Arbeitszeiten" tab (free text, two-week rhythm, conflicting appointments kept), an absence created on
// the "Abwesenheiten" tab, and, with the practice planning by roster, a shift entered in the duty roster.
// Pictured in tests/screenshots/ of the build.

#include <QApplication>
#include <QLineEdit>
#include <QTabBar>
#include <QTest>
#include <gtest/gtest.h>

#include "app/ui/office/screens/shared/add_or_update_absence.h"
#include "app/ui/office/screens/therapists/detail/absence_section.h"
#include "app/ui/office/screens/therapists/detail/therapist_detail_screen.h"
#include "app/ui/office/screens/therapists/detail/working_hours_editor_screen.h"
#include "app/ui/office/screens/therapists/detail/working_hours_section.h"
#include "app/ui/office/screens/therapists/shifts/shift_day_dialog.h"
#include "app/ui/office/screens/therapists/shifts/shift_schedule_screen.h"
#include "app/ui/office/screens/therapists/therapists_screen.h"
#include "app/ui/shared/views/buttons/kit_button.h"
#include "app/ui/shared/views/detail/detail_screen.h"
#include "app/ui/shared/views/dialogs/show_dialog.h"
#include "app/ui/shared/views/fields/field_outlined_text.h"
#include "app/ui/shared/views/text/base_text.h"
#include "tests/app/shell/demo_practice_program.h"

using namespace Qt::StringLiterals;
using therapist_detail::AbsenceRowsModel;
using therapist_detail::AbsenceSection;
using therapist_detail::TherapistDetailScreen;
using therapist_detail::WorkingHoursEditorScreen;

namespace {

// Drives the demo program mostly by mouse clicks and key presses, then checks the widgets and the
// rows the service holds. The fixture finds buttons by label and looks only in the top dialog
// while one is open, so a test has to close that dialog before it can press anything on the page
// beneath. Both tests start from the first therapist's card and keep the pointer to that detail
// page while other pages are pushed over it and popped again. Questions that depend on the demo
// data are answered only if dialogOpen() sees one.
struct PlanProgram : lumrik::test::DemoPracticeProgram {
    PlanProgram() : DemoPracticeProgram(QSize(1400, 900)) {}

    // Clicks the shown, enabled button with that label, the top dialog's first; false when none shows.
    bool pressButton(const QString& label)
    {
        settle(2);
        QWidget* scope = root.window();
        const QList<DialogHost*> hosts = DialogHost::openHosts(root.window());
        // An open dialog confines the search to itself. A button with the same label on the page
        // below is not found, and a label missing from the dialog gives false.
        if (!hosts.isEmpty())
            scope = hosts.last();
        for (KitButton* button : scope->findChildren<KitButton*>()) {
            // The label has to match exactly. Hidden or disabled buttons are passed over, and the
            // first match in child order is the one clicked.
            if (button->text() == label && button->isVisible() && button->isEnabled()) {
                QTest::mouseClick(button, Qt::LeftButton);
                settle(20);
                return true;
            }
        }
        // Returning false instead of failing here lets the caller's ASSERT_TRUE stop the test
        // itself; an ASSERT inside a helper would only leave the helper.
        return false;
    }

    // Whether a dialog shows once the work behind the last click settled.
    bool dialogOpen()
    {
        // Stops as soon as a dialog is open, so a "no" costs all 20 rounds of settling. It does
        // not tell which dialog shows: the button pressed next is what requires the expected one.
        for (int round = 0; round < 20 && DialogHost::openHosts(root.window()).isEmpty(); ++round)
            settle(10);
        return !DialogHost::openHosts(root.window()).isEmpty();
    }

    // A failed ASSERT returns from this helper only, which is why the tests check the detail
    // screen for null themselves afterwards.
    void openTherapist(int row)
    {
        ASSERT_TRUE(openTab(u"Therapeuten"_s));
        TherapistsScreen* list = shown<TherapistsScreen>();
        ASSERT_NE(list, nullptr);
        ResponsiveTherapistList* cards = list->list();
        // The rows are items of a view and not widgets, so the click goes to the viewport at the
        // centre of the row's rectangle. Nothing scrolls here, so the row has to be in view
        // already.
        QTest::mouseClick(cards->viewport(), Qt::LeftButton, {}, cards->visualRect(cards->model()->index(row, 0)).center());
        settle(30);
    }

    void openPageTab(TherapistDetailScreen* detail, int index)
    {
        for (QTabBar* bar : detail->frame()->findChildren<QTabBar*>()) {
            // A bar qualifies by being visible and long enough: index 2 needs at least three tabs.
            if (bar->isVisible() && bar->count() > index) {
                QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(index).center());
                settle(30);
                return;
            }
        }
        // Marks the test as failed but lets it go on; the null checks on the sections after each
        // call stop it.
        ADD_FAILURE() << "no tab bar";
    }
};

} // namespace

TEST(TherapistPlanProgram, WeeklyPlanAbsenceAndRoster)
{
    PlanProgram program;
    program.openTherapist(0);
    auto* detail = program.top<TherapistDetailScreen>();
    ASSERT_NE(detail, nullptr);
    // Kept for the query at the end, which looks up the shift rows by this id.
    const qint64 therapistId = *detail->viewModel().state().therapistId();

    // "Arbeitszeiten" → "Bearbeiten": the editor as a page of its own.
    program.openPageTab(detail, 1);
    ASSERT_NE(detail->workingHoursSection(), nullptr);
    program.save(u"therapist_working_hours_section.png"_s);
    ASSERT_TRUE(program.pressButton(u"Bearbeiten"_s));
    auto* editor = program.top<WorkingHoursEditorScreen>();
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(program.router().stackNames().last(), u"WorkingHoursEditor"_s);

    // Two weeks; the first from free text.
    ASSERT_TRUE(program.pressButton(u"2 Wochen"_s));
    auto* text = editor->findChild<FieldOutlinedText*>();
    ASSERT_NE(text, nullptr);
    ASSERT_NE(text->lineEdit(), nullptr);
    // Typed after the switch to two weeks on purpose: week 2 has already copied the old hours of
    // week 1, so this text changes week 1 alone.
    program.type(text->lineEdit(), u"Mo-Do 8-12 Uhr"_s);
    QTest::keyClick(text->lineEdit(), Qt::Key_Return);
    program.settle(20);
    if (program.dialogOpen()) {
        ASSERT_TRUE(program.pressButton(u"Ersetzen"_s)) << "the demo plan had Friday times";
    }
    // Week and day both count from zero, so (0, 0) is Monday of the first week and (0, 4) its
    // Friday. "Mo-Do" covers days 0 to 3, which leaves Friday empty.
    EXPECT_EQ(editor->plan().ranges(0, 0).size(), 1);
    EXPECT_TRUE(editor->plan().ranges(0, 4).isEmpty());
    program.save(u"therapist_working_hours_editor.png"_s);

    // Saving keeps the appointments that now fall outside the plan.
    ASSERT_TRUE(program.pressButton(u"Speichern"_s));
    if (program.dialogOpen()) {
        ASSERT_TRUE(program.pressButton(u"Ignorieren"_s));
    }
    program.settle(50);
    EXPECT_EQ(program.top<TherapistDetailScreen>(), detail) << "the stored plan closes the editor";
    // A reference into the view model's state, so it is read only up to the week counts below,
    // before the next step that lets the program run.
    const TherapistWithDetails& stored = *detail->viewModel().state().therapist.value;
    // No stored rotation counts as one week, so a plan saved without its rhythm fails here.
    EXPECT_EQ(stored.therapist.rotationWeeks.value_or(1), 2);
    int mondayToThursday = 0;
    // The whole && chain is the condition of the ?:, so each matching row adds 1. Days 0 to 3
    // starting at 08:00 give 4.
    for (const TherapistWorkingHour& hour : stored.workingHours)
        mondayToThursday += hour.weekIndex == 0 && hour.weekday <= 3 && hour.startTime == TimeOfDay{8, 0} ? 1 : 0;
    EXPECT_EQ(mondayToThursday, 4);
    const auto inWeek = [&](qint64 week) {
        return std::count_if(stored.workingHours.begin(), stored.workingHours.end(),
                             [&](const TherapistWorkingHour& hour) { return hour.weekIndex == week; });
    };
    EXPECT_EQ(inWeek(0), 4);
    EXPECT_GT(inWeek(1), 0) << "week 2 started as a copy of week 1 and was kept";
    ASSERT_NE(detail->workingHoursSection(), nullptr);
    EXPECT_EQ(detail->workingHoursSection()->weekTitles().size(), 2);
    program.save(u"therapist_working_hours_saved.png"_s);

    // "Abwesenheiten" → "Abwesenheit erstellen": a vacation in the coming weeks.
    program.openPageTab(detail, 2);
    ASSERT_NE(detail->absenceSection(), nullptr);
    // The count is compared with its value before the step, so absences the demo practice already
    // holds do not matter.
    const int before = detail->absenceSection()->model()->rowCount();
    ASSERT_TRUE(program.pressButton(u"Abwesenheit erstellen"_s));
    const QList<DialogHost*> hosts = DialogHost::openHosts(program.root.window());
    ASSERT_FALSE(hosts.isEmpty());
    auto* form = hosts.last()->findChild<AddOrUpdateAbsence*>();
    ASSERT_NE(form, nullptr);
    // Today comes from the program's clock and not from the system's, so the dates stay in the
    // future as the program sees it. With today at 5 March the vacation runs from 19 to 23 March.
    const QDate today = DateTime::now(program.clock).toLocal().toQDate();
    form->setReason(AbsenceReason::vacation);
    form->setStartDate(today.addDays(14));
    form->setEndDate(today.addDays(18));
    EXPECT_EQ(form->saveButton(), nullptr) << "one row of buttons: the dialog's";
    ASSERT_TRUE(program.pressButton(u"OK"_s));
    if (program.dialogOpen()) {
        ASSERT_TRUE(program.pressButton(u"Ignorieren"_s));
    }
    program.settle(50);
    EXPECT_EQ(detail->absenceSection()->model()->rowCount(), before + 1);
    program.save(u"therapist_absences.png"_s);

    // The practice plans by roster: "Dienstplan erstellen" → an entry → "Speichern".
    const qint64 officeId = program.await(program.service->from(u"office"_s).select().single())["id"].get<qint64>();
    program.await(program.service->from(u"office"_s).update(Row{{"scheduling_mode", "roster"}}).eq(u"id"_s, officeId).single());
    // The mode was written straight to the service, past the open page. Settling lets the page
    // follow the change before its tab is used again.
    program.settle(50);
    program.openPageTab(detail, 1);
    ASSERT_NE(detail->shiftSection(), nullptr);
    ASSERT_TRUE(program.pressButton(detail->shiftSection()->buttonLabel()));
    auto* roster = program.top<ShiftScheduleScreen>();
    ASSERT_NE(roster, nullptr);
    ASSERT_TRUE(program.pressButton(u"Eintrag erstellen"_s));
    ASSERT_TRUE(program.pressButton(u"Schicht erstellen"_s));
    program.save(u"shift_day_dialog_program.png"_s);
    // The same label is pressed twice: this press reaches the shift dialog because an open dialog
    // is searched first, and the next one reaches the roster page once the dialog has closed.
    ASSERT_TRUE(program.pressButton(u"Speichern"_s));
    program.save(u"shift_schedule_program.png"_s);
    ASSERT_TRUE(program.pressButton(u"Speichern"_s));
    if (program.dialogOpen()) {
        ASSERT_TRUE(program.pressButton(u"Ignorieren"_s));
    }
    program.settle(50);
    EXPECT_NE(program.top<TherapistDetailScreen>(), nullptr) << "the stored roster closes the page";
    const std::vector<Row> shifts =
        program.await(program.service->from(u"therapist_shifts"_s).select().eq(u"therapist_id"_s, therapistId).list());
    // One row in total, so this also relies on the demo therapist having no shifts before the
    // test.
    EXPECT_EQ(shifts.size(), 1u);
}

// "2 Wochen" starts week 2 as a copy of week 1; new hours that leave the therapist's planned appointments
// outside name them before anything is stored; a one-hour absence counts in hours, in one row of buttons.
TEST(TherapistPlanProgram, TwoWeeksCopyWeekOneNewHoursNameTheAppointmentsAndAnHourAwayCountsInHours)
{
    PlanProgram program;
    program.openTherapist(0);
    auto* detail = program.top<TherapistDetailScreen>();
    ASSERT_NE(detail, nullptr);
    const qint64 therapistId = *detail->viewModel().state().therapistId();
    // Stored as a number before the editor opens, to be compared with the rows in the service
    // after the cancelled save.
    const std::size_t hoursBefore = detail->viewModel().state().therapist.value->workingHours.size();

    program.openPageTab(detail, 1);
    ASSERT_TRUE(program.pressButton(u"Bearbeiten"_s));
    auto* editor = program.top<WorkingHoursEditorScreen>();
    ASSERT_NE(editor, nullptr);
    // Without this check an empty first week would make the comparison below pass as 0 equals 0.
    ASSERT_GT(editor->plan().weekMinutes(0), 0) << "the demo therapist works";
    ASSERT_TRUE(program.pressButton(u"2 Wochen"_s));
    EXPECT_EQ(editor->plan().weekMinutes(1), editor->plan().weekMinutes(0)) << "week 2 starts as week 1";
    // Equal minutes do not prove equal times: 8 to 12 and 9 to 13 are both 240 minutes. So the
    // ranges are compared day by day.
    for (int day = 0; day < 7; ++day)
        EXPECT_EQ(editor->plan().ranges(1, day), editor->plan().ranges(0, day));
    program.save(u"therapist_working_hours_two_weeks.png"_s);

    // Only Monday mornings: the demo appointments on other days fall outside.
    auto* text = editor->findChild<FieldOutlinedText*>();
    ASSERT_NE(text, nullptr);
    program.type(text->lineEdit(), u"Mo 8-9 Uhr"_s);
    QTest::keyClick(text->lineEdit(), Qt::Key_Return);
    program.settle(20);
    if (program.dialogOpen()) {
        ASSERT_TRUE(program.pressButton(u"Ersetzen"_s));
    }
    ASSERT_TRUE(program.pressButton(u"Speichern"_s));
    // Here the question is required, unlike in the test above, because one hour on Monday has to
    // leave some demo appointments outside.
    ASSERT_TRUE(program.dialogOpen()) << "the appointments outside are named before saving";
    const QList<DialogHost*> hosts = DialogHost::openHosts(program.root.window());
    QStringList shown;
    for (BaseText* label : hosts.last()->findChildren<BaseText*>())
        shown << label->text();
    const QString all = shown.join(u'\n');
    EXPECT_TRUE(all.contains(u" außerhalb der neuen Arbeitszeit:"_s)) << all.toStdString();
    EXPECT_TRUE(all.contains(u"• "_s));
    program.save(u"therapist_working_hours_outside.png"_s);
    ASSERT_TRUE(program.pressButton(u"Abbrechen"_s));
    program.settle(20);
    EXPECT_EQ(program.top<WorkingHoursEditorScreen>(), editor) << "nothing stored, the editor stays";
    // Asks the service and not the editor, which still holds the unsaved plan.
    const std::vector<Row> stored = program.await(
        program.service->from(u"therapist_working_hours"_s).select().eq(u"therapist_id"_s, therapistId).list());
    EXPECT_EQ(stored.size(), hoursBefore);
    program.router().pop();
    program.settle(20);
    // Leaving the editor with unsaved changes may ask first, and that dialog would block the
    // clicks on the detail page.
    if (program.dialogOpen()) {
        ASSERT_TRUE(program.pressButton(u"Verwerfen"_s));
    }

    // A doctor's appointment from 14:30 to 15:30 in two weeks.
    program.openPageTab(detail, 2);
    ASSERT_NE(detail->absenceSection(), nullptr);
    ASSERT_TRUE(program.pressButton(u"Abwesenheit erstellen"_s));
    const QList<DialogHost*> formHosts = DialogHost::openHosts(program.root.window());
    ASSERT_FALSE(formHosts.isEmpty());
    auto* form = formHosts.last()->findChild<AddOrUpdateAbsence*>();
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->saveButton(), nullptr) << "one row of buttons: the dialog's";
    const QDate day = DateTime::now(program.clock).toLocal().toQDate().addDays(14);
    form->setReason(AbsenceReason::other);
    // Start and end fall on the same day, so the length comes from the times alone: 14:30 to 15:30
    // is one hour.
    form->setStartDate(day);
    form->setStartTime(TimeOfDay{14, 30});
    form->setEndDate(day);
    form->setEndTime(TimeOfDay{15, 30});
    ASSERT_TRUE(program.pressButton(u"OK"_s));
    if (program.dialogOpen()) {
        program.save(u"therapist_absence_conflict.png"_s);
        ASSERT_TRUE(program.pressButton(u"Ignorieren"_s));
    }
    program.settle(50);
    AbsenceRowsModel* rows = detail->absenceSection()->model();
    const AbsenceRowsModel::Row* hour = nullptr;
    for (int i = 0; i < rows->rowCount(); ++i) {
        // The row is found by its local start date, since its position among the other absences is
        // not known. If several start that day, the last one wins.
        if (rows->rowAt(i)->absence.startDate.toLocal().toQDate() == day)
            hour = rows->rowAt(i);
    }
    ASSERT_NE(hour, nullptr);
    EXPECT_EQ(hour->duration, u"1 Std."_s);
    EXPECT_TRUE(hour->subtitle.endsWith(u"14:30 – 15:30 Uhr · 1 Std."_s)) << hour->subtitle.toStdString();
    program.save(u"therapist_absence_hour.png"_s);
}
