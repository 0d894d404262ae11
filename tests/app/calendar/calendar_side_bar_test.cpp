// The calendar's sidebar: its width, the open requests line, the therapist chips with their role
// tooltips (only with two or more therapists) and the weekend switch's row.

#include <gtest/gtest.h>

#include <QTest>

#include "app/ui/office/screens/calendar/calendar_side_bar.h"
#include "app/ui/office/screens/calendar/mini_calendar.h"
#include "platform/time/fake_scheduler.h"
#include "tests/support/event_loop.h"
#include "tests/support/fake_time.h"

using namespace Qt::StringLiterals;

namespace calendar_side_bar_test {

// The roles are one comma-separated string, as in "sport_therapist,physiotherapist". The last name
// is the same for all, because no test here depends on it.
Therapist therapistOf(qint64 id, const char* first, const char* roles, const char* gender)
{
    Therapist t;
    t.id = id;
    t.firstName = QString::fromUtf8(first);
    t.lastName = u"Berg"_s;
    t.roles = QString::fromUtf8(roles);
    t.gender = QString::fromUtf8(gender);
    return t;
}

// Sets just the two fields that the count of open requests looks at.
AppointmentWithDetails withStatus(const char* status, bool deleted = false)
{
    AppointmentWithDetails a;
    a.appointment.status = QString::fromUtf8(status);
    a.appointment.deleted = deleted;
    return a;
}

TEST(CalendarSideBar, OpenRequestsAndWidth)
{
    EXPECT_EQ(calendar_side_bar::openRequestsText(1), u"1 offene Terminanfrage"_s);
    EXPECT_EQ(calendar_side_bar::openRequestsText(2), u"2 offene Terminanfragen"_s);
    // Two of the four count: the deleted request and the planned appointment drop out.
    EXPECT_EQ(calendar_side_bar::openRequestCount({withStatus("requested"), withStatus("requested", true),
                                                   withStatus("planned"), withStatus("requested")}),
              2);
    EXPECT_EQ(calendar_side_bar::openRequestCount({}), 0);
    // The bar in the last test shows the same two widths, 280 px with one therapist and 294 px
    // once the second one is added.
    EXPECT_EQ(calendar_side_bar::width(true), 294);
    EXPECT_EQ(calendar_side_bar::width(false), 280);
}

TEST(CalendarSideBar, RoleTooltipsFollowTheGender)
{
    struct Case { TherapistRole role; bool female; QString text; };
    // Gender changes only the job title before the dash; the description of the services after it
    // is the same in both physiotherapist rows.
    const Case cases[] = {
        {TherapistRole::physiotherapist, true, u"Physiotherapeutin — Physiotherapie & Krankengymnastik"_s},
        {TherapistRole::physiotherapist, false, u"Physiotherapeut — Physiotherapie & Krankengymnastik"_s},
        {TherapistRole::heilpraktiker, true, u"Heilpraktikerin — Heilpraktiker-Leistungen (GebüH/GOÄ)"_s},
        {TherapistRole::sportTherapist, false, u"Sporttherapeut — Reha-Training & Prävention"_s},
    };
    for (const Case& c : cases)
        EXPECT_EQ(calendar_side_bar::roleTooltip(c.role, c.female), c.text);
}

// The same bar gets two sets of values in turn, so the test also covers chips, weekend row and
// requests line appearing on a bar that is already shown.
TEST(CalendarSideBarTz, ChipsWeekendRowAndRequests)
{
    FakeClock clock(DateTime::local(2025, 3, 5, 10).microsecondsSinceEpoch());
    FakeScheduler scheduler(clock);
    QList<std::pair<qint64, bool>> toggled;
    int requests = 0;
    // A therapist's id is optional, so a missing one would be recorded as 0.
    CalendarSideBar bar({.onTherapistToggled = [&](const Therapist& t, bool on) { toggled << std::pair(t.id.value_or(0), on); },
                         .onRequests = [&] { ++requests; }},
                        clock, scheduler);
    bar.resize(294, 900);
    bar.show();

    CalendarSideBar::Values values;
    values.therapists = {therapistOf(1, "Anna", "physiotherapist", "female")};
    values.selectedIds = {1};
    values.selectedDate = DateTime::local(2025, 3, 5);
    bar.setValues(values);
    lumrik::test::drainEvents();
    EXPECT_TRUE(bar.chips().isEmpty()) << "one therapist: no filter";
    // isVisibleTo asks about the row's own state relative to the bar, so the answer does not
    // depend on whether the window is really on screen.
    EXPECT_FALSE(bar.weekendRow()->isVisibleTo(&bar));
    EXPECT_TRUE(bar.requestsText().isEmpty());
    // The bar was resized to 294 px above. Setting the values brings it to 280, so it sets its own
    // width.
    EXPECT_EQ(bar.width(), 280);

    // Only the list of therapists grows. The selected ids still hold just 1, so the new chip has
    // to start unselected.
    values.therapists << therapistOf(2, "Ben", "sport_therapist,physiotherapist", "male");
    values.weekendSwitchShown = true;
    values.showWeekends = true;
    values.openRequests = 2;
    bar.setValues(values);
    lumrik::test::drainEvents();
    // The chips are fetched after the new values, since there were none before.
    const QList<SelectableTherapist*> chips = bar.chips();
    // An assert, because the lines below index into the list.
    ASSERT_EQ(chips.size(), 2);
    EXPECT_TRUE(chips[0]->isSelected());
    EXPECT_FALSE(chips[1]->isSelected());
    EXPECT_EQ(chips[0]->roleTooltips(), QStringList{u"Physiotherapeutin — Physiotherapie & Krankengymnastik"_s});
    // One tooltip per role: this therapist has two in his comma-separated string.
    EXPECT_EQ(chips[1]->roleTooltips().size(), 2);
    EXPECT_TRUE(bar.weekendRow()->isVisibleTo(&bar));
    EXPECT_EQ(bar.requestsText(), u"2 offene Terminanfragen"_s);
    EXPECT_EQ(bar.width(), 294);

    // A click reports the opposite of the chip's current state: the unselected second chip gives
    // true, the selected first one false. The list keeps the click order, so therapist 2 comes
    // first.
    QTest::mouseClick(chips[1], Qt::LeftButton);
    QTest::mouseClick(chips[0], Qt::LeftButton);
    EXPECT_EQ(toggled, (QList<std::pair<qint64, bool>>{{2, true}, {1, false}}));
    // The mini calendar takes its month from the selected date in the values.
    EXPECT_EQ(bar.miniCalendar()->monthTitle(), u"März 2025"_s);
}

} // namespace calendar_side_bar_test
