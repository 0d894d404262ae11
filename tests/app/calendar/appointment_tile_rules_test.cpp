// What an appointment tile shows for its room, its names and status texts, and how an edge resize snaps
// (the calendar's appointments and the planner's planned slots).
#include <gtest/gtest.h>

#include "app/ui/shared/views/event/appointment_tile_rules.h"
#include "app/ui/shared/views/event/event_preview_appointment.h"

using namespace Qt::StringLiterals;

namespace appointment_tile_rules_test {

using namespace tile_rules;

// Builds a local wall-clock time on 15 May 2025. Every time in these tests shares that day, so
// whether a tile counts as past or future depends only on its hour against noon.
DateTime at(int hour, int minute)
{
    return DateTime::local(2025, 5, 15, hour, minute);
}

// Thursday 15 May 2025, 12:00.
const FakeClock kNoon{DateTime::local(2025, 5, 15, 12).microsecondsSinceEpoch()};

// With the defaults the tile runs 9:00–9:30 and is over at noon. Passing only a start hour leaves
// the end at 9:30, so an afternoon tile needs both hours: tile("planned", 14, 14) gives
// 14:00–14:30.
AppointmentWithDetails tile(const char* status = "planned", int startHour = 9, int endHour = 9, int endMinute = 30)
{
    AppointmentWithDetails d;
    d.appointment.id = 1;
    d.appointment.start = at(startHour, 0);
    d.appointment.end = at(endHour, endMinute);
    d.appointment.status = QString::fromUtf8(status);
    d.patient.firstName = u"Anna"_s;
    d.patient.lastName = u"Berg"_s;
    return d;
}

TEST(AppointmentTile, ChoosesContentBySize)
{
    struct Case {
        double width;
        AppointmentViewSize size;
        AppointmentNameVariant variant;
    };
    // The widths sit on both sides of two edges: 29 is still xs and 30 already s, 69 is m and 70
    // already l. The change from s to m is only known to lie between 45 and 69.
    const Case cases[] = {
        {29, AppointmentViewSize::xs, AppointmentNameVariant::initialsStacked},
        {30, AppointmentViewSize::s, AppointmentNameVariant::initials},
        {45, AppointmentViewSize::s, AppointmentNameVariant::initials},
        {69, AppointmentViewSize::m, AppointmentNameVariant::shortName},
        {70, AppointmentViewSize::l, AppointmentNameVariant::full},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        EXPECT_EQ(viewSizeFor(c.width), c.size);
        EXPECT_EQ(nameVariantFor(c.size), c.variant);
    }
    EXPECT_EQ(nameLinesFor(51), 1);
    EXPECT_EQ(nameLinesFor(52), 2);

    const Appointment a = tile().appointment;
    // The time range needs enough room in both numbers. For l, 100 by 40 is too little and 100 by
    // 46 enough, while 60 by 46 again gives nothing. Size m writes the shorter "9–9:30" at that
    // same 60 by 46, and s writes no time even with 80.
    EXPECT_EQ(timeRangeText(AppointmentViewSize::l, a, 100, 40), QString());
    EXPECT_EQ(timeRangeText(AppointmentViewSize::l, a, 100, 46), u"09:00 – 09:30"_s);
    EXPECT_EQ(timeRangeText(AppointmentViewSize::l, a, 60, 46), QString());
    EXPECT_EQ(timeRangeText(AppointmentViewSize::m, a, 60, 46), u"9–9:30"_s);
    EXPECT_EQ(timeRangeText(AppointmentViewSize::s, a, 60, 80), QString());
}

TEST(AppointmentTile, WritesNamesPerVariant)
{
    struct Case {
        const char* first;
        const char* last;
        bool deleted;
        AppointmentNameVariant variant;
        QString want;
    };
    // An empty first name must leave no stray characters in the short form: "Berg", not ". Berg".
    // The stacked form does keep its line break, so the last name's initial stays on the second
    // line.
    const Case cases[] = {
        {"Anna", "Berg", false, AppointmentNameVariant::full, u"Anna Berg"_s},
        {"Anna", "Berg", true, AppointmentNameVariant::full, u"Anna Berg (gelöscht)"_s},
        {"Anna", "Berg", false, AppointmentNameVariant::shortName, u"A. Berg"_s},
        {"", "Berg", false, AppointmentNameVariant::shortName, u"Berg"_s},
        {"Anna", "Berg", false, AppointmentNameVariant::initials, u"AB"_s},
        {"Anna", "Berg", false, AppointmentNameVariant::initialsStacked, u"A\nB"_s},
        {"", "Berg", false, AppointmentNameVariant::initialsStacked, u"\nB"_s},
    };
    for (const Case& c : cases) {
        Patient p;
        p.firstName = QString::fromUtf8(c.first);
        p.lastName = QString::fromUtf8(c.last);
        p.deleted = c.deleted;
        EXPECT_EQ(nameText(p, c.variant), c.want);
    }
}

TEST(AppointmentTile, LabelsBlockers)
{
    Appointment blocker = tile().appointment;
    blocker.blocker = true;
    // A missing note and one made only of spaces count the same, and both fall back to the default
    // label.
    for (const auto& note : {std::optional<QString>(), std::optional<QString>(u"   "_s)}) {
        blocker.note = note;
        EXPECT_EQ(blockerLabel(blocker), u"Freier Termin"_s);
    }
    blocker.note = u"  Teambesprechung "_s;
    EXPECT_EQ(blockerLabel(blocker), u"Teambesprechung"_s);
    // The label gets no line at 17, one line at 63 and two from 64. The time range next to it
    // appears at 61 but no longer at 60.
    EXPECT_EQ(blockerLabelLines(17), 0);
    EXPECT_EQ(blockerLabelLines(63), 1);
    EXPECT_EQ(blockerLabelLines(64), 2);
    EXPECT_EQ(blockerTimeRangeText(blocker, 61, 48), u"09:00 – 09:30"_s);
    EXPECT_EQ(blockerTimeRangeText(blocker, 60, 48), QString());

    // A completed appointment shows its circle even without a tap, as the status test below
    // expects. With the blocker flag set, neither the status nor the allowed tap brings it up.
    AppointmentWithDetails d = tile("completed");
    d.appointment.blocker = true;
    EXPECT_FALSE(showsStatusCircle(d, true));
}

TEST(AppointmentTile, StatusPartTellsOutcomeAndClickHint)
{
    // billed says whether the set of billed prescriptions handed to statusLook contains this
    // appointment's prescription. tap says whether the user may click the circle, which adds the
    // "Klicken für …" part to the tooltip.
    struct Case {
        const char* name;
        AppointmentWithDetails details;
        bool billed;
        bool tap;
        StatusTone tone;
        QString tooltip;
        bool circle;
    };
    AppointmentWithDetails deleted = tile();
    deleted.patient.deleted = true;
    AppointmentWithDetails billed = tile("completed");
    billed.appointment.prescriptionId = 40;
    // The same completed appointment appears twice and differs only in the billed set. Once
    // billed, its tooltip names the invoice and drops the click hint although tap is true. The two
    // kinds of planned tile differ by time: 9:30 lies before noon, so the status is missing, while
    // 14:00 is still to come.
    const Case cases[] = {
        {"deleted patient", deleted, false, false, StatusTone::white, u"Patient gelöscht"_s, true},
        {"billed over completed", billed, true, true, StatusTone::onPrimary,
         u"Abgerechnet — das Rezept dieses Termins ist abgerechnet"_s, true},
        {"completed, not billed", billed, false, true, StatusTone::onPrimary,
         u"Stattgefunden · Klicken für nicht stattgefunden"_s, true},
        {"completed without tap", tile("completed"), false, false, StatusTone::onPrimary, u"Stattgefunden"_s, true},
        {"no-show", tile("didNotShowUp"), false, true, StatusTone::white, u"Nicht erschienen · Klicken für geplant"_s, true},
        {"past planned", tile(), false, true, StatusTone::transparent, u"Status fehlt · Klicken für stattgefunden"_s, true},
        {"future planned", tile("planned", 14, 14), false, true, StatusTone::transparent,
         u"Geplant · Klicken für stattgefunden"_s, true},
        {"future planned without tap", tile("planned", 14, 14), false, false, StatusTone::transparent, u"Geplant"_s, false},
    };
    // The id must equal the prescriptionId set on the billed tile above, or the billed case would
    // read as merely completed.
    const QSet<qint64> billedIds{40};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const StatusLook look = statusLook(c.details, c.billed ? billedIds : QSet<qint64>{}, c.tap, kNoon);
        EXPECT_EQ(look.tone, c.tone);
        EXPECT_EQ(look.tooltip, c.tooltip);
        // This check gets neither the billed ids nor the clock, so its answer comes from the
        // appointment's details and the tap right.
        EXPECT_EQ(showsStatusCircle(c.details, c.tap), c.circle);
    }
}

