// The working-hours editor and the working-hours section of the therapist page, as a user uses them.
#include <deque>

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCoreApplication>
#include <QDir>
#include <QLineEdit>
#include <QTest>

#include "app/data/services/communication/ai_input_log_service.h"
#include "app/ui/office/screens/shared/workinghours/working_hours_day_card.h"
#include "app/ui/office/screens/therapists/detail/working_hours_editor_screen.h"
#include "app/ui/office/screens/therapists/detail/working_hours_section.h"
#include "app/ui/shared/views/buttons/buttons.h"
#include "app/ui/shared/views/buttons/kit_button.h"
#include "app/ui/shared/views/dialogs/dialogs.h"
#include "app/ui/shared/views/dialogs/show_dialog.h"
#include "app/ui/shared/views/fields/editable_text_field.h"
#include "app/ui/shared/views/fields/field_drop_down.h"
#include "app/ui/shared/views/fields/field_outlined_text.h"
#include "app/ui/shared/views/fields/text_controller.h"
#include "app/ui/shared/views/sections/section.h"
#include "app/ui/shared/views/text/base_text.h"
#include "platform/async/detach.h"
#include "tests/app/backend/backend_world.h"
#include "tests/app/backend/fixed_office.h"
#include "tests/app/shell/fake_toast_service.h"
#include "tests/app/therapists/plan_test_support.h"
#include "tests/app/views/kit_support.h"
#include "tests/support/ui_audit.h"

using namespace Qt::StringLiterals;
using namespace therapist_detail;
using lumrik::test::KitWindow;

namespace {

// Compares the whole label text exactly, so a longer label that merely contains the text does not
// count. Visibility is judged relative to root: a label counts unless it or a parent between it
// and root is hidden, even if the window itself is not on screen.
bool shows(QWidget* root, const QString& text)
{
    for (BaseText* label : root->findChildren<BaseText*>()) {
        if (label->text() == text && label->isVisibleTo(root))
            return true;
    }
    return false;
}

// The editor in a shown window, saving through a recorder that answers `saveAnswer`.
struct EditorPage {
    KitWindow page{1200, 900};
    // Shared with the editor through its services, so a test reads here what the editor reported
    // and may clear it between steps.
    std::shared_ptr<FakeToastService> toasts = std::make_shared<FakeToastService>();
    WorkingHoursEditorScreen* editor = nullptr;
    // Each call of the save callback in order, as the plan and its rotation in weeks. A save that
    // is answered with false is listed too.
    std::vector<std::pair<WeeklyPlan, int>> saved;
    // Read when the callback runs, so a test must set it before it calls save().
    bool saveAnswer = true;
    // Counts calls of the close callback. Nothing is really closed, so the editor can still be
    // queried afterwards.
    int closed = 0;

    // The plan maps a week index to weekday indexes to time ranges, all counted from 0, with
    // Monday as day 0. Both callbacks capture this, so the struct must stay where it was built and
    // not be copied or moved while the editor can call them.
    EditorPage(int rotation, WeeklyPlan plan, bool showWeekends = false, int currentWeek = 0,
               std::shared_ptr<AiInputLogService> aiInputLog = {})
    {
        editor = page.add(new WorkingHoursEditorScreen(
            {.therapistName = u"Anna Berg"_s,
             .showWeekends = showWeekends,
             .rotationWeeks = rotation,
             .hoursByWeek = std::move(plan),
             .currentWeekIndex = currentWeek,
             .save = [this](WeeklyPlan p, int r, QWidget*) { return record(std::move(p), r); }},
            {.aiInputLog = std::move(aiInputLog), .toasts = toasts}));
        editor->setClose([this] { ++closed; });
        page.show();
    }
    // Takes the plan by value so that the coroutine owns it. It awaits nothing, so the answer is
    // ready as soon as it is called and the tests need no backend or timer for a save.
    QCoro::Task<bool> record(WeeklyPlan plan, int rotation)
    {
        saved.emplace_back(std::move(plan), rotation);
        co_return saveAnswer;
    }
    QWidget* window() { return &page.window; }
    // Turns the recorded toasts into a QStringList so that a test can compare the whole list at
    // once. An entry starts with its kind, as in "warning: ...".
    QStringList toastTexts() const { return QStringList(toasts->shown.begin(), toasts->shown.end()); }
};

} // namespace

