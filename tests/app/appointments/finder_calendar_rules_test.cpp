// The planner calendar's column rules: scale and week width, the time under the pointer, the labels and
// refusals in their order, the therapist a slot goes to, each therapist's tinted time, and the corners and
// concave joins of the backgrounds, across columns and days.

#include <gtest/gtest.h>

#include "app/ui/office/screens/appointments/planner/finder_calendar_detector.h"
#include "app/ui/office/screens/appointments/planner/finder_calendar_rules.h"

using namespace Qt::StringLiterals;
using namespace finder_calendar;

namespace {

// Tuesday 4 March 2025.
const DateTime kTuesday = DateTime::local(2025, 3, 4);

// Rebuilds the moment from the day's calendar fields, so the hour is always wall-clock time and a
// time of day already inside `day` is dropped.
DateTime timeOn(const DateTime& day, int hour, int minute = 0)
{
    return DateTime::local(day.year(), day.month(), day.day(), hour, minute);
}

// Both ends lie on the same day. The tests count on the end being exclusive: a span to 09:30 does
// not collide with a slot that starts at 09:30.
DateTimeRange spanOn(const DateTime& day, int fromHour, int fromMinute, int toHour, int toMinute)
{
    return DateTimeRange{timeOn(day, fromHour, fromMinute), timeOn(day, toHour, toMinute)};
}

// The event is filed under the day its range starts on. Leaving `therapist` out is a case of its
// own and not a shortcut: the tint split gives such an event to the column's own therapist.
PreviewEvent previewEvent(CalendarEntryType type, const DateTimeRange& range, std::optional<qint64> therapist = std::nullopt,
                   std::optional<qint64> prescription = std::nullopt)
{
    PreviewEvent e;
    e.date = range.start.dateOnly();
    e.start = range.start;
    e.end = range.end;
    e.payload = PreviewCalendarEvent{therapist, type, prescription};
    return e;
}

// The last name is fixed, so labels that name a therapist can be written out in the tests, as in
// "Anna Berg" or "Ben Berg".
Therapist calendarTherapist(qint64 id, const QString& first, int color = 0)
{
    Therapist t;
    t.id = id;
    t.firstName = first;
    t.lastName = u"Berg"_s;
    t.color = color;
    return t;
}

// The duration also sets the scale, so it changes every pixel value of the column: 30 minutes give
// 0.84 per minute, 60 minutes give 0.42. The therapist has id 1, and events meant for this column
// carry the same id.
ColumnSpec columnSpec(int durationMinutes = 30, int snap = 30, const DateTime& date = kTuesday)
{
    ColumnSpec spec;
    spec.date = date;
    spec.startHour = 7;
    spec.heightPerMinute = heightPerMinute(durationMinutes);
    // Eleven hours from the start hour of 7 put the lower edge at 18:00 for every duration,
    // because the height grows with the scale: 660 × 0.84 = 554.4 at 30 minutes and 660 × 0.42 =
    // 277.2 at 60. Changing `startHour` alone would move the end of the visible day too.
    spec.height = 11 * 60 * spec.heightPerMinute; // 07:00–18:00
    spec.width = 60;
    spec.snapMinutes = snap;
    spec.durationMinutes = durationMinutes;
    spec.therapist = calendarTherapist(1, u"Anna"_s);
    return spec;
}

} // namespace

TEST(FinderCalendarRules, ScaleAndWeekWidth)
{
    struct Case {
        int duration;
        double scale;
        double perMinute;
    };
    // The durations sit on both sides of the steps: 39 still has the scale of 20, 40 is the first
    // with 1.5, and 60 has 1.0. The height per minute is 0.42 times the scale, so 1.5 gives 0.63.
    for (const Case& c : {Case{20, 2.0, 0.84}, Case{30, 2.0, 0.84}, Case{39, 2.0, 0.84}, Case{40, 1.5, 0.63},
                          Case{45, 1.5, 0.63}, Case{60, 1.0, 0.42}, Case{90, 1.0, 0.42}}) {
        SCOPED_TRACE(c.duration);
        EXPECT_DOUBLE_EQ(minuteScale(c.duration), c.scale);
        EXPECT_DOUBLE_EQ(heightPerMinute(c.duration), c.perMinute);
    }
    // Both widths come to 68 per day: 7 × 68 = 476 with the weekend and 5 × 68 = 340 without.
    EXPECT_EQ(weekWidth(true), 476);
    EXPECT_EQ(weekWidth(false), 340);
    // One short of a week's width still gives one week, so a narrow window never ends up with zero
    // per row. At 1000 wide, 340 fits twice (2.9 rounded down) and so does 476 (2.1).
    EXPECT_EQ(weeksPerRow(339, false), 1);
    EXPECT_EQ(weeksPerRow(1000, false), 2);
    EXPECT_EQ(weeksPerRow(1000, true), 2);
    // The tiles stretch beyond the 340 a week needs at least: two of 492 take 984 of the 1000 and
    // leave 16 over.
    EXPECT_DOUBLE_EQ(weekTileWidth(1000, false), 492);
    // The tile counts 25 per hour at scale 1 and adds a fixed 53 that does not scale: 11 × 25 ×
    // 1.5 + 53 = 465.5. It is a separate formula from the column's height per minute, where an
    // hour is 60 × 0.42 = 25.2.
    EXPECT_DOUBLE_EQ(weekTileHeight(7, 18, 1.5), 11 * 25 * 1.5 + 53);
}

