// The slot layer's window arithmetic: available windows, corner flags across columns and days, fillets,
// the meetings a day shows and the column labels.
#include <gtest/gtest.h>

#include "app/ui/office/screens/calendar/ghost_calendar_geometry.h"

using namespace Qt::StringLiterals;

namespace ghost_calendar_geometry_test {

using namespace slot_geometry;

// Gives minutes since midnight, the unit of each window below: h(8, 30) is 510.
constexpr int h(int hour, int minute = 0)
{
    return hour * 60 + minute;
}

// "TL TR BL BR" with R = rounded, F = flat.
QString corners(const SlotArea& a)
{
    const auto c = [](bool flat) { return QChar(flat ? u'F' : u'R'); };
    // The order of these four letters is what the wanted strings rely on. "RFRF" therefore means
    // an area whose whole right side is flat, and "RRFF" one with a flat bottom.
    return QString() + c(a.flatTopLeft) + c(a.flatTopRight) + c(a.flatBottomLeft) + c(a.flatBottomRight);
}

TEST(SlotWindows, SubtractsAndIntersects)
{
    struct Case {
        const char* name;
        QList<MinuteWindow> base, cuts, want;
    };
    // A cut that begins exactly where a window ends takes nothing away, so 8–12 minus 12–13 stays
    // whole and no empty window is left behind. A cut inside a window splits it, so two cuts in
    // 8–18 leave three pieces.
    const Case cases[] = {
        {"no cuts", {{h(8), h(12)}}, {}, {{h(8), h(12)}}},
        {"absence splits the day", {{h(8), h(17)}}, {{h(14), h(15)}}, {{h(8), h(14)}, {h(15), h(17)}}},
        {"touching cut leaves it", {{h(8), h(12)}}, {{h(12), h(13)}}, {{h(8), h(12)}}},
        {"covering cut removes it", {{h(8), h(12)}, {h(13), h(15)}}, {{h(7), h(12)}}, {{h(13), h(15)}}},
        {"two cuts in one window", {{h(8), h(18)}}, {{h(9), h(10)}, {h(12), h(13)}},
         {{h(8), h(9)}, {h(10), h(12)}, {h(13), h(18)}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(subtractWindows(c.base, c.cuts), c.want);
    }
    // The base windows are passed in the wrong order on purpose of the check: the result has to
    // come out ascending. 11–14 meets 8–12 in 11–12 and 13–18 in 13–14.
    EXPECT_EQ(intersectWindows({{h(13), h(18)}, {h(8), h(12)}}, {{h(11), h(14)}}),
              (QList<MinuteWindow>{{h(11), h(12)}, {h(13), h(14)}}));
    // One absence from 11 to 14 runs across the lunch gap. It is clipped to the available windows,
    // giving two blocks that both carry the label, and the gap from 12 to 13 gets none.
    EXPECT_EQ(absenceBlocks({{h(8), h(12)}, {h(13), h(17)}}, {{h(11), h(14), u"Arzt"_s}}),
              (QList<SlotAbsenceBlock>{{h(11), h(12), u"Arzt"_s}, {h(13), h(14), u"Arzt"_s}}));
}

TEST(SlotWindowsTz, HolidaysCountAsSundays)
{
    const DateTime wednesday = DateTime::local(2025, 10, 29, 9);
    // Weekdays count from 0 for Monday, so Wednesday is 2 and Sunday is 6. The holiday flag
    // overrides the date and gives 6.
    EXPECT_EQ(effectiveWeekday(wednesday, false), 2);
    EXPECT_EQ(effectiveWeekday(wednesday, true), 6);
    EXPECT_EQ(effectiveWeekday(DateTime::local(2025, 10, 26, 23), false), 6);
}

TEST(SlotAreas, FlattensCornersWhereNeighboursContinue)
{
    struct Case {
        const char* name;
        SlotDayColumns day;
        QStringList want; // per area in column order
        QList<SlotFillet> fillets;
    };
    const MinuteWindow morning{h(8), h(12)};
    const MinuteWindow late{h(10), h(12)};
    // The second member of a day holds the last column of the day before, and the two flags mark
    // the week's outer days. In the second case the left area runs 8–12 beside 10–12: nothing
    // adjoins its top right at 8, so that stays round, while both end at 12 and its bottom right
    // is flat.
    const Case cases[] = {
        {"equal hours side by side in the middle of the week",
         {{{morning}, {morning}}, {}, {}, false, false},
         {u"RFRF"_s, u"FRFR"_s}, {}},
        {"later start on the right: concave join above its top-left",
         {{{morning}, {late}}, {}, {}, false, false},
         {u"RRRF"_s, u"FRFR"_s},
         {{1, late, true, true, true}}},
        {"Monday and the week's last day: outer corners flat",
         {{{morning}, {morning}}, {}, {}, true, true},
         {u"FFFF"_s, u"FFFF"_s}, {}},
        {"previous day's last column continues the first column",
         {{{late}}, {morning}, {}, false, false},
         {u"FRFR"_s},
         {{0, late, true, true, false}}},
        {"a window right above in the same column flattens the top",
         {{{{h(8), h(10)}, {h(10), h(12)}}}, {}, {}, false, false},
         {u"RRFF"_s, u"FFRR"_s}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QStringList got;
        // One entry is collected per area, not per column, so the last case gets two strings from
        // a single column with two windows.
        for (const SlotArea& area : availableAreas(c.day))
            got << corners(area);
        EXPECT_EQ(got, c.want);
        EXPECT_EQ(fillets(c.day), c.fillets);
    }
    // An area is widened only towards a neighbour it touches. The left one reaches right and the
    // right one reaches left, while the free left side of the first keeps its place.
    const QList<SlotArea> joined = availableAreas({{{morning}, {late}}, {}, {}, false, false});
    EXPECT_TRUE(joined[0].widenRight);
    EXPECT_FALSE(joined[0].widenLeft);
    EXPECT_TRUE(joined[1].widenLeft);
}

TEST(SlotMeetingsTz, ShowsEachMeetingOnceFromItsCreationDay)
{
    // The title repeats the id as text, so the list of titles at the end reads as a list of ids. A
    // meeting without an id would show up there as "none".
    const auto meeting = [](std::optional<qint64> id, qint64 weekday, DateTime created, bool deleted = false) {
        TherapistMeeting m;
        m.id = id;
        m.weekday = weekday;
        m.createdAt = created;
        m.deleted = deleted;
        m.title = id ? QString::number(*id) : u"none"_s;
        return m;
    };
    // The day asked for is given as midnight. Meeting 4, created at 17:00, can pass only if
    // calendar days are compared and not instants.
    const DateTime wednesday = DateTime::local(2025, 3, 26, 0);
    const DateTime before = DateTime::local(2025, 3, 1, 18);
    const QList<TherapistMeeting> meetings{
        meeting(1, 2, before),                                 // shown
        meeting(1, 2, before),                                 // the same meeting of another therapist
        meeting(std::nullopt, 2, before),                      // no id
        meeting(2, 2, before, true),                           // deleted
        meeting(3, 1, before),                                 // Tuesdays
        meeting(4, 2, DateTime::local(2025, 3, 26, 17)),       // created later that day: counts
        meeting(5, 2, DateTime::local(2025, 3, 27, 8)),        // created the day after
    };
    QStringList titles;
    for (const TherapistMeeting& m : meetingsForDay(meetings, wednesday))
        titles << m.title;
    EXPECT_EQ(titles, (QStringList{u"1"_s, u"4"_s}));
}

TEST(SlotLabels, BandAndInitials)
{
    // The band covers fewer whole minutes as the scale grows: 11 × 1.5 is 16.5 and 8 × 2.0 is 16,
    // so its height stays about the same.
    EXPECT_EQ(labelBandMinutes(1.5), 11);
    EXPECT_EQ(labelBandMinutes(2.0), 8);
    // Names are trimmed and their first letters put in upper case. The third argument comes back
    // whole, and only once both names are blank.
    EXPECT_EQ(initials(u" anna "_s, u"berg"_s, u"x"_s), u"AB"_s);
    EXPECT_EQ(initials(u""_s, u"Berg"_s, u"x"_s), u"B"_s);
    EXPECT_EQ(initials(u" "_s, u""_s, u"Praxis"_s), u"Praxis"_s);
}

} // namespace ghost_calendar_geometry_test
