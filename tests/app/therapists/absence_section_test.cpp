// The absences tab of the therapist page: the year overview, the rows and their dialogs.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCoreApplication>
#include <QDir>
#include <QListView>

#include "app/ui/office/screens/shared/add_or_update_absence.h"
#include "app/ui/office/screens/therapists/detail/absence_section.h"
#include "app/ui/shared/theme/theme_helpers.h"
#include "app/ui/shared/views/buttons/kit_button.h"
#include "app/ui/shared/views/dialogs/dialogs.h"
#include "app/ui/shared/views/dialogs/show_dialog.h"
#include "app/ui/shared/views/text/base_text.h"
#include "platform/async/detach.h"
#include "tests/app/therapists/plan_test_support.h"
#include "tests/app/views/kit_support.h"
#include "tests/support/ui_audit.h"

using namespace Qt::StringLiterals;
using namespace therapist_detail;
using lumrik::test::KitWindow;

namespace {

// Drives the absences section in a real window under a clock fixed at noon on 15 May 2025, and
// checks what a user would see: years, tiles, rows and dialogs. SectionPage builds the section
// from plain values and collects what its callbacks hand out, so the tests check which absence was
// passed on rather than stored data. Row numbers refer to the model of the selected year and
// change their meaning with it. Dialogs are started detached and then answered through the helpers
// in plan_test, which let the event loop settle first. The last two tests call the label and
// counting functions without a window.
const DateTime kToday = DateTime::local(2025, 5, 15, 12);

// With a null status the field stays unset, which is a different case from an empty text: the
// tests use it for absences that are not requests.
TherapistAbsence absence(qint64 id, DateTime start, DateTime end, const char* reason = "Urlaub", const char* status = nullptr)
{
    TherapistAbsence row;
    row.id = id;
    row.startDate = start;
    row.endDate = end;
    row.reason = QString::fromUtf8(reason);
    if (status)
        row.status = QString::fromUtf8(status);
    return row;
}

// The callbacks capture `this` and push into the vectors, so a fixture has to stay where it was
// built and must not be copied or moved. The clock is declared before the page so that it exists
// before the section gets it and outlives the window.
struct SectionPage {
    FakeClock clock{kToday.microsecondsSinceEpoch()};
    KitWindow page{1100, 900};
    AbsenceSection* section = nullptr;
    std::vector<TherapistAbsence> edited, deleted, approved;

    explicit SectionPage(AbsenceSection::Values values)
    {
        section = page.add(new AbsenceSection(std::move(values),
                                              {.onEdit = [this](TherapistAbsence a) { edited.push_back(a); },
                                               .onDelete = [this](TherapistAbsence a) { deleted.push_back(a); },
                                               .onApprove = [this](TherapistAbsence a) { approved.push_back(a); }},
                                              clock));
        page.show();
    }
    // Dereferences the model's row unchecked, so the index must be a row of the year selected at
    // that moment.
    const AbsenceRowsModel::Row& row(int index) { return *section->model()->rowAt(index); }
};

} // namespace

TEST(AbsenceSection, WithoutCountedAbsencesShowsTheCurrentYearAndZeros)
{
    SectionPage f({});
    // No statistics were given, so the one year offered is that of the clock.
    EXPECT_EQ(f.section->years(), QList<int>{2025});
    const auto tiles = f.section->tiles();
    // Stops the test here on a wrong count, because the lines below index into the tiles.
    ASSERT_EQ(tiles.size(), 6u);
    EXPECT_EQ(tiles[0].value, u"0 Tage"_s);
    EXPECT_EQ(tiles[0].caption, u"Urlaubstage pro Jahr nicht hinterlegt"_s);
    // The blank after the zero matters: "0 Tage" passes, while a part of a day such as "0,5 Tage"
    // would not.
    for (const auto& tile : tiles)
        EXPECT_TRUE(tile.value.startsWith(u"0 "_s)) << tile.label.toStdString();
    EXPECT_TRUE(f.section->showsEmptyText());
    EXPECT_EQ(f.section->listSubtitle(), u"0 Einträge · 2025"_s);
}