TEST(WorkingHoursEditor, RotationOfOneHasNoWeekChoiceAndNoAverage)
{
    EditorPage f(1, {});
    EXPECT_EQ(f.editor->weekTitle(0), u"Wochenplan"_s);
    EXPECT_EQ(f.editor->rhythmCaption(), u"Gleich jede Woche"_s);
    EXPECT_FALSE(shows(f.editor, u"Für Woche"_s));
    // findChildren also returns hidden widgets, so a count of 0 means the week choice does not
    // exist, not just that it is invisible.
    EXPECT_EQ(f.editor->findChildren<FieldDropDownBase*>().size(), 0);
    EXPECT_FALSE(f.editor->plan().average().has_value());
    // Monday to Friday only: weekends are off and the empty plan has no weekend times that would
    // bring them in.
    EXPECT_EQ(f.editor->dayLabels().size(), 5);

    f.editor->setRotationWeeks(2);
    KitWindow::settle();
    // Titles count from 1 while the argument counts from 0. Week index 0 is the current one
    // because the page was built with the default currentWeek of 0.
    EXPECT_EQ(f.editor->weekTitle(0), u"Woche 1 · aktuelle Woche"_s);
    EXPECT_EQ(f.editor->weekTitle(1), u"Woche 2"_s);
    EXPECT_EQ(f.editor->rhythmCaption(), u"Zwei Wochenpläne im Wechsel (A/B)"_s);
    EXPECT_EQ(f.editor->findChildren<FieldDropDownBase*>().size(), 1);
}

TEST(WorkingHoursEditor, ShorteningTheRotationAsksAndHandsOverTheKeptWeeksOnly)
{
    // Times lie in week indexes 0 and 2, none in 1. Shortening from 3 to 2 therefore cuts off
    // exactly the Wednesday 09:00–11:00 of index 2, which makes its loss and its return visible.
    EditorPage f(3, {{0, {{0, {plan_test::range(8, 0, 12, 0)}}}}, {2, {{2, {plan_test::range(9, 0, 11, 0)}}}}});
    f.editor->setRotationWeeks(2);
    f.editor->setRotationWeeks(3);
    EXPECT_FALSE(f.editor->hasChanges()) << "3 → 2 → 3 restores week 3";
    f.editor->setRotationWeeks(2);
    ASSERT_TRUE(f.editor->hasChanges());

    // Cancelling the question stores nothing.
    detach(f.editor->save());
    // detach starts the save without waiting for its end. It is now suspended at the question, and
    // the click on a button in the card lets it continue.
    EXPECT_TRUE(plan_test::cardText(f.window()).contains(u"Rotation verkürzen?"_s));
    ASSERT_TRUE(plan_test::clickInCard(f.window(), u"Abbrechen"_s));
    EXPECT_TRUE(f.saved.empty());

    // Cancelling ended the first save, so a new one has to be started and asks again.
    detach(f.editor->save());
    ASSERT_TRUE(plan_test::clickInCard(f.window(), u"Verkürzen"_s));
    ASSERT_EQ(f.saved.size(), 1u);
    EXPECT_EQ(f.saved[0].second, 2);
    // Two weeks although only index 0 has times among those kept: index 1 is handed over as an
    // empty week, and index 2 is gone.
    EXPECT_EQ(f.saved[0].first.size(), 2u);
    EXPECT_EQ(f.saved[0].first.at(0).at(0), (QList<TimeRange>{plan_test::range(8, 0, 12, 0)}));
    // The count covers both attempts, so the cancelled one did not close the editor.
    EXPECT_EQ(f.closed, 1) << "a stored plan closes the editor";
}

