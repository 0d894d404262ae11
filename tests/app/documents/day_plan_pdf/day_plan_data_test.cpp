// The day plan's data: which appointments become tiles and how they share a column, the working time
// without absences, the meetings of the day, the time window and the colours.

#include <gtest/gtest.h>

#include "app/data/documents/day_plan_pdf/day_plan_pdf_data.h"
#include "tests/app/documents/day_plan_pdf/day_plan_sample.h"

using namespace Qt::StringLiterals;
using day_plan_test::appointment;
using day_plan_test::at;
using day_plan_test::blocker;
using day_plan_test::planDay;
using day_plan_test::therapist;

namespace {

// Handed to the builder as its reference time. It lies after every appointment passed through
// columnsOf, and no test using that helper checks isPast, so the exact hour does not matter.
const DateTime kEvening = at(20, 0);

// Fixes the day, the reference time and the roster mode, so a case varies only in its appointments
// and therapists. In roster mode the sample's shift gives the working time, 08:00 to 16:00 unless
// changed.
QList<DayPlanColumn> columnsOf(const std::vector<AppointmentWithDetails>& appointments,
                               const std::vector<TherapistWithDetails>& therapists)
{
    return buildDayPlanColumns(appointments, planDay(), kEvening, SchedulingMode::roster, therapists);
}

// A start and an end on the plan's day; an end after midnight cannot be expressed here.
struct Span {
    int startHour, startMinute, endHour, endMinute;
};

} // namespace

TEST(DayPlanData, OverlappingTilesShareTheirClusterInLanes)
{
    struct Case {
        const char* name;
        QList<Span> spans;
        // Listed by start time, the order of the built entries, not the order in which the
        // appointments are handed over.
        QList<std::pair<int, int>> lanes; // lane, lane count
    };
    // Times are hour, minute, hour, minute. In the first case the third tile starts at 10:00, when
    // the first is over, but the second runs until 10:30, so it joins the cluster and all three
    // get a lane count of 3. A start equal to the running end opens a new cluster, hence {0, 1}
    // twice. In the third case the 10:00 tile gets lane 2 although lane 1 is free from 09:30,
    // because each tile of a cluster keeps a lane of its own.
    const QList<Case> cases{
        {"third starts before the running end", {{9, 0, 10, 0}, {9, 30, 10, 30}, {10, 0, 11, 0}}, {{0, 3}, {1, 3}, {2, 3}}},
        {"back to back", {{9, 0, 10, 0}, {10, 0, 11, 0}}, {{0, 1}, {0, 1}}},
        {"lanes are not reused", {{9, 0, 12, 0}, {9, 0, 9, 30}, {10, 0, 10, 30}}, {{0, 3}, {1, 3}, {2, 3}}},
        {"a lone tile", {{9, 0, 9, 30}}, {{0, 1}}},
    };
    for (const Case& c : cases) {
        std::vector<AppointmentWithDetails> appointments;
        // Given in reverse: the builder sorts by start.
        for (qsizetype i = c.spans.size() - 1; i >= 0; --i) {
            const Span& s = c.spans[i];
            appointments.push_back(appointment(1, at(s.startHour, s.startMinute), at(s.endHour, s.endMinute)));
        }
        const QList<DayPlanColumn> columns = columnsOf(appointments, {therapist(1, u"Anna"_s, u"Berg"_s)});
        ASSERT_EQ(columns.size(), 1);
        // Must stop the test on a mismatch, as the loop below indexes entries by the expected
        // count.
        ASSERT_EQ(columns[0].entries.size(), c.lanes.size()) << c.name;
        for (qsizetype i = 0; i < c.lanes.size(); ++i) {
            EXPECT_EQ(columns[0].entries[i].lane, c.lanes[i].first) << c.name << " #" << i;
            EXPECT_EQ(columns[0].entries[i].laneCount, c.lanes[i].second) << c.name << " #" << i;
        }
    }
}