TEST(AbsenceSection, TakenVacationIsCountedAgainstTheEntitlement)
{
    // The 10 vacation days include the 4 planned ones. Taken are 10 - 4 = 6, and the rest is 30 -
    // 10 = 20, so planned days already reduce it. The total is 10 + 1 + 2 = 13.
    AbsenceYearStatistics stats{.year = 2025, .totalDays = 13, .vacationEntitlement = 30, .plannedVacationDays = 4,
                                .daysByReason = {{AbsenceReason::vacation, 10}, {AbsenceReason::sickness, 1}, {AbsenceReason::other, 2}}};
    SectionPage f({.statistics = {stats, AbsenceYearStatistics{.year = 2023}}});
    // The clock's year is listed once although it also has statistics, a year with nothing counted
    // is kept, and the gap at 2024 is not filled.
    EXPECT_EQ(f.section->years(), (QList<int>{2025, 2023}));
    const auto tiles = f.section->tiles();
    EXPECT_EQ(tiles[0].value, u"6 / 30 Tage"_s);
    EXPECT_EQ(tiles[0].caption, u"20 Tage Rest"_s);
    EXPECT_EQ(tiles[1].value, u"4 Tage"_s);
    EXPECT_EQ(tiles[2].value, u"1 Tag"_s);
    EXPECT_EQ(tiles[5].value, u"13 Tage"_s);

    // Parts of days, as hours away count them.
    AbsenceYearStatistics parts{.year = 2025, .totalDays = 1.125, .vacationEntitlement = 30, .plannedVacationDays = 0.5,
                                .daysByReason = {{AbsenceReason::vacation, 1}, {AbsenceReason::other, 0.125}}};
    // The same sums with fractions: 1 - 0.5 = 0.5 days taken, 30 - 1 = 29 left, and a total of
    // 1.125 that is shown with one decimal.
    SectionPage partly({.statistics = {parts}});
    const auto partTiles = partly.section->tiles();
    EXPECT_EQ(partTiles[0].value, u"0,5 / 30 Tage"_s);
    EXPECT_EQ(partTiles[0].caption, u"29 Tage Rest"_s);
    EXPECT_EQ(partTiles[1].value, u"0,5 Tage"_s);
    EXPECT_EQ(partTiles[5].value, u"1,1 Tage"_s);

    struct Case {
        double days;
        const char* label;
    };
    // Labels carry at most one decimal, with a comma. A tiny amount is lifted to 0,1 so that it
    // does not read as zero: 0.01 would round to 0. Singular or plural is chosen after rounding,
    // so 0.96 becomes "1 Tag", and 2.25 rounds up to 2,3.
    for (const Case& c : {Case{0, "0 Tage"}, Case{0.01, "0,1 Tage"}, Case{0.125, "0,1 Tage"}, Case{0.5, "0,5 Tage"},
                          Case{1, "1 Tag"}, Case{0.96, "1 Tag"}, Case{2.25, "2,3 Tage"}, Case{13, "13 Tage"}}) {
        SCOPED_TRACE(c.days);
        EXPECT_EQ(absenceDaysLabel(c.days), QString::fromUtf8(c.label));
    }
}