TEST(WorkingHoursEditor, AFailedSaveKeepsTheEditorOpenWithItsEdits)
{
    EditorPage f(1, {});
    f.saveAnswer = false;
    // Lengthening from 1 to 2 is a change that drops no week, so save() reaches the recorder
    // without a question to answer.
    f.editor->setRotationWeeks(2);
    detach(f.editor->save());
    KitWindow::settle();
    ASSERT_EQ(f.saved.size(), 1u);
    EXPECT_EQ(f.closed, 0);
    // The saving state has to end after a failure as well, and the edits still count as changes,
    // so that the user can try again.
    EXPECT_FALSE(f.editor->isSaving());
    EXPECT_EQ(f.editor->plan().rotationWeeks(), 2);
    EXPECT_TRUE(f.editor->hasChanges());
}

TEST(WorkingHoursEditor, AddsTouchingTimesAndRefusesOverlaps)
{
    EditorPage f(1, {{0, {{0, {plan_test::range(8, 0, 12, 0)}}}}});
    // A cancelled dialog adds nothing.
    detach(f.editor->addTime(0, 0));
    // The dialog is already open when addTime gives control back at its first wait, so no settling
    // is needed before looking for the card.
    QWidget* card = plan_test::topCard(f.window());
    ASSERT_NE(card, nullptr);
    auto* dialog = card->findChild<AddTimeRangeDialog*>();
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(plan_test::cardText(f.window()).contains(u"Zeit erstellen · Montag"_s));
    f.editor->removeTime(0, 0, 5); // out of range: nothing happens
    ASSERT_TRUE(plan_test::clickInCard(f.window(), u"Abbrechen"_s));
    // Still the one range from the start: neither the removal at index 5, on a day with a single
    // range, nor the cancelled dialog touched the plan.
    EXPECT_EQ(f.editor->plan().ranges(0, 0).size(), 1);
    EXPECT_FALSE(f.editor->hasChanges());

    // "Erstellen" at once offers 08:00–18:00, which overlaps the morning.
    detach(f.editor->addTime(0, 0));
    ASSERT_TRUE(plan_test::clickInCard(f.window(), u"Erstellen"_s));
    EXPECT_EQ(f.toastTexts(), QStringList{u"warning: Die Arbeitszeit überschneidet sich mit einer bestehenden."_s});
    EXPECT_EQ(f.editor->plan().ranges(0, 0).size(), 1);

    // Tuesday takes it.
    detach(f.editor->addTime(0, 1));
    ASSERT_TRUE(plan_test::clickInCard(f.window(), u"Erstellen"_s));
    EXPECT_EQ(f.editor->plan().ranges(0, 1), (QList<TimeRange>{plan_test::range(8, 0, 18, 0)}));
    EXPECT_TRUE(f.editor->hasChanges());
    // Monday 08:00–12:00 gives 4 hours and Tuesday 08:00–18:00 gives 10, together 14 on 2 days.
    // The refused Monday range is not counted.
    EXPECT_EQ(f.editor->weekCaption(0), u"14 Std · 2 Tage"_s);
}

TEST(WorkingHoursEditor, SaturdayInWeekThreeShowsSevenCardsInEveryGrid)
{
    // The Saturday times lie in week index 2, outside the rotation of one week, and weekends are
    // off. They still widen the grid that is shown, so hours in a week out of view decide the
    // number of days as well.
    EditorPage f(1, {{2, {{5, {plan_test::range(8, 0, 12, 0)}}}}});
    EXPECT_EQ(f.editor->dayLabels().size(), 7);
    EXPECT_EQ(f.editor->findChildren<WorkingHoursDayCard*>().size(), 7);
}

