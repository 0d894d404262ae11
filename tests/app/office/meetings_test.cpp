// The practice's weekly meetings against the embedded backend: creating (toast with the first day in the
// calendar), failing, changing and deleting them through the section, their order and the editor's start.
#include <gtest/gtest.h>

#include "app/data/database/daos/therapist_meeting_dao.h"
#include "app/ui/office/screens/office/meetings_section.h"
#include "app/ui/office/screens/office/office_view_model.h"
#include "tests/app/therapists/therapist_detail_world.h"
#include "tests/app/views/kit_support.h"

using namespace Qt::StringLiterals;
using namespace therapist_test;

namespace {

// Sets up the practice's view model on the world of the therapist tests. Its functions point into
// the world's database and services, so the view model may only work while those exist.
struct MeetingsWorld : TherapistDetailWorld {
    std::shared_ptr<OfficeViewModel> viewModel;

    MeetingsWorld()
    {
        // Wednesday, 5 March 2025.
        now.setMicros(DateTime::local(2025, 3, 5, 10).microsecondsSinceEpoch());
        load();
        // The id and the DAO pointer are copied into the functions below, which therefore need no
        // access to this.
        const qint64 office = officeA;
        TherapistMeetingDao* dao = &database.db->therapistMeetingDao();
        viewModel = std::make_shared<OfficeViewModel>(OfficeViewModel::Dependencies{
            .meetings = children.observe<TherapistMeeting>(),
            .officeId = [office] { return answerId(office); },
            .children = sync_test::unowned(children),
            .storeLocally = [dao](TherapistMeeting meeting) { return dao->insertOrUpdate(std::move(meeting)); },
            .removeLocally = [dao](qint64 id) { return dao->deleteById(id); },
            .toasts = toasts,
            .clock = &now,
        });
        viewModel->setDialogParent(screen.get());
        // Lets the work started by loading and by the new view model finish before a test begins.
        settle();
    }

    // This body runs before the base class is destroyed, so the view model lets go while the
    // database and services it uses are still there.
    ~MeetingsWorld() { viewModel->dispose(); }

    // Sorting by id gives the order of creation, so rows[0] is the meeting saved first. Rows
    // marked as deleted are included.
    std::vector<Row> remoteMeetings() { return run(service.from(u"therapist_meetings"_s).select().order(u"id"_s).list()); }
};

// The meeting has no id and so counts as never stored. It lasts one hour, so the start hour must
// stay below 23 for the end to fall on the same day.
TherapistMeeting meeting(qint64 weekday, TimeOfDay start, QString title = {})
{
    TherapistMeeting m;
    m.weekday = weekday;
    m.startTime = start;
    m.endTime = {start.hour + 1, start.minute};
    m.title = std::move(title);
    return m;
}

} // namespace

TEST(OfficeMeetings, CreatingNamesTheFirstDayInTheCalendar)
{
    MeetingsWorld world;
    // Weekdays count from Monday as 0. From Wednesday the 5th the next Monday is the 10th, while
    // weekday 2 is today and counts at once, even though 08:00 has already passed at the clock's
    // 10:00.
    world.run(world.viewModel->onSaveMeeting(0, {9, 0}, {10, 0}, u"  Team-Besprechung "_s));
    world.run(world.viewModel->onSaveMeeting(2, {8, 0}, {8, 30}, QString()));
    world.settle();
    EXPECT_EQ(world.shownToasts(), QStringList({u"info: Meeting erstellt — im Kalender ab Montag, 10.03.2025."_s,
                                                u"info: Meeting erstellt — im Kalender ab Mittwoch, 05.03.2025."_s}));
    const std::vector<Row> rows = world.remoteMeetings();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0]["title"], "Team-Besprechung");
    // A meeting of the whole practice belongs to no single therapist.
    EXPECT_TRUE(rows[0]["therapist_id"].is_null());
    EXPECT_EQ(rows[0]["start_time"], "09:00:00");
    EXPECT_EQ(rows[1]["title"], "") << "an empty title stays empty";
    ASSERT_EQ(world.viewModel->state().meetings.size(), 2u);

    world.clearToasts();
    // Only the next table request on therapist_meetings fails. The row count read afterwards shows
    // that nothing was left behind on the backend.
    world.controls.failNext(1, BackendError(u"offline"_s), {.kind = RequestKind::Table, .target = u"therapist_meetings"_s});
    world.run(world.viewModel->onSaveMeeting(1, {9, 0}, {10, 0}, u"Fällt aus"_s));
    EXPECT_EQ(world.shownToasts(), QStringList{u"error: Meeting konnte nicht erstellt werden."_s});
    EXPECT_EQ(world.remoteMeetings().size(), 2u);
}

TEST(OfficeMeetings, NextOccurrenceCountsCalendarDaysFromToday)
{
    MeetingsWorld world;
    struct Case {
        int weekday;
        QDate want;
    };
    // The distance is (weekday - today) modulo 7 with today as 2: weekday 2 gives 0 days, 1 gives
    // 6 and so the 11th, 0 gives 5 and 6 gives 4. The result is the start of that day, without the
    // clock's 10:00.
    for (const Case& c : {Case{2, QDate(2025, 3, 5)}, Case{1, QDate(2025, 3, 11)}, Case{0, QDate(2025, 3, 10)},
                          Case{6, QDate(2025, 3, 9)}}) {
        SCOPED_TRACE(c.weekday);
        const DateTime day = world.viewModel->nextOccurrenceOfWeekday(c.weekday);
        EXPECT_EQ(day.toQDate(), c.want);
        EXPECT_EQ(day.toQDateTime().time(), QTime(0, 0));
    }
}