TEST(AbsenceSection, RowsOfTheYearWithWorkingDaysPillAndDuration)
{
    // The ids are deliberately not in date order, so sorting shows. By start date the rows are 4
    // (June), 2 (10 March), 1 (3 March) and 3 (30 December), which are the row numbers 0 to 3
    // below.
    SectionPage f({.absences = {absence(1, DateTime::local(2025, 3, 3), DateTime::local(2025, 3, 7, 23, 59)),
                                absence(2, DateTime::local(2025, 3, 10), DateTime::local(2025, 3, 16, 23, 59), "Krankheit"),
                                absence(3, DateTime::local(2024, 12, 30), DateTime::local(2025, 1, 12, 23, 59), "Sonstiges"),
                                absence(4, DateTime::local(2025, 6, 2), DateTime::local(2025, 6, 3), " krankheit ", "requested"),
                                [] {
                                    TherapistAbsence gone = absence(5, DateTime::local(2025, 4, 1), DateTime::local(2025, 4, 2));
                                    gone.deleted = true;
                                    return gone;
                                }()},
                  .canAdd = true,
                  .canApprove = true});
    ASSERT_EQ(f.section->model()->rowCount(), 4) << "deleted ones are never listed";
    EXPECT_EQ(f.row(0).absence.id, 4) << "newest first";
    EXPECT_EQ(f.row(0).pill.text, u"Beantragt"_s);
    EXPECT_EQ(f.row(0).pill.color, ThemeHelpers::statusTeal());
    // Needs both the right to approve and a row whose status is still "requested".
    EXPECT_TRUE(f.row(0).approvable);
    // The stored reason is " krankheit "; surrounding blanks and case do not matter when it is
    // matched to a known reason.
    EXPECT_EQ(f.row(0).title, u"Krankheit"_s);
    // 10 to 16 March is seven whole days, and a full seven is named as a week.
    EXPECT_EQ(f.row(1).duration, u"1 Woche"_s);
    EXPECT_EQ(f.row(1).pill.text, u"Vergangen"_s);
    EXPECT_EQ(f.row(2).duration, u"5 Tage"_s);
    // 3 to 7 March runs from Monday to Friday, so all five days are working days.
    EXPECT_TRUE(f.row(2).subtitle.endsWith(u"07.03.2025 · 5 Arbeitstage"_s)) << f.row(2).subtitle.toStdString();
    // The length is that of the whole absence, not of its part in the selected year: 2 days in
    // December and 12 in January make 14.
    EXPECT_EQ(f.row(3).duration, u"2 Wochen"_s);
    EXPECT_EQ(f.section->listSubtitle(), u"4 Einträge · 2025"_s);
    QDir().mkpath(QCoreApplication::applicationDirPath() + u"/screenshots"_s);
    EXPECT_TRUE(lumrik::test::saveAudited(f.page.window.grab().toImage(), &f.page.window,
                                         QCoreApplication::applicationDirPath() + u"/screenshots/absence_section.png"_s));

    // The absence from 30 December to 12 January touches 2024 as well; the other rows lie wholly
    // in 2025.
    f.section->setSelectedYear(2024);
    ASSERT_EQ(f.section->model()->rowCount(), 1) << "the New Year absence is listed in both years";
    EXPECT_EQ(f.row(0).absence.id, 3);

    // approveRow takes a row number of the selected year. Without switching back, row 0 would be
    // absence 3, not the request with id 4.
    f.section->setSelectedYear(2025);
    f.section->approveRow(0);
    ASSERT_EQ(f.approved.size(), 1u);
    EXPECT_EQ(f.approved[0].id, 4);
}

TEST(AbsenceSection, DeleteQuestionsFollowStatusAndRights)
{
    // The newest comes first, so row 0 is the open request and row 1 the March absence without a
    // status. The same two rows are shown to three kinds of user.
    const std::vector<TherapistAbsence> rows{absence(1, DateTime::local(2025, 6, 2), DateTime::local(2025, 6, 3), "Urlaub", "requested"),
                                             absence(2, DateTime::local(2025, 3, 3), DateTime::local(2025, 3, 4))};
    {
        SectionPage requester({.absences = rows, .canAdd = true, .requestOnly = true});
        EXPECT_TRUE(requester.row(0).editable);
        EXPECT_FALSE(requester.row(1).editable) << "request-only users change their own requests only";
        // deleteRow waits for the answer to its question. Detaching it lets the test go on and
        // press the button itself.
        detach(requester.section->deleteRow(0));
        EXPECT_TRUE(plan_test::cardText(&requester.page.window).contains(u"Antrag zurückziehen"_s));
        ASSERT_TRUE(plan_test::clickInCard(&requester.page.window, u"Zurückziehen"_s));
        ASSERT_EQ(requester.deleted.size(), 1u);
        detach(requester.section->deleteRow(1));
        // The first dialog is closed by now, so a card found here could come only from the second
        // call, which must not ask about a row the user may not change.
        EXPECT_EQ(plan_test::topCard(&requester.page.window), nullptr);
    }
    {
        SectionPage moderator({.absences = rows, .canAdd = true, .canApprove = true});
        detach(moderator.section->deleteRow(0));
        // The same request gets another question here: someone who may approve rejects it, whereas
        // its requester withdraws it.
        EXPECT_TRUE(plan_test::cardText(&moderator.page.window).contains(u"Antrag ablehnen"_s));
        ASSERT_TRUE(plan_test::clickInCard(&moderator.page.window, u"Abbrechen"_s));
        // Cancelling must leave onDelete uncalled. That also keeps the list empty, so the single
        // entry checked below belongs to the second question.
        EXPECT_TRUE(moderator.deleted.empty());
        detach(moderator.section->deleteRow(1));
        EXPECT_TRUE(plan_test::cardText(&moderator.page.window).contains(u"Bist du sicher, dass du diese Abwesenheit löschen möchtest?"_s));
        ASSERT_TRUE(plan_test::clickInCard(&moderator.page.window, u"Löschen"_s));
        ASSERT_EQ(moderator.deleted.size(), 1u);
        EXPECT_EQ(moderator.deleted[0].id, 2);
    }
    {
        // No rights are set, so neither changing nor approving is offered, not even for the open
        // request.
        SectionPage reader({.absences = rows});
        EXPECT_FALSE(reader.row(0).editable);
        EXPECT_FALSE(reader.row(0).approvable);
        detach(reader.section->editRow(0));
        EXPECT_EQ(plan_test::topCard(&reader.page.window), nullptr) << "rows are inert without the right";
    }
}