TEST(DayPlanData, EntriesTheirTextsAndWhatCounts)
{
    std::vector<AppointmentWithDetails> appointments;
    // Ends at 00:30 on the following day, and the names carry blanks that must be trimmed before
    // the initial is taken.
    AppointmentWithDetails late = appointment(1, at(23, 0), at(0, 30, 1), u" Max "_s, u" Muster "_s);
    // The blank name in the middle must vanish without leaving a separator: the expected text is
    // "KG, MT".
    late.treatments = {Treatment{.name = u" KG "_s}, Treatment{.name = u" "_s}, Treatment{.name = u"MT"_s}};
    late.room = Room{.name = u" Raum 2 "_s};
    late.appointment.homeVisit = true;
    appointments.push_back(late);
    AppointmentWithDetails cancelled = appointment(1, at(9, 0), at(9, 30));
    cancelled.appointment.status = u"canceledByPatient"_s;
    appointments.push_back(cancelled);
    AppointmentWithDetails deleted = appointment(1, at(10, 0), at(10, 30));
    deleted.appointment.deleted = true;
    appointments.push_back(deleted);
    // One blocker with a note and one without, to cover both the composed title and its fallback.
    appointments.push_back(blocker(1, at(11, 0), at(11, 30), u" Teamrunde "_s));
    appointments.push_back(blocker(1, at(12, 0), at(12, 30)));
    // Added after later appointments but expected as entries[0]. The empty first name must give
    // "Solo" alone, with no initial or dot in front.
    appointments.push_back(appointment(1, at(8, 0), at(8, 30), u""_s, u"Solo"_s));
    appointments.push_back(appointment(2, at(8, 0), at(8, 30))); // a therapist not selected

    // The creation time of 10:00 splits the day: the tile ending at 08:30 is past, the blocker
    // starting at 11:00 is not.
    DayPlanPdfData data = buildDayPlanPdfData({.appointments = appointments,
                                               .createdAt = at(10, 0),
                                               .date = planDay(),
                                               .schedulingMode = SchedulingMode::roster,
                                               .therapists = {therapist(1, u"Anna"_s, u"Berg"_s)}});
    ASSERT_EQ(data.columns.size(), 1);
    const QList<DayPlanEntry>& entries = data.columns[0].entries;
    ASSERT_EQ(entries.size(), 4) << "cancelled and deleted appointments and other therapists' are left out";
    // Four entries remain, two of them blockers, which leaves the 08:00 and the 23:00 appointment.
    EXPECT_EQ(data.appointmentCount(), 2) << "blockers do not count";

    const DayPlanEntry& solo = entries[0];
    EXPECT_EQ(solo.shortTitle, u"Solo"_s);
    EXPECT_TRUE(solo.isPast);

    const DayPlanEntry& team = entries[1];
    EXPECT_EQ(team.kind, DayPlanEntryKind::blocker);
    // The trimmed note follows the fixed wording in the title and stands alone in the short title.
    // Without a note these become "Freier Termin" and "Frei".
    EXPECT_EQ(team.title, u"Freier Termin · Teamrunde"_s);
    EXPECT_EQ(team.shortTitle, u"Teamrunde"_s);
    EXPECT_TRUE(team.statusLabel.isEmpty());
    EXPECT_FALSE(team.isPast);

    EXPECT_EQ(entries[2].title, u"Freier Termin"_s);
    EXPECT_EQ(entries[2].shortTitle, u"Frei"_s);

    const DayPlanEntry& night = entries[3];
    // Spans are minutes since midnight, so 23:00 is 1380 and the end is cut to 1440. The time
    // label below still shows the real end, 00:30.
    EXPECT_EQ(night.span, (DayPlanSpan{23 * 60, 1440})) << "an end on the next day ends the day";
    EXPECT_EQ(night.timeLabel, u"23:00 – 00:30"_s);
    EXPECT_EQ(night.shortTitle, u"M. Muster"_s);
    EXPECT_EQ(night.treatments, u"KG, MT"_s);
    EXPECT_EQ(night.room, u"Raum 2"_s);
    EXPECT_TRUE(night.isHomeVisit);
    EXPECT_FALSE(night.statusLabel.isEmpty());
}

TEST(DayPlanData, WorkingTimeLosesItsAbsencesWhichShowOnlyInsideIt)
{
    struct Case {
        const char* name;
        QString reason;
        std::pair<int, int> absence; // hours
        QList<DayPlanSpan> working;
        QList<DayPlanLabeledSpan> absences;
    };
    // The shift is 480 to 960 in minutes. An absence from 12 to 20 is 720 to 1200 and is cut to
    // 720 to 960, leaving 480 to 720 as work. One from 9 to 10 splits the shift in two, and its
    // blank reason is replaced by "Abwesend". One from 17 to 19 does not touch the shift, so it
    // changes nothing and is not listed.
    const QList<Case> cases{
        {"afternoon off", u"Fortbildung"_s, {12, 20}, {{480, 720}}, {{{720, 960}, u"Fortbildung"_s}}},
        {"empty reason", u"  "_s, {9, 10}, {{480, 540}, {600, 960}}, {{{540, 600}, u"Abwesend"_s}}},
        {"outside the working time", u"Arzt"_s, {17, 19}, {{480, 960}}, {}},
    };
    for (const Case& c : cases) {
        TherapistWithDetails anna = therapist(1, u"Anna"_s, u"Berg"_s);
        TherapistAbsence absence;
        absence.therapistId = 1;
        absence.startDate = at(c.absence.first, 0);
        absence.endDate = at(c.absence.second, 0);
        absence.reason = c.reason;
        anna.absences.push_back(absence);
        const QList<DayPlanColumn> columns = columnsOf({}, {anna});
        EXPECT_EQ(columns[0].workingSpans, c.working) << c.name;
        EXPECT_EQ(columns[0].absences, c.absences) << c.name;
    }
}