TEST(OfficeMeetings, TheSectionChangesAndDeletesThroughTheViewModel)
{
    MeetingsWorld world;
    world.run(world.viewModel->onSaveMeeting(1, {8, 0}, {9, 0}, u"Dienstag"_s));
    world.run(world.viewModel->onSaveMeeting(0, {16, 0}, {17, 0}, QString()));
    world.settle();
    OfficeViewModel* vm = world.viewModel.get();
    // The section's callbacks only start the view model's work and do not wait for it, so each
    // action below needs settle() before its result can be checked.
    MeetingsSection section(vm->state().meetings,
                            {.onSave = {},
                             .onUpdate = [vm](TherapistMeeting m) { detach(vm->onUpdateMeeting(std::move(m))); },
                             .onDelete = [vm](TherapistMeeting m) { detach(vm->onDeleteMeeting(std::move(m))); }});
    std::optional<TherapistMeeting> opened;
    MeetingsSection::Save save;
    // Takes the place of the editor: it keeps the meeting and the save function it is handed, so
    // the test can answer as the user would.
    section.setOpenEditor([&](std::optional<TherapistMeeting> m, MeetingsSection::Save s) {
        opened = std::move(m);
        save = std::move(s);
    });
    ASSERT_EQ(section.model()->rowCount(), 2);
    EXPECT_EQ(section.model()->data(section.model()->index(0, 0), Qt::DisplayRole).toString(), u"Meeting"_s)
        << "Monday 16:00 before Tuesday 08:00, an empty title listed as Meeting";

    // Copied before the change, because the id and the creation time are compared with the stored
    // row afterwards.
    const TherapistMeeting monday = *section.model()->meetingAt(0);
    section.editRow(0);
    ASSERT_TRUE(opened);
    ASSERT_TRUE(save);
    world.clearToasts();
    save(u"Fallbesprechung"_s, 4, {13, 0}, {13, 45});
    world.settle();
    EXPECT_EQ(world.shownToasts(), QStringList{u"info: Meeting aktualisiert."_s});
    const Row changed = world.run(
        world.service.from(u"therapist_meetings"_s).select().eq(u"id"_s, *monday.id).single());
    EXPECT_EQ(changed["title"], "Fallbesprechung");
    EXPECT_EQ(changed["weekday"], 4);
    EXPECT_EQ(DateTime::parse(QString::fromStdString(changed["created_at"].get<std::string>())).microsecondsSinceEpoch(),
              monday.createdAt.microsecondsSinceEpoch())
        << "the creation time stays";

    // The section does not follow the view model by itself and has to be given the new list. The
    // edited meeting is now on Friday, so row 0 is the Tuesday one.
    section.setMeetings(vm->state().meetings);
    world.clearToasts();
    section.deleteRow(0);
    world.settle();
    EXPECT_EQ(world.shownToasts(), QStringList{u"info: Meeting gelöscht."_s});
    const std::vector<Row> rows = world.remoteMeetings();
    // Deleting only marks the row: it stays on the backend with deleted set, while the view
    // model's list drops it.
    int deleted = 0;
    for (const Row& row : rows)
        deleted += row["deleted"].get<bool>() ? 1 : 0;
    EXPECT_EQ(deleted, 1);
    EXPECT_EQ(vm->state().meetings.size(), 1u);

    world.clearToasts();
    // meeting() sets no id, so there is no stored row to change or delete, and not even an error
    // is shown.
    world.run(vm->onUpdateMeeting(meeting(0, {9, 0})));
    world.run(vm->onDeleteMeeting(meeting(0, {9, 0})));
    EXPECT_TRUE(world.shownToasts().isEmpty()) << "a meeting never stored is left alone";
}

TEST(MeetingEditor, StartsOnMondayNineToTenAndKeepsAStoredMeeting)
{
    lumrik::test::registerKitFonts();
    MeetingEditor fresh(std::nullopt);
    EXPECT_EQ(fresh.weekday(), 0);
    EXPECT_EQ(fresh.startTime(), (TimeOfDay{9, 0}));
    EXPECT_EQ(fresh.endTime(), (TimeOfDay{10, 0}));
    EXPECT_EQ(fresh.title(), QString());

    // The blanks around the title are removed when the editor takes over the meeting, not only
    // when it is saved.
    TherapistMeeting stored = meeting(3, {14, 30}, u" Supervision "_s);
    MeetingEditor editing(stored);
    EXPECT_EQ(editing.weekday(), 3);
    EXPECT_EQ(editing.startTime(), (TimeOfDay{14, 30}));
    EXPECT_EQ(editing.title(), u"Supervision"_s);
    // The chips stand in weekday order from Monday, so index 5 selects weekday 5. The cast is
    // unchecked and relies on each chip being a button.
    static_cast<QAbstractButton*>(editing.weekdayChips()[5])->click();
    EXPECT_EQ(editing.weekday(), 5);

    // Sorted by weekday first and start time second: both Monday meetings come before Tuesday
    // 08:00, and 07:30 comes before 16:00.
    EXPECT_EQ(sortedMeetings({meeting(1, {8, 0}), meeting(0, {16, 0}), meeting(0, {7, 30})})[0].startTime,
              (TimeOfDay{7, 30}));
    EXPECT_EQ(meetingTimeRange(stored), u"14:30–15:30"_s);
    EXPECT_EQ(meetingWeekdayShort(3), u"Do"_s);
}