TEST(AbsenceSection, TheEditDialogOfARequestOpensWithTheStoredValues)
{
    // The reason is stored untidily on purpose: the form has to recognise it, and saving has to
    // write it back in its standard spelling.
    SectionPage f({.absences = {absence(1, DateTime::local(2025, 6, 2), DateTime::local(2025, 6, 3, 23, 59), " krankheit ", "requested")},
                   .canAdd = true});
    detach(f.section->editRow(0));
    QWidget* card = plan_test::topCard(&f.page.window);
    ASSERT_NE(card, nullptr);
    EXPECT_EQ(qobject_cast<DialogAlertContent*>(card)->title(), u"Antrag bearbeiten"_s);
    auto* form = card->findChild<AddOrUpdateAbsence*>();
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->state().reason, AbsenceReason::sickness);
    // A whole day is stored as 00:00 to 23:59, and the form shows these times as they are.
    EXPECT_EQ(form->state().startTime, (TimeOfDay{0, 0}));
    EXPECT_EQ(form->state().endTime, (TimeOfDay{23, 59}));
    // Changes the date alone. The time of 23:59 is kept, which gives 4 June 23:59 in the saved
    // absence.
    form->setEndDate(QDate(2025, 6, 4));
    form->submit();
    // Gives the waiting edit the chance to finish and call onEdit before the result is read.
    KitWindow::settle();
    ASSERT_EQ(f.edited.size(), 1u);
    EXPECT_EQ(f.edited[0].reason, u"Krankheit"_s);
    EXPECT_EQ(f.edited[0].endDate, DateTime::local(2025, 6, 4, 23, 59));
    // Editing an open request must not settle it. A missing status turns into an empty text here
    // and fails the comparison.
    EXPECT_EQ(f.edited[0].status.value_or(QString()), u"requested"_s);
}

// The dialog's date buttons show the whole date ("28.11.2023"), in a wide window and in the narrowest, and
// the audit finds no text cut in the form.
TEST(AbsenceSection, TheFormShowsWholeDatesWideAndNarrow)
{
    struct Case {
        const char* name;
        int width;
    };
    for (const Case& c : {Case{"wide", 1100}, Case{"narrow", 360}}) {
        SCOPED_TRACE(c.name);
        SectionPage f({.absences = {absence(1, DateTime::local(2023, 11, 28, 14, 30), DateTime::local(2023, 11, 28, 15, 30),
                                            "Sonstiges", "requested")},
                       .canAdd = true});
        // The width is set before the dialog opens, so that the dialog is laid out for it.
        f.page.window.resize(c.width, 800);
        KitWindow::settle();
        // The absence lies in 2023 while the clock says 2025; until its year is selected, row 0
        // does not exist.
        f.section->setSelectedYear(2023);
        detach(f.section->editRow(0));
        QWidget* card = plan_test::topCard(&f.page.window);
        ASSERT_NE(card, nullptr);
        auto* form = card->findChild<AddOrUpdateAbsence*>();
        ASSERT_NE(form, nullptr);
        // A date picked after the dialog opened, as the picker sets it.
        form->setEndDate(QDate(2023, 11, 29));
        KitWindow::settle();
        int dates = 0;
        for (KitButton* button : form->findChildren<KitButton*>()) {
            // Picks out the date buttons by the year in their text; buttons showing a time have
            // none.
            if (!button->text().contains(u".2023"_s))
                continue;
            ++dates;
            // A button narrower than its size hint would cut its text. One pixel is allowed for
            // rounding.
            EXPECT_GE(button->width() + 1, button->sizeHint().width()) << button->text().toStdString();
        }
        // Start and end. Without this count the loop above would also pass if it had found no date
        // button.
        EXPECT_EQ(dates, 2);
        QDir().mkpath(QCoreApplication::applicationDirPath() + u"/screenshots"_s);
        lumrik::test::saveAudited(f.page.window.grab().toImage(), &f.page.window,
                                  QCoreApplication::applicationDirPath() + u"/screenshots/absence_dialog_"_s
                                      + QString::fromUtf8(c.name) + u".png"_s);
        // Findings elsewhere in the window are left out, since this test judges the form alone.
        for (const lumrik::test::UiFinding& finding : lumrik::test::auditWindow(&f.page.window)) {
            if (finding.path.contains(u"AddOrUpdateAbsence"_s))
                ADD_FAILURE() << finding.describe().toStdString();
        }
    }
}