TEST(DayPlanData, MeetingsOfTheDayOnceEach)
{
    // Weekdays count from Monday as 0, so the default 3 is the plan's Thursday. Every meeting runs
    // from 13:00 to 14:00, which is 780 to 840 in minutes.
    auto meeting = [](std::optional<qint64> id, const QString& title, const DateTime& created, int weekday = 3) {
        TherapistMeeting m;
        m.id = id;
        m.title = title;
        m.createdAt = created;
        m.weekday = weekday;
        m.startTime = TimeOfDay{13, 0};
        m.endTime = TimeOfDay{14, 0};
        return m;
    };
    TherapistWithDetails anna = therapist(1, u"Anna"_s, u"Berg"_s);
    TherapistWithDetails ben = therapist(2, u"Ben"_s, u"Roth"_s);
    const TherapistMeeting shared = meeting(5, u" Teamrunde "_s, at(9, 0, -30));
    // Of these four, the one without an id and the one on weekday 2 are left out, and the one with
    // an empty title appears as "Meeting".
    anna.meetings = {shared, meeting(std::nullopt, u"Ohne Id"_s, at(9, 0, -30)), meeting(6, u""_s, at(9, 0, -30)),
                     meeting(7, u"Anderer Tag"_s, at(9, 0, -30), 2)};
    // The same id 5 as in Anna's list, so it must be merged into one entry.
    ben.meetings = {shared};
    EXPECT_EQ(buildDayPlanMeetings(planDay(), {anna, ben}),
              (QList<DayPlanLabeledSpan>{{{780, 840}, u"Teamrunde"_s}, {{780, 840}, u"Meeting"_s}}));

    // Created on Wednesday 11 March: not yet on Monday 9 March, but on Monday 16 March.
    TherapistWithDetails carl = therapist(3, u"Carl"_s, u"Ost"_s);
    // Weekday 0 matches both Mondays asked for below, so only the creation date can tell them
    // apart.
    carl.meetings = {meeting(8, u"Neu"_s, at(9, 0, 6), 0)};
    EXPECT_TRUE(buildDayPlanMeetings(planDay(4), {carl}).isEmpty());
    EXPECT_EQ(buildDayPlanMeetings(planDay(11), {carl}).size(), 1);
}

TEST(DayPlanData, TheWindowCoversEverythingInWholeHoursAtLeastFour)
{
    struct Case {
        Span entries;
        std::pair<int, int> want;
    };
    // Wanted windows are in minutes. 10:15 to 11:10 rounds out to 600 to 720, only two hours, and
    // grows by one on each side to 540 to 780. Near midnight it can grow one way only: 0 to 60
    // becomes 0 to 240, and 1320 to 1440 becomes 1200 to 1440. The last case is already long
    // enough and is just rounded to 07:00 and 20:00.
    const QList<Case> cases{
        {{10, 15, 11, 10}, {540, 780}},
        {{0, 10, 1, 0}, {0, 240}},
        {{22, 30, 23, 40}, {1200, 1440}},
        {{7, 30, 19, 5}, {420, 1200}},
    };
    for (const Case& c : cases) {
        DayPlanColumn column;
        column.entries << DayPlanEntry{.span = {c.entries.startHour * 60 + c.entries.startMinute,
                                                c.entries.endHour * 60 + c.entries.endMinute}};
        EXPECT_EQ(dayPlanTimeWindow({column}, {}), c.want) << c.entries.startHour << ":" << c.entries.startMinute;
    }
    EXPECT_EQ(dayPlanTimeWindow({}, {}), (std::pair{480, 1080})) << "an empty plan";
    // A span of no length counts as nothing, so the default of 08:00 to 18:00 stays instead of a
    // short window around 10:00.
    EXPECT_EQ(dayPlanTimeWindow({DayPlanColumn{}}, {{{600, 600}, u"leer"_s}}), (std::pair{480, 1080}));
}

TEST(DayPlanData, ColoursWrapAroundTheTenPaletteEntries)
{
    // Index 13 wraps to 3. For -1 a plain C++ remainder would give -1, which is outside the
    // palette, so the builder has to bring it back into 0 to 9.
    const QList<DayPlanColumn> columns = columnsOf({}, {therapist(1, u"Anna"_s, u"Berg"_s, 13),
                                                        therapist(2, u" "_s, u"Roth"_s, -1)});
    EXPECT_EQ(QColor::fromRgba(columns[0].color).name(), u"#577dba"_s);
    // The dark colour is each channel at 80 percent: 87 becomes 70, 125 becomes 100 and 186
    // becomes 149.
    EXPECT_EQ(QColor::fromRgba(columns[0].darkColor).name(), u"#466495"_s);
    EXPECT_EQ(QColor::fromRgba(columns[1].darkColor).name(), u"#7d4673"_s) << "a negative index wraps too";
    EXPECT_EQ(columns[0].shortName, u"A. Berg"_s);
    // The blank first name adds no initial.
    EXPECT_EQ(columns[1].shortName, u"Roth"_s);
}