TEST(WorkingHoursEditor, FreeTextReplacesTheWeekAfterAskingForLostDays)
{
    // Friday in week 1 and Wednesday in week 2 are the days that a new text can take times away
    // from.
    EditorPage f(2, {{0, {{4, {plan_test::range(8, 0, 12, 0)}}}}, {1, {{2, {plan_test::range(9, 0, 10, 0)}}}}});

    // Unreadable: a warning, the plan stays.
    detach(f.editor->applyFreeText(u"bald mal"_s));
    KitWindow::settle();
    EXPECT_EQ(f.toastTexts(), QStringList{u"warning: Der Text konnte nicht als Arbeitszeiten erkannt werden."_s});
    EXPECT_FALSE(f.editor->hasChanges());

    // Friday would lose its times: asked, and "Abbrechen" keeps the plan.
    detach(f.editor->applyFreeText(u"Mo-Do 8-12 Uhr"_s));
    // Only days that have times now and would have none afterwards are named. The text covers
    // Monday to Thursday, so Friday is the one day lost.
    EXPECT_TRUE(plan_test::cardText(f.window()).contains(u"Ohne Zeiten bleiben dann: Freitag."_s));
    EXPECT_TRUE(plan_test::cardText(f.window()).contains(u"Wochenplan ersetzen?"_s));
    ASSERT_TRUE(plan_test::clickInCard(f.window(), u"Abbrechen"_s));
    EXPECT_FALSE(f.editor->hasChanges());

    detach(f.editor->applyFreeText(u"Mo-Do 8-12 Uhr"_s));
    ASSERT_TRUE(plan_test::clickInCard(f.window(), u"Ersetzen"_s));
    EXPECT_EQ(f.editor->plan().ranges(0, 0), (QList<TimeRange>{plan_test::range(8, 0, 12, 0)}));
    EXPECT_TRUE(f.editor->plan().ranges(0, 4).isEmpty());
    // Free text replaces the target week alone, which is index 0 until setTargetWeek changes it.
    EXPECT_EQ(f.editor->plan().ranges(1, 2), (QList<TimeRange>{plan_test::range(9, 0, 10, 0)})) << "week 2 untouched";

    // Week 2 only gains days: no question.
    f.editor->setTargetWeek(1);
    // The text repeats Wednesday, the only day with times in week 2, and adds Friday. No day ends
    // up empty, so the plan is replaced without a question.
    detach(f.editor->applyFreeText(u"Mi 9-10 Uhr, Fr 8-12 Uhr"_s));
    KitWindow::settle();
    EXPECT_EQ(plan_test::topCard(f.window()), nullptr);
    EXPECT_EQ(f.editor->plan().ranges(1, 4), (QList<TimeRange>{plan_test::range(8, 0, 12, 0)}));

    // A range across midnight is applied as read, with a warning.
    f.toasts->shown.clear();
    detach(f.editor->applyFreeText(u"Mi 9-10 Uhr, Fr 8-12 Uhr, Sa 22-2 Uhr"_s));
    KitWindow::settle();
    // The list was cleared before, so this also shows that the warning is the only toast. Saturday
    // is new and Wednesday and Friday are repeated, hence again no question.
    EXPECT_EQ(f.toastTexts(), QStringList{u"warning: Zeiten über Mitternacht enden im Plan um 23:59 — bitte prüfen."_s});
    EXPECT_TRUE(lumrik::test::saveAudited(f.page.window.grab().toImage(), &f.page.window, plan_test::picturePath(u"working_hours_editor.png"_s)));
}