TEST(AbsenceRulesTz, PartOfADayCountsInHoursAndLongerAbsencesInDays)
{
    struct Case {
        const char* name;
        DateTime start;
        DateTime end;
        QString duration;
    };
    // Below an hour the label counts minutes, below a day hours with at most one decimal here, and
    // from a whole day on days. An end at 23:59 completes its day: 00:00 to 23:59 is "1 Tag", not
    // almost 24 hours, while 00:00 to 12:00 stays "12 Std.".
    const Case cases[] = {
        {"one hour in the afternoon", DateTime::local(2026, 12, 16, 14, 30), DateTime::local(2026, 12, 16, 15, 30), u"1 Std."_s},
        {"two and a half hours", DateTime::local(2026, 12, 16, 8), DateTime::local(2026, 12, 16, 10, 30), u"2,5 Std."_s},
        {"three quarters of an hour", DateTime::local(2026, 12, 16, 9), DateTime::local(2026, 12, 16, 9, 45), u"45 Min."_s},
        {"from midnight to noon", DateTime::local(2026, 12, 16), DateTime::local(2026, 12, 16, 12), u"12 Std."_s},
        {"the whole day", DateTime::local(2026, 12, 16), DateTime::local(2026, 12, 16, 23, 59), u"1 Tag"_s},
        {"three whole days", DateTime::local(2026, 12, 14), DateTime::local(2026, 12, 16, 23, 59), u"3 Tage"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(absenceDurationLabel(c.start, c.end), c.duration);
    }
    TherapistAbsence doctor;
    doctor.startDate = DateTime::local(2026, 12, 16, 14, 30);
    doctor.endDate = DateTime::local(2026, 12, 16, 15, 30);
    // The weekdays count from 0 for Monday. 16 December 2026 is a Wednesday and thus a working
    // day, so the missing count of working days checked below comes from the absence being shorter
    // than a day.
    const QString subtitle = absenceSubtitle(doctor, {0, 1, 2, 3, 4});
    EXPECT_TRUE(subtitle.endsWith(u"16.12.2026, 14:30 – 15:30 Uhr · 1 Std."_s)) << subtitle.toStdString();
    EXPECT_FALSE(subtitle.contains(u"Arbeitstag"_s));
}

TEST(AbsenceRulesTz, DaysAreCalendarDaysAcrossClockChanges)
{
    // Monday to Sunday around the autumn change (26.10.2025) and the week after (02.11.2025 is a Sunday).
    EXPECT_EQ(absenceDurationLabel(DateTime::local(2025, 10, 20), DateTime::local(2025, 10, 26, 23, 59)), u"1 Woche"_s);
    EXPECT_EQ(absenceDurationLabel(DateTime::local(2025, 10, 27), DateTime::local(2025, 11, 2, 23, 59)), u"1 Woche"_s);
    // In a zone that goes to summer time on 30 March, this week is an hour short: 166 hours and 59
    // minutes. Dividing by 24 and dropping the rest would give six days, so the days have to be
    // counted by date.
    EXPECT_EQ(absenceDurationLabel(DateTime::local(2025, 3, 24), DateTime::local(2025, 3, 30, 23, 59)), u"1 Woche"_s);
    EXPECT_EQ(absenceDurationLabel(DateTime::local(2025, 3, 3), DateTime::local(2025, 3, 3, 23, 59)), u"1 Tag"_s);
    const std::set<int> weekdays{0, 1, 2, 3, 4};
    // Fourteen dates hold two full working weeks, 2 x 5 = 10. The extra hour in autumn and the
    // missing one in spring must not add or lose a day.
    EXPECT_EQ(absenceWorkingDays(DateTime::local(2025, 10, 20), DateTime::local(2025, 11, 2, 23, 59), weekdays), 10);
    EXPECT_EQ(absenceWorkingDays(DateTime::local(2025, 3, 24), DateTime::local(2025, 4, 6, 23, 59), weekdays), 10);
}