TEST(FinderCalendarRules, PointerTimeSnapsToTheSlotAndTheGhostKeepsTheDuration)
{
    // An empty `want` means that the pointer gives no time at all; `fits` is not looked at for
    // those rows.
    struct Case {
        const char* name;
        int duration;
        int snap;
        int minutesFromTop; // where the pointer is
        std::optional<QString> want;
        bool fits;
    };
    // Snapping goes down to the slot's start: 70 minutes below 07:00 is 08:10 and becomes 08:00 on
    // either grid, and 95 minutes is 08:35 and becomes 08:30. With 45 minutes, 17:00 ends at 17:45
    // and fits, while 17:30 ends at 18:15 and does not. A start above the column counts as
    // fitting, but a time on another day is none: 600 minutes above the top is 21:00 the day
    // before, and 17 hours below it is midnight.
    const Case cases[] = {
        {"top", 45, 20, 0, u"07:00"_s, true},
        {"20-minute grid", 45, 20, 70, u"08:00"_s, true},
        {"30-minute grid", 45, 30, 70, u"08:00"_s, true},
        {"30-minute grid, later", 45, 30, 95, u"08:30"_s, true},
        {"ends with the day", 45, 20, 615, u"17:00"_s, true},
        {"ends after the day", 45, 30, 630, u"17:30"_s, false},
        {"above the column", 30, 30, -30, u"06:30"_s, true},
        {"before midnight", 30, 30, -600, std::nullopt, false},
        {"after midnight", 30, 30, 17 * 60, std::nullopt, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ColumnSpec spec = columnSpec(c.duration, c.snap);
        // The extra 0.01 puts the pointer just past the minute. Multiplying by the scale and
        // dividing again could otherwise land a hair below a grid line, and 630 minutes would snap
        // to 17:00 instead of 17:30.
        const std::optional<DateTime> t = computeTime(spec, c.minutesFromTop * spec.heightPerMinute + 0.01);
        // Has to hold before the comparisons below, which dereference both optionals once `t` is
        // known to be set.
        ASSERT_EQ(t.has_value(), c.want.has_value());
        if (!t)
            continue;
        EXPECT_EQ(hhmm(*t), *c.want);
        EXPECT_EQ(t->dateOnly(), kTuesday);
        EXPECT_EQ(fitsInVisibleDay(spec, *t), c.fits);
        // The ghost is as tall as the appointment less 2, whatever the snap grid is: 45 × 0.63 − 2
        // = 26.35.
        EXPECT_DOUBLE_EQ(ghostHeight(spec), c.duration * spec.heightPerMinute - 2);
    }
}

TEST(FinderCalendarRules, LabelsInTheirOrderAndTheRefusals)
{
    // One event of each kind with gaps between them, all for the column's own therapist. The two
    // planned slots at 16:00 and 16:30 touch on purpose, so that a small move of the first runs
    // into the second.
    const QList<PreviewEvent> events{
        previewEvent(CalendarEntryType::patientOld, spanOn(kTuesday, 9, 0, 9, 30), 1),
        previewEvent(CalendarEntryType::therapistBlocked, spanOn(kTuesday, 10, 0, 11, 0), 1),
        previewEvent(CalendarEntryType::patientAvailable, spanOn(kTuesday, 12, 0, 14, 0), 1),
        previewEvent(CalendarEntryType::appointmentSuggestion, spanOn(kTuesday, 15, 0, 15, 30), 1),
        previewEvent(CalendarEntryType::patientNew, spanOn(kTuesday, 16, 0, 16, 30), 1),
        previewEvent(CalendarEntryType::patientNew, spanOn(kTuesday, 16, 30, 17, 0), 1),
    };
    const FinderColumn open(columnSpec(), events);
    ColumnSpec holidaySpec = columnSpec();
    holidaySpec.isHoliday = true;
    const FinderColumn holiday(holidaySpec, events);
    // `column` points at the two columns above, which have to outlive the table. `moving` is the
    // place a dragged slot came from; without it the slot is a new one.
    struct Case {
        const char* name;
        const FinderColumn* column;
        DateTime start;
        std::optional<DateTimeRange> moving;
        QString label;
        bool blocked;
    };
    // Each start is tested with the column's 30 minutes. 09:30–10:00 touches the appointment
    // before it and the block after it and collides with neither. 13:45–14:15 runs past the free
    // time's end at 14:00, so it loses "available" but is not refused. A moved slot ignores its
    // own old place, yet 16:15–16:45 still meets the one at 16:30. On a holiday an existing
    // appointment is named before the holiday, and the holiday before the patient's free time.
    const Case cases[] = {
        {"existing appointment", &open, timeOn(kTuesday, 9), std::nullopt, kBusy, true},
        {"touching it", &open, timeOn(kTuesday, 9, 30), std::nullopt, kPatientUnavailable, false},
        {"therapist blocked", &open, timeOn(kTuesday, 10, 30), std::nullopt, kTherapistUnavailable, true},
        {"inside free time", &open, timeOn(kTuesday, 12), std::nullopt, kPatientAvailable, false},
        {"leaving free time", &open, timeOn(kTuesday, 13, 45), std::nullopt, kPatientUnavailable, false},
        {"on a suggestion", &open, timeOn(kTuesday, 15), std::nullopt, kPatientAvailable, false},
        {"planned slot", &open, timeOn(kTuesday, 16), std::nullopt, kBusy, true},
        {"planned slot over its own place", &open, timeOn(kTuesday, 16), spanOn(kTuesday, 16, 0, 16, 30), kPatientUnavailable, false},
        {"planned slot onto the next one", &open, timeOn(kTuesday, 16, 15), spanOn(kTuesday, 16, 0, 16, 30), kBusy, true},
        {"holiday", &holiday, timeOn(kTuesday, 12), std::nullopt, kHoliday, true},
        {"holiday, but taken first", &holiday, timeOn(kTuesday, 9), std::nullopt, kBusy, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.column->hoverLabel(c.start, c.moving), c.label);
        // Label and refusal are asked for separately and have to get the same `moving`; if only
        // one of them knew the old place, a slot could look free and still be turned down.
        EXPECT_EQ(c.column->isHardBlocked(c.start, c.moving), c.blocked);
        EXPECT_EQ(FinderColumn::isBlockingLabel(c.label), c.blocked) << "the ghost's look follows the label";
    }
    // The blocking labels of the cases above each have their own sentence for the user.
    EXPECT_EQ(refusalMessage(kBusy), u"Hier liegt bereits ein Termin — bitte eine freie Zeit wählen."_s);
    EXPECT_EQ(refusalMessage(kHoliday), u"An Feiertagen kann kein Termin angelegt werden."_s);
    EXPECT_EQ(refusalMessage(kTherapistUnavailable), u"Der Therapeut ist zu dieser Zeit nicht verfügbar."_s);
}

TEST(FinderCalendarRules, TwoTherapistsInOneColumn)
{
    // Anna comes from `columnSpec` as the column's own therapist, and Ben joins her as the second
    // one a slot can go to.
    ColumnSpec spec = columnSpec();
    const Therapist ben = calendarTherapist(2, u"Ben"_s, 3);
    spec.otherTherapists = {ben};
    const QList<PreviewEvent> events{
        previewEvent(CalendarEntryType::therapistBlocked, spanOn(kTuesday, 10, 0, 11, 0), 2),
        previewEvent(CalendarEntryType::therapistBlocked, spanOn(kTuesday, 13, 0, 14, 0), 1),
        previewEvent(CalendarEntryType::therapistBlocked, spanOn(kTuesday, 15, 0, 16, 0), 1),
        previewEvent(CalendarEntryType::therapistBlocked, spanOn(kTuesday, 15, 0, 16, 0), 2),
        previewEvent(CalendarEntryType::patientAvailable, spanOn(kTuesday, 8, 0, 9, 0), 2),
    };
    const FinderColumn rules(spec, events);
    struct Case {
        const char* name;
        DateTime start;
        QString label;
        bool blocked;
    };
    // A slot is refused only when no therapist is left. At 10:00 Ben is blocked and Anna takes it,
    // at 13:00 it is the other way round, and at 15:00 both are out. At 08:00 neither is blocked,
    // but the patient's free time belongs to Ben, so he is preferred to Anna although she comes
    // first.
    const Case cases[] = {
        {"only the second blocked", timeOn(kTuesday, 10), u"Patient nicht verfügbar · Anna Berg"_s, false},
        {"only the first blocked", timeOn(kTuesday, 13), u"Patient nicht verfügbar · Ben Berg"_s, false},
        {"both blocked", timeOn(kTuesday, 15), kTherapistUnavailable, true},
        {"free for the second only", timeOn(kTuesday, 8), u"Patient verfügbar · Ben Berg"_s, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(rules.hoverLabel(c.start), c.label);
        EXPECT_EQ(rules.isHardBlocked(c.start), c.blocked);
    }
    // A single therapist is never named.
    EXPECT_EQ(FinderColumn(columnSpec(), events).hoverLabel(timeOn(kTuesday, 10)), kPatientUnavailable);
}

TEST(FinderCalendarRules, EachTherapistsTintedTimeIsCutByTheEarlierOnes)
{
    const Therapist anna = calendarTherapist(1, u"Anna"_s);
    const Therapist ben = calendarTherapist(2, u"Ben"_s);
    const QList<PreviewEvent> events{
        previewEvent(CalendarEntryType::patientAvailable, spanOn(kTuesday, 9, 0, 12, 0), 1),
        previewEvent(CalendarEntryType::therapistBlocked, spanOn(kTuesday, 13, 0, 14, 0), 1),
        previewEvent(CalendarEntryType::patientAvailable, spanOn(kTuesday, 8, 0, 10, 0), 2),
        // Without a therapist, or of one outside the column: the column's own.
        previewEvent(CalendarEntryType::patientOld, spanOn(kTuesday, 16, 0, 17, 0)),
        previewEvent(CalendarEntryType::appointmentSuggestion, spanOn(kTuesday, 17, 0, 18, 0), 99),
    };
    // The order of the list decides who keeps shared time: Anna is split first, and what she
    // covers is taken out of Ben's ranges.
    const std::vector<TherapistDayRanges> split = splitDayRangesPerTherapist(events, anna, {anna, ben}, kTuesday, 7);
    // The entries are indexed below, so a wrong count has to end the test here.
    ASSERT_EQ(split.size(), 2u);
    // The split closes the day at its last second rather than at the next midnight, and the ranges
    // are compared exactly.
    const DateTime end = DateTime::local(2025, 3, 4, 23, 59, 59);
    // From 07:00 on, everything not taken by an event of hers is left over: free time cuts out
    // 9–12, the block 13–14, and the two events assigned to her 16–18.
    EXPECT_EQ(split[0].rest, (QList<DateTimeRange>{spanOn(kTuesday, 7, 0, 9, 0), spanOn(kTuesday, 12, 0, 13, 0),
                                                   spanOn(kTuesday, 14, 0, 16, 0), DateTimeRange{timeOn(kTuesday, 18), end}}));
    EXPECT_EQ(split[0].blocked, (QList<DateTimeRange>{spanOn(kTuesday, 13, 0, 14, 0)}));
    // Ben's day without his free time, less all Anna already covers.
    EXPECT_EQ(split[1].rest, (QList<DateTimeRange>{spanOn(kTuesday, 10, 0, 12, 0), spanOn(kTuesday, 16, 0, 18, 0)}));
    EXPECT_TRUE(split[1].blocked.isEmpty());
    // Without events the column's date gives the day.
    const std::vector<TherapistDayRanges> empty = splitDayRangesPerTherapist({}, anna, {anna}, kTuesday, 7);
    EXPECT_EQ(empty[0].rest, (QList<DateTimeRange>{DateTimeRange{timeOn(kTuesday, 7), end}}));
}

TEST(FinderCalendarRules, CornersStaySquareWhereSomethingContinues)
{
    const Therapist anna = calendarTherapist(1, u"Anna"_s);
    // Rest and blocked time that meet at 09:00 make two blocks, and the cases look at the lower
    // one. `alone` has that same 9–10 block with nothing above it.
    const std::vector<TherapistDayRanges> joined{{anna, {spanOn(kTuesday, 8, 0, 9, 0)}, {spanOn(kTuesday, 9, 0, 10, 0)}}};
    const std::vector<TherapistDayRanges> alone{{anna, {}, {spanOn(kTuesday, 9, 0, 10, 0)}}};
    const auto neighbour = [&](int fromHour, int fromMinute, int toHour, int toMinute) {
        return ColouredTime({{anna, {spanOn(kTuesday, fromHour, fromMinute, toHour, toMinute)}, {}}});
    };
    // `index` and `count` place the column among those of the same day, because only the outermost
    // column of the first or last day touches the week's edge.
    struct Case {
        const char* name;
        DateTime date;
        int index;
        int count;
        bool weekends;
        std::vector<TherapistDayRanges> ranges;
        std::optional<ColouredTime> left;
        std::optional<ColouredTime> right;
        // Of the last block: square tl tr bl br, fillet tl tr bl br.
        std::array<bool, 8> want;
    };
    const DateTime monday = DateTime::local(2025, 3, 3);
    const DateTime friday = DateTime::local(2025, 3, 7);
    const DateTime sunday = DateTime::local(2025, 3, 9);
    // A corner turns square where colour goes on beside it, and gets a fillet only where the
    // neighbour also runs on past the block's end. The neighbour 8:00–9:30 passes the block's top
    // at 09:00, hence square and fillet there, but it has ended before 10:00, so the bottom stays
    // round. A neighbour starting at 09:00 squares the top without a fillet. One that ends at
    // 09:00 only touches and changes nothing.
    const Case cases[] = {
        {"alone", kTuesday, 0, 1, false, alone, {}, {}, {false, false, false, false, false, false, false, false}},
        {"joined below another block", kTuesday, 0, 1, false, joined, {}, {}, {true, true, false, false, false, false, false, false}},
        {"Monday's left edge", monday, 0, 1, false, alone, {}, {}, {true, false, true, false, false, false, false, false}},
        {"Monday, second column", monday, 1, 2, false, alone, {}, {}, {false, false, false, false, false, false, false, false}},
        {"Friday's right edge", friday, 0, 1, false, alone, {}, {}, {false, true, false, true, false, false, false, false}},
        {"Friday with weekends", friday, 0, 1, true, alone, {}, {}, {false, false, false, false, false, false, false, false}},
        {"Sunday's right edge", sunday, 1, 2, true, alone, {}, {}, {false, true, false, true, false, false, false, false}},
        {"right neighbour runs on above", kTuesday, 0, 1, false, alone, {}, neighbour(8, 0, 9, 30),
         {false, true, false, false, false, true, false, false}},
        {"left neighbour starts with it and runs on below", kTuesday, 0, 1, false, alone, neighbour(9, 0, 11, 0), {},
         {true, false, true, false, false, false, true, false}},
        {"neighbour coloured only before", kTuesday, 0, 1, false, alone, {}, neighbour(8, 0, 9, 0),
         {false, false, false, false, false, false, false, false}},
        {"no fillet at the week's edge", friday, 0, 1, false, alone, {}, neighbour(8, 0, 11, 0),
         {false, true, false, true, false, false, false, false}},
        {"no fillet where the column continues", kTuesday, 0, 1, false, joined, {}, neighbour(8, 0, 9, 30),
         {true, true, false, false, false, false, false, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ColumnSpec spec = columnSpec(60, 30, c.date);
        // `weekEdges` settles what the position in the week decides; a neighbour's coloured time
        // is put in only for the cases that have one.
        ColumnEdges edges = weekEdges(c.date, c.index, c.count, c.weekends);
        if (c.left)
            edges.left = *c.left;
        if (c.right)
            edges.right = *c.right;
        const std::vector<BackgroundBlock> blocks = backgroundBlocks(spec, c.ranges, edges);
        // `back()` on an empty list would be undefined, so this has to stop the test first.
        ASSERT_FALSE(blocks.empty());
        const BackgroundBlock& b = blocks.back();
        const std::array<bool, 8> got{b.squareTopLeft,  b.squareTopRight,  b.squareBottomLeft,  b.squareBottomRight,
                                      b.filletTopLeft, b.filletTopRight, b.filletBottomLeft, b.filletBottomRight};
        EXPECT_EQ(got, c.want);
    }
    // Blocks sit at their minutes: 09:00–10:00 at 1.0 scale under a 07:00 top, blocked time stronger.
    const std::vector<BackgroundBlock> blocks = backgroundBlocks(columnSpec(60), alone, {});
    ASSERT_EQ(blocks.size(), 1u);
    // The block starts 120 minutes below the top, at 50.4, and is 25.2 high. Unlike the ghost it
    // gives up nothing of its height.
    EXPECT_DOUBLE_EQ(blocks[0].top, 120 * 0.42);
    EXPECT_DOUBLE_EQ(blocks[0].height, 60 * 0.42);
    EXPECT_EQ(blocks[0].alpha, 120);
    // A holiday has no backgrounds.
    ColumnSpec holiday = columnSpec(60);
    holiday.isHoliday = true;
    EXPECT_TRUE(backgroundBlocks(holiday, alone, {}).empty());
}

TEST(FinderCalendarRules, NeighboursAcrossTheDayAndWhenTheBackgroundsAreComputed)
{
    // Tuesday's column looks at Monday on its left and Wednesday on its right (one column per day).
    TimelineEventStore<PreviewCalendarEvent> store;
    const DateTime monday = DateTime::local(2025, 3, 3);
    const DateTime wednesday = DateTime::local(2025, 3, 5);
    // Free time 7–9 everywhere: the rest starts at 9 on each day.
    store.addAll({previewEvent(CalendarEntryType::patientAvailable, spanOn(monday, 7, 0, 9, 0), 1),
                  previewEvent(CalendarEntryType::patientAvailable, spanOn(kTuesday, 7, 0, 9, 0), 1),
                  previewEvent(CalendarEntryType::patientAvailable, spanOn(wednesday, 7, 0, 9, 0), 1)});
    // The detectors keep a pointer to `store`, which is declared before them and so outlives them.
    // The inner lambda copies its captures because it is called after `detectorFor` has returned
    // and its parameter is gone.
    const auto detectorFor = [&](bool mondayIsHoliday) {
        FinderCalendarDetector::Inputs inputs;
        inputs.spec = columnSpec(60);
        inputs.store = &store;
        inputs.isHoliday = [=](const DateTime& day) { return mondayIsHoliday && day.dateOnly() == monday; };
        return std::make_unique<FinderCalendarDetector>(std::move(inputs), nullptr);
    };
    const auto ordinary = detectorFor(false);
    const auto afterHoliday = detectorFor(true);
    ASSERT_FALSE(ordinary->blocks().empty());
    // Tuesday's first block starts at 09:00, when the free time ends. Monday and Wednesday start
    // theirs at the same minute, which squares both top corners.
    const BackgroundBlock rest = ordinary->blocks().front();
    EXPECT_TRUE(rest.squareTopLeft && rest.squareTopRight);
    const BackgroundBlock besideHoliday = afterHoliday->blocks().front();
    EXPECT_FALSE(besideHoliday.squareTopLeft) << "a holiday neighbour counts as uncoloured";
    EXPECT_TRUE(besideHoliday.squareTopRight);

    // Computed once, again when the day or a neighbour changes, not for other days.
    EXPECT_EQ(ordinary->backgroundComputations(), 1);
    ordinary->blocks();
    EXPECT_EQ(ordinary->backgroundComputations(), 1);
    // Wednesday is the right-hand neighbour, so its events can change the corners of Tuesday's
    // column. `blocks()` is called before each look at the count, so a computation put off until
    // it is needed is counted as well.
    store.addAll({previewEvent(CalendarEntryType::patientOld, spanOn(wednesday, 12, 0, 13, 0), 1)});
    ordinary->blocks();
    EXPECT_EQ(ordinary->backgroundComputations(), 2);
    store.addAll({previewEvent(CalendarEntryType::patientOld, spanOn(kTuesday, 12, 0, 13, 0), 1)});
    ordinary->blocks();
    EXPECT_EQ(ordinary->backgroundComputations(), 3);
    // Friday is neither Tuesday nor next to it, so the stored backgrounds still hold.
    store.addAll({previewEvent(CalendarEntryType::patientOld, spanOn(DateTime::local(2025, 3, 7), 12, 0, 13, 0), 1)});
    ordinary->blocks();
    EXPECT_EQ(ordinary->backgroundComputations(), 3);
}