TEST(WorkingHoursEditor, EachAppliedFreeTextIsRecordedOnceForTheReview)
{
    using namespace std::chrono_literals;
    backend_test::BackendWorld world;
    std::shared_ptr<LocalBackend> client(world.a.newClient());
    world.await(client->signInWithPassword(u"anna@praxis-a.de"_s, u"geheim-A-123"_s));
    // The log service is optional: the other tests leave it out and their free text is applied all
    // the same. The two defaults before it are spelled out only to reach the last parameter.
    EditorPage f(1, {}, false, 0,
                 std::make_shared<AiInputLogService>(client, std::make_shared<backend_test::FixedOffice>(world.officeA)));
    auto* field = f.editor->findChild<EditableTextField*>();
    ASSERT_NE(field, nullptr);
    // Typed into the free-text box and sent with Enter, as a user does; the record is written unawaited.
    const auto submit = [&](const QString& text) {
        field->setEditing(true);
        QLineEdit* edit = field->textBox()->lineEdit();
        // Selects what an earlier submit may have left, so that the typed text replaces it instead
        // of being appended.
        edit->selectAll();
        QTest::keyClicks(edit, text);
        QTest::keyClick(edit, Qt::Key_Return);
        // Nothing here can wait for the record, so the loop alternates between Qt's events and the
        // backend's own scheduler, 5 × 100 ms in total, to let each side answer the other before
        // the rows are read.
        for (int round = 0; round < 5; ++round) {
            KitWindow::settle();
            world.scheduler.advance(100ms);
        }
    };
    const auto recorded = [&] {
        QStringList rows;
        // Reads the stored rows from the backend, not from the editor, and joins them as
        // "source|input" so that one list comparison checks content, number and order.
        for (const Row& row : world.rowsOf(u"ai_field_input"_s)) {
            EXPECT_EQ(row["office_id"], world.officeA);
            rows << QString::fromStdString(row["source"].get<std::string>() + "|" + row["input"].get<std::string>());
        }
        return rows;
    };

    submit(u"Mo-Do 8-12 Uhr"_s);
    EXPECT_EQ(f.editor->plan().ranges(0, 0), (QList<TimeRange>{plan_test::range(8, 0, 12, 0)})) << "the text was applied";
    EXPECT_EQ(recorded(), QStringList{u"working_hours|Mo-Do 8-12 Uhr"_s});
    submit(u"Mo-Do 8-12 Uhr"_s);
    EXPECT_EQ(recorded().size(), 1) << "the same text again is not recorded twice";
    // Monday to Friday includes all days of the plan so far, so no day is lost and no question
    // holds up the submit.
    submit(u"  Mo-Fr 8-12 Uhr "_s);
    submit(u"bald mal"_s);
    EXPECT_EQ(f.toastTexts().last(), u"warning: Der Text konnte nicht als Arbeitszeiten erkannt werden."_s);
    // Four submits leave three rows: the repeated text adds none, the outer spaces are cut off,
    // and the unreadable text is kept as typed.
    EXPECT_EQ(recorded(), (QStringList{u"working_hours|Mo-Do 8-12 Uhr"_s, u"working_hours|Mo-Fr 8-12 Uhr"_s,
                                       u"working_hours|bald mal"_s}))
        << "trimmed, and recorded even when it could not be read";
}

TEST(WorkingHoursEditor, LeavingWithChangesAsksFirst)
{
    EditorPage f(1, {});
    EXPECT_TRUE(f.editor->mayLeave()) << "without changes the page goes at once";
    f.editor->setRotationWeeks(2);
    // mayLeave answers at once and cannot wait for the user: with changes it returns false and
    // opens the question. Leaving then happens later through the close callback, if the user
    // discards.
    EXPECT_FALSE(f.editor->mayLeave());
    EXPECT_TRUE(plan_test::cardText(f.window()).contains(u"Änderungen verwerfen?"_s));
    ASSERT_TRUE(plan_test::clickInCard(f.window(), u"Abbrechen"_s));
    // Still 0 after the first mayLeave as well: a true answer only permits leaving and does not
    // call the close callback itself.
    EXPECT_EQ(f.closed, 0);
    EXPECT_EQ(f.editor->plan().rotationWeeks(), 2);
    EXPECT_FALSE(f.editor->mayLeave());
    ASSERT_TRUE(plan_test::clickInCard(f.window(), u"Verwerfen"_s));
    EXPECT_EQ(f.closed, 1);
    EXPECT_TRUE(f.saved.empty());
}

namespace {

// Builds a therapist with just the values the section tests need. An empty rotation stands for a
// therapist with none stored, which the section shows as one plain weekly plan.
TherapistWithDetails therapistWith(std::optional<qint64> rotation, std::vector<TherapistWorkingHour> hours)
{
    TherapistWithDetails therapist;
    therapist.therapist.id = 7;
    therapist.therapist.firstName = u"Anna"_s;
    therapist.therapist.lastName = u"Berg"_s;
    therapist.therapist.rotationWeeks = rotation;
    therapist.workingHours = std::move(hours);
    return therapist;
}

} // namespace