TEST(AppointmentTile, ResizeSnapsInsideItsBounds)
{
    // 9:00–10:00 at 2 px per minute with a 15-minute snap.
    const Appointment a = tile("planned", 9, 10, 0).appointment;
    // No earliest start and no latest end: only the one-step minimum length and the one-day
    // maximum hold the edge. At 2 px per minute one 15-minute step is 30 px.
    const ResizeLimits free{.heightPerMinute = 2, .snapMinutes = 15};
    const ResizeLimits bounded{.heightPerMinute = 2, .snapMinutes = 15, .earliestStart = at(8, 30), .latestEnd = at(10, 30)};
    // movement is the pointer's way in pixels, downwards positive. delta is the wanted shift of
    // the grabbed edge in minutes, negative for earlier.
    struct Case {
        const char* name;
        ResizeEdge edge;
        double movement;
        ResizeLimits limits;
        int delta;
    };
    // 44 px are 22 minutes, nearest to one step, so 15; 14 px are 7 minutes and round to 0.
    // Pulling the bottom far up stops at -45, which leaves 15 of the 60 minutes. With a latest end
    // of 9:00 the end would have to move back by 60 minutes while the minimum length allows only
    // 45, so no shift fits and the result is 0. A scale of 0 also gives 0, since pixels cannot be
    // turned into minutes.
    const Case cases[] = {
        {"rounds to the nearest step", ResizeEdge::bottom, 44, free, 15},
        {"below half a step", ResizeEdge::bottom, 14, free, 0},
        {"never shorter than one step", ResizeEdge::bottom, -1000, free, -45},
        {"not past the latest end", ResizeEdge::bottom, 1000, bounded, 30},
        {"without a limit at most a day", ResizeEdge::bottom, 100000, free, 1440},
        {"top edge: not before the earliest start", ResizeEdge::top, -1000, bounded, -30},
        {"top edge: without a limit at most a day back", ResizeEdge::top, -100000, free, -1440},
        {"top edge: never shorter than one step", ResizeEdge::top, 1000, free, 45},
        {"no scale", ResizeEdge::bottom, 100, ResizeLimits{.heightPerMinute = 0, .snapMinutes = 15}, 0},
        {"bounds cross", ResizeEdge::bottom, 100, ResizeLimits{.heightPerMinute = 2, .snapMinutes = 15, .latestEnd = at(9, 0)}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(resizeDeltaMinutes(c.edge, c.movement, a, c.limits), c.delta);
    }

    // A shift of 0 yields no range, so callers can tell "nothing changed" from a new range.
    EXPECT_FALSE(resizedRange(ResizeEdge::bottom, 0, a));
    const auto longer = resizedRange(ResizeEdge::bottom, 30, a);
    ASSERT_TRUE(longer);
    EXPECT_TRUE(longer->second.isAtSameMomentAs(at(10, 30)));
    const auto earlier = resizedRange(ResizeEdge::top, -15, a);
    ASSERT_TRUE(earlier);
    EXPECT_TRUE(earlier->first.isAtSameMomentAs(at(8, 45)));
    // Moving the start by 60 minutes puts it on the end at 10:00. resizedRange gets no limits, so
    // it has to refuse an empty range itself.
    EXPECT_FALSE(resizedRange(ResizeEdge::top, 60, a));
}

TEST(AppointmentTile, PlannedSlotResizeStaysOnTheGridInsideTheVisibleDay)
{
    // The planner shows 07:00–18:00 at 0.63 px per minute on 15-minute slots; the tile lies at its time.
    constexpr double perMinute = 0.63;
    // Places a range as the planner would: 10:00 lies 180 minutes after 7:00, so its top is at
    // 113.4 px, and 45 minutes are 28.35 px high.
    const auto tileOf = [](const DateTimeRange& range) {
        const double top = (range.start.hour() * 60 + range.start.minute() - 7 * 60) * perMinute;
        return QRectF(0, top, 60, double(std::chrono::duration_cast<std::chrono::minutes>(range.end.difference(range.start)).count()) * perMinute);
    };
    const auto span = [](int fromHour, int fromMinute, int toHour, int toMinute) {
        return DateTimeRange{at(fromHour, fromMinute), at(toHour, toMinute)};
    };
    enum class Grab { top, middle, bottom };
    struct Case {
        const char* name;
        DateTimeRange slot;
        Grab grab;
        QList<double> moves; // pixels, one pointer move each
        std::optional<DateTimeRange> want;
    };
    // One step is 9.45 px. Two moves of 5 px make 10 px or about 15.9 minutes, so one step;
    // snapped one by one, each 7.9 minutes would round up and give two. A single 3 px move is
    // about 4.8 minutes and rounds to nothing. The 200 px pulls are far beyond the limits, so the
    // clamp decides their result.
    const Case cases[] = {
        {"the middle is no handle", span(10, 0, 10, 45), Grab::middle, {20}, std::nullopt},
        {"bottom edge one step longer", span(10, 0, 10, 45), Grab::bottom, {15 * perMinute}, span(10, 0, 11, 0)},
        {"moves add up before they snap", span(10, 0, 10, 45), Grab::bottom, {5, 5}, span(10, 0, 11, 0)},
        {"less than half a step changes nothing", span(10, 0, 10, 45), Grab::bottom, {3}, std::nullopt},
        {"there and back changes nothing", span(10, 0, 10, 45), Grab::bottom, {40, -40}, std::nullopt},
        {"never shorter than one step", span(10, 0, 10, 45), Grab::bottom, {-200}, span(10, 0, 10, 15)},
        {"not past the last hour shown", span(17, 0, 17, 45), Grab::bottom, {200}, span(17, 0, 18, 0)},
        {"top edge earlier, not before the first hour", span(7, 30, 8, 15), Grab::top, {-200}, span(7, 0, 8, 15)},
        {"top edge later, one step left", span(10, 0, 10, 45), Grab::top, {200}, span(10, 30, 10, 45)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QRectF tile = tileOf(c.slot);
        // Both edges are grabbed 2 px inside the tile, so the press lands on the tile itself and
        // still has to count as an edge.
        const double y = c.grab == Grab::top ? tile.top() + 2 : c.grab == Grab::bottom ? tile.bottom() - 2 : tile.center().y();
        EventPreviewAppointment::Resize resize;
        const bool pressed = resize.press(QPointF(30, y), tile, c.slot,
                                          EventPreviewAppointment::Resize::visibleDayLimits(c.slot, 7, 18, perMinute, 15));
        EXPECT_EQ(pressed, c.grab != Grab::middle);
        // move() takes the pointer's position, not the distance since the last event, so the moves
        // are added to the pressed point first.
        double pointer = y;
        for (double move : c.moves)
            resize.move(QPointF(30, pointer += move));
        // The live range and box are compared only where a change is expected. If the press
        // wrongly failed, the release check below still reports it.
        if (c.want && resize.active()) {
            EXPECT_EQ(resize.currentRange(), *c.want);
            EXPECT_NEAR(resize.resizedTile(tile).height(), tileOf(*c.want).height(), 1e-6) << "the box follows the snapped range";
        }
        // release() hands back a range only if it differs from the slot. Forty pixels down and up
        // again therefore ends like a press that never took hold.
        EXPECT_EQ(resize.release(), c.want);
        EXPECT_FALSE(resize.active());
    }
}

} // namespace appointment_tile_rules_test