TEST(WorkingHoursSection, ShowsTheStoredPlanByWeek)
{
    // A fixed clock keeps the choice of the running week independent of the day on which the test
    // runs.
    FakeClock clock(DateTime::local(2025, 5, 15, 12).microsecondsSinceEpoch());
    KitWindow page(1100, 900);
    // What the edit callback received: rotation, plan and current week index. The callback holds a
    // reference to this vector, so it is declared before the section is created.
    std::vector<std::tuple<int, WeeklyPlan, int>> opened;
    auto* section = page.add(new WorkingHoursSection(
        {.therapist = therapistWith(std::nullopt, {}), .showWeekends = false, .canEdit = true},
        {.onEdit = [&opened](int rotation, WeeklyPlan plan, int current) { opened.emplace_back(rotation, plan, current); }},
        clock));
    page.show();
    ASSERT_EQ(section->dayCards().size(), 1);
    EXPECT_EQ(section->dayCards()[0].size(), 5);
    EXPECT_TRUE(section->weekTitles().isEmpty());
    EXPECT_EQ(section->section()->options().subtitle, u"Wochenplan"_s);
    // New values go into the existing section. Weekends switched on give seven cards even without
    // any weekend times.
    section->setValues({.therapist = therapistWith(std::nullopt, {}), .showWeekends = true, .canEdit = true});
    EXPECT_EQ(section->dayCards()[0].size(), 7);

    // Two weeks, a Sunday in week 2, a row of week index 3 that nobody shows.
    section->setValues({.therapist = therapistWith(2, {plan_test::workingHourRow(0, 0, plan_test::range(8, 0, 12, 0)), plan_test::workingHourRow(1, 6, plan_test::range(9, 0, 13, 0)),
                                                       plan_test::workingHourRow(3, 1, plan_test::range(8, 0, 9, 0))}),
                        .showWeekends = false,
                        .canEdit = true});
    KitWindow::settle();
    ASSERT_EQ(section->weekTitles().size(), 2);
    // Exactly one week is marked as running. Which one depends on the clock and is left open here,
    // so the titles are checked by their beginning only.
    EXPECT_EQ(section->weekTitles().filter(u" · läuft"_s).size(), 1);
    EXPECT_TRUE(section->weekTitles()[0].startsWith(u"Woche 1"_s));
    EXPECT_EQ(section->dayCards()[0].size(), 5);
    // The number of days is decided for each week here: the Sunday times widen week 2 to seven
    // cards while week 1 stays at five.
    EXPECT_EQ(section->dayCards()[1].size(), 7);
    EXPECT_EQ(section->dayCards()[1][6]->pillTexts(), QStringList{u"09:00 – 13:00"_s});
    EXPECT_EQ(section->section()->options().subtitle, u"Wochenplan · 2-Wochen-Rotation"_s);
    EXPECT_TRUE(lumrik::test::saveAudited(page.window.grab().toImage(), &page.window, plan_test::picturePath(u"working_hours_section.png"_s)));

    ASSERT_NE(section->editButton(), nullptr);
    section->editButton()->button()->click();
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(std::get<0>(opened[0]), 2);
    const WeeklyPlan& handed = std::get<1>(opened[0]);
    // Three weeks are handed over although the rotation is 2 and only two of them have times, so
    // the editor receives a week beyond the rotation too.
    EXPECT_EQ(handed.size(), 3u) << "all three weeks go to the editor";
    // The row left out is a Tuesday, day index 1, and no other row uses that day. Had its week
    // index 3 been wrapped or clamped into another week, a Tuesday would turn up here. at(1) also
    // requires that days without times have an entry.
    for (const auto& [week, days] : handed)
        EXPECT_TRUE(days.at(1).isEmpty()) << "the week-index-3 row stays out, week " << week;

    section->setValues({.therapist = therapistWith(2, {}), .showWeekends = false, .canEdit = false});
    // Without the right to edit there is no button at all, so callers must expect null from
    // editButton().
    EXPECT_EQ(section->editButton(), nullptr);
}
