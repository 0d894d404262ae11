/*
 * Holds the arithmetic and rules behind a calendar column, without any painting. One group
 * converts between vertical positions and times, another answers whether a slot is blocked and
 * which label it gets. The rest divides a day among the therapists and turns the result into
 * coloured blocks: splitDayRangesPerTherapist() yields ranges without overlap between therapists,
 * ColouredTime reduces such ranges to seconds for lookups from a neighbouring column, and
 * backgroundBlocks() combines both into positions and corner shapes.
 */
#include "app/ui/office/screens/appointments/planner/finder_calendar_rules.h"

#include <algorithm>
#include <cmath>

#include "app/utils/date_time_formatting.h"

using namespace Qt::StringLiterals;

namespace finder_calendar {

namespace {

using std::chrono::minutes;
using std::chrono::seconds;

// Seconds are kept as a fraction, so 09:30:30 gives 570.5 and positions are not rounded to whole
// minutes.
double fractionalMinuteOfDay(const DateTime& t)
{
    return t.hour() * 60.0 + t.minute() + t.second() / 60.0;
}

qint64 secondOfDay(const DateTime& t)
{
    return qint64(t.hour()) * 3600 + t.minute() * 60 + t.second();
}

bool strictlyOverlaps(const DateTimeRange& a, const DateTimeRange& b)
{
    return a.overlaps(b);
}

bool isOneOf(CalendarEntryType type, std::initializer_list<CalendarEntryType> types)
{
    return std::find(types.begin(), types.end(), type) != types.end();
}

// Shared ends count as inside, so a slot that exactly fills a range is contained in it.
bool contains(const DateTimeRange& outer, const DateTimeRange& inner)
{
    return !inner.start.isBefore(outer.start) && !inner.end.isAfter(outer.end);
}

} // namespace

// Shorter slots get a taller scale so they stay usable. The limits belong to the next step: 39
// gives 2.0, 40 gives 1.5 and 60 gives 1.0.
double minuteScale(int durationMinutes)
{
    if (durationMinutes < 40)
        return 2.0;
    if (durationMinutes < 60)
        return 1.5;
    return 1.0;
}

double heightPerMinute(int durationMinutes)
{
    return minuteScale(durationMinutes) * 0.42;
}

double weekWidth(bool showWeekends)
{
    return showWeekends ? 476 : 340;
}

int weeksPerRow(double availableWidth, bool showWeekends)
{
    // At least one week is returned even when the width is too small, which also keeps
    // weekTileWidth() from dividing by zero. A width of 1000 without weekends gives 1000 / 340,
    // rounded down to 2.
    return std::max(1, int(std::floor(availableWidth / weekWidth(showWeekends))));
}

double weekTileWidth(double availableWidth, bool showWeekends)
{
    const int perRow = weeksPerRow(availableWidth, showWeekends);
    // The gaps of 16 between tiles are taken off before sharing the width: 1000 with two tiles
    // gives (1000 - 16) / 2 = 492 each.
    return (availableWidth - (perRow - 1) * 16.0) / perRow;
}

double weekTileHeight(int startHour, int endHour, double scale)
{
    // Only the hours grow with the scale; the 53 is added unscaled. Hours 8 to 18 at scale 1 give
    // 250 + 53 = 303.
    return (endHour - startHour) * 25.0 * scale + 53;
}

std::vector<Therapist> ColumnSpec::orderedTherapists() const
{
    // The column's own therapist comes first, and the order matters: splitDayRangesPerTherapist()
    // lets earlier entries claim time before later ones.
    std::vector<Therapist> ordered{therapist};
    ordered.insert(ordered.end(), otherTherapists.begin(), otherTherapists.end());
    return ordered;
}

double ColumnSpec::calendarEndMinutes() const
{
    // Rounding restores whole minutes from a height stored as a floating-point value: 252 at 0.42
    // per minute is 600 minutes after the calendar's start.
    return std::round(height / heightPerMinute) + calendarStartMinutes();
}

std::optional<DateTime> computeTime(const ColumnSpec& spec, double y)
{
    // Both values are divisors below, so zero or negative ones yield no time.
    if (spec.heightPerMinute <= 0 || spec.snapMinutes <= 0)
        return std::nullopt;
    // Rounds down to the start of the snap step under the pointer. With start hour 8, snap 15 and
    // 0.42 per minute, y = 100 is minute 238.1, step 15, so 225 + 480 = 705 or 11:45.
    const auto step = qint64(std::floor(y / spec.heightPerMinute / spec.snapMinutes));
    const qint64 total = step * spec.snapMinutes + spec.startHour * 60;
    // 1440 would already be midnight of the next day, which is not part of this column.
    if (total < 0 || total >= 1440)
        return std::nullopt;
    return DateTime::local(spec.date.year(), spec.date.month(), spec.date.day(), int(total / 60), int(total % 60));
}

bool fitsInVisibleDay(const ColumnSpec& spec, const DateTime& t)
{
    // A slot ending exactly at the calendar's end still fits. With the end at minute 1080, a
    // 45-minute slot fits at 17:15 but not at 17:30.
    return t.hour() * 60 + t.minute() + spec.durationMinutes <= spec.calendarEndMinutes();
}

double slotTop(const ColumnSpec& spec, const DateTime& t)
{
    // The reverse of computeTime() for a snapped time: 11:45 from a start at 08:00 is 225 minutes,
    // or 94.5 at 0.42 per minute.
    return (fractionalMinuteOfDay(t) - spec.calendarStartMinutes()) * spec.heightPerMinute;
}

double ghostHeight(const ColumnSpec& spec)
{
    // Two less than the slot's full height, which leaves a small gap before the next slot.
    return spec.durationMinutes * spec.heightPerMinute - 2;
}

double bubbleOffsetY(const ColumnSpec& spec, const DateTime& t)
{
    // Measured from the slot's full height, not the shortened ghost, so the bubble begins 4 below
    // the ghost's bottom edge.
    return slotTop(spec, t) + spec.durationMinutes * spec.heightPerMinute + 2;
}

// Expects a label from hoverLabel() for a hard-blocked slot. Anything other than busy or holiday
// falls through to the therapist message, so a new blocking label needs its own branch here.
QString refusalMessage(const QString& hoverLabel)
{
    if (hoverLabel == kBusy)
        return u"Hier liegt bereits ein Termin — bitte eine freie Zeit wählen."_s;
    if (hoverLabel == kHoliday)
        return u"An Feiertagen kann kein Termin angelegt werden."_s;
    return u"Der Therapeut ist zu dieser Zeit nicht verfügbar."_s;
}

QString hhmm(const DateTime& t)
{
    return DateTimeFormatting::formattedTime(t);
}

FinderColumn::FinderColumn(ColumnSpec spec, QList<PreviewEvent> events) : spec_(std::move(spec)), events_(std::move(events))
{
    // Blocked times are grouped by therapist once, so the checks made for each hovered slot need
    // only a lookup.
    for (const PreviewEvent& event : std::as_const(events_)) {
        if (event.payload.type == CalendarEntryType::therapistBlocked)
            blocked_[keyOf(event)].append(DateTimeRange{event.start, event.end});
    }
}

qint64 FinderColumn::keyOf(const PreviewEvent& event) const
{
    if (event.payload.therapist)
        return *event.payload.therapist;
    // An event without a therapist belongs to the column's own. The fallback 0 must match the one
    // in overlapsTherapistBlocked(), or blocks of a therapist without an id would not be found.
    return spec_.therapist.id.value_or(0);
}

DateTimeRange FinderColumn::slotAt(const DateTime& t) const
{
    return DateTimeRange{t, t.add(minutes(spec_.durationMinutes))};
}

bool FinderColumn::overlapsBlocking(const DateTime& t, const std::optional<DateTimeRange>& dragIgnore) const
{
    const DateTimeRange slot = slotAt(t);
    for (const PreviewEvent& event : events_) {
        // Only these two types make a slot busy; availability, suggestions and therapist blocks
        // are judged elsewhere.
        if (!isOneOf(event.payload.type, {CalendarEntryType::patientOld, CalendarEntryType::patientNew}))
            continue;
        const DateTimeRange range{event.start, event.end};
        // The dragged slot is recognised by its exact start and end, so the caller must pass the
        // range unchanged.
        if (dragIgnore && range == *dragIgnore)
            continue;
        if (strictlyOverlaps(range, slot))
            return true;
    }
    return false;
}

bool FinderColumn::overlapsTherapistBlocked(const DateTime& t) const
{
    const DateTimeRange slot = slotAt(t);
    const std::vector<Therapist> ordered = spec_.orderedTherapists();
    // The slot counts as blocked only if every therapist has a block touching it: if the first is
    // blocked from 9 to 10 and the second is free, 09:00 stays open. The list holds at least the
    // column's therapist, so it is never empty and cannot pass by default.
    return std::all_of(ordered.begin(), ordered.end(), [&](const Therapist& therapist) {
        const auto found = blocked_.find(therapist.id.value_or(0));
        if (found == blocked_.end())
            return false;
        return std::any_of(found->second.begin(), found->second.end(),
                           [&](const DateTimeRange& range) { return strictlyOverlaps(range, slot); });
    });
}

bool FinderColumn::isHardBlocked(const DateTime& t, const std::optional<DateTimeRange>& dragIgnore) const
{
    return overlapsBlocking(t, dragIgnore) || overlapsTherapistBlocked(t) || spec_.isHoliday;
}

bool FinderColumn::isInsideAvailable(const DateTime& t) const
{
    const DateTimeRange slot = slotAt(t);
    const auto inside = [&](CalendarEntryType type) {
        return std::any_of(events_.begin(), events_.end(), [&](const PreviewEvent& event) {
            // One single event has to cover the whole slot; two adjoining half hours do not make
            // an hour available.
            return event.payload.type == type && contains(DateTimeRange{event.start, event.end}, slot);
        });
    };
    return inside(CalendarEntryType::patientAvailable) || inside(CalendarEntryType::appointmentSuggestion);
}

std::optional<Therapist> FinderColumn::therapistForSlot(const DateTime& t) const
{
    // With a single therapist there is no choice to make, so the label carries no name.
    if (spec_.otherTherapists.empty())
        return std::nullopt;
    TherapistRanges available;
    TherapistRanges blocked;
    for (const PreviewEvent& event : events_) {
        const std::optional<qint64> key = event.payload.therapist ? event.payload.therapist : spec_.therapist.id;
        // Without an id on either the event or the column, the event cannot be assigned and is
        // left out of the choice.
        if (!key)
            continue;
        const DateTimeRange range{event.start, event.end};
        if (isOneOf(event.payload.type, {CalendarEntryType::patientAvailable, CalendarEntryType::appointmentSuggestion}))
            available[*key].append(range);
        else if (event.payload.type == CalendarEntryType::therapistBlocked)
            blocked[*key].append(range);
    }
    return resolveTherapistForSlot(slotAt(t), spec_.orderedTherapists(), available, blocked);
}

// The three blocking labels are tested before the others and cover the same conditions as
// isHardBlocked(), so label and verdict agree. When several apply, busy wins over holiday and
// holiday over an unavailable therapist.
QString FinderColumn::hoverLabel(const DateTime& t, const std::optional<DateTimeRange>& dragIgnore) const
{
    if (overlapsBlocking(t, dragIgnore))
        return kBusy;
    if (spec_.isHoliday)
        return kHoliday;
    if (overlapsTherapistBlocked(t))
        return kTherapistUnavailable;
    QString label = isInsideAvailable(t) ? kPatientAvailable : kPatientUnavailable;
    if (const std::optional<Therapist> therapist = therapistForSlot(t))
        label += u" · "_s + therapist->formattedName();
    return label;
}

// Divides the day so that each moment is coloured for at most one therapist. If the first has an
// appointment from 9 to 10 and the second is free, the first keeps the time around it and the
// second gets only 9 to 10. Time blocked for the first is claimed as well and does not pass to the
// second.
std::vector<TherapistDayRanges> splitDayRangesPerTherapist(const QList<PreviewEvent>& events, const Therapist& columnTherapist,
                                                           const std::vector<Therapist>& ordered, const DateTime& day,
                                                           int startHour)
{
    // The day is taken from the first event when there is one, so all events passed in should
    // belong to the same day.
    const DateTime base = events.isEmpty() ? day : events.first().start;
    const DateTimeRange wholeDay{DateTime::local(base.year(), base.month(), base.day(), startHour),
                                 DateTime::local(base.year(), base.month(), base.day(), 23, 59, 59)};
    const auto inOrder = [&](std::optional<qint64> id) {
        return id && std::any_of(ordered.begin(), ordered.end(), [&](const Therapist& t) { return t.id == id; });
    };
    std::vector<TherapistDayRanges> result;
    QList<DateTimeRange> covered;
    for (const Therapist& therapist : ordered) {
        const bool isColumn = therapist.id == columnTherapist.id;
        QList<DateTimeRange> taken;
        QList<DateTimeRange> blocked;
        for (const PreviewEvent& event : events) {
            const std::optional<qint64>& owner = event.payload.therapist;
            // Events without an owner, or with one outside the list, count for the column's
            // therapist; otherwise they would take no time from anyone.
            const bool belongs = (owner && owner == therapist.id) || (isColumn && !inOrder(owner));
            if (!belongs)
                continue;
            const DateTimeRange range{event.start, event.end};
            if (event.payload.type == CalendarEntryType::therapistBlocked)
                blocked.append(range);
            else
                taken.append(range);
        }
        TherapistDayRanges ranges{therapist, subtractRanges(subtractRanges({wholeDay}, taken), blocked), blocked};
        // Time claimed by earlier therapists is removed before this one's share is added to the
        // claimed list; adding it first would erase the share itself.
        ranges.rest = subtractRanges(ranges.rest, covered);
        ranges.blocked = subtractRanges(ranges.blocked, covered);
        covered += ranges.rest;
        covered += ranges.blocked;
        result.push_back(std::move(ranges));
    }
    return result;
}

ColouredTime::ColouredTime(const std::vector<TherapistDayRanges>& ranges)
{
    for (const TherapistDayRanges& therapist : ranges) {
        for (const QList<DateTimeRange>* list : {&therapist.rest, &therapist.blocked}) {
            for (const DateTimeRange& range : *list) {
                // An end on a later date becomes 86400, because midnight as second 0 would lie
                // before the start and the span would match nothing.
                const qint64 end = range.end.dateOnly() == range.start.dateOnly() ? secondOfDay(range.end) : 86400;
                spans_.emplace_back(secondOfDay(range.start), end);
            }
        }
    }
    std::sort(spans_.begin(), spans_.end());
}

bool ColouredTime::colouredAt(qint64 s) const
{
    // The start belongs to a span and the end does not: 9 to 10 covers second 32400 but not 36000.
    return std::any_of(spans_.begin(), spans_.end(), [s](const auto& span) { return span.first <= s && s < span.second; });
}

ColumnEdges weekEdges(const DateTime& date, int columnIndex, int columnCount, bool showWeekends)
{
    ColumnEdges edges;
    // Marks the outer sides of the week: Monday's first column, and the last column of Friday, or
    // of Sunday when weekends show. The coloured time of the neighbours is left for the caller.
    edges.leftOuter = date.weekday() == 1 && columnIndex == 0;
    edges.rightOuter = date.weekday() == (showWeekends ? 7 : 5) && columnIndex == columnCount - 1;
    return edges;
}

// Works in two passes, since the corners of a block depend on all the others: the first places the
// blocks, the second compares them with each other and with the neighbouring columns.
std::vector<BackgroundBlock> backgroundBlocks(const ColumnSpec& spec, const std::vector<TherapistDayRanges>& ranges,
                                              const ColumnEdges& edges)
{
    std::vector<BackgroundBlock> blocks;
    if (spec.isHoliday)
        return blocks;
    for (const TherapistDayRanges& therapist : ranges) {
        for (const auto& [list, alpha] : {std::pair{&therapist.rest, 30}, std::pair{&therapist.blocked, 120}}) {
            for (const DateTimeRange& range : *list) {
                BackgroundBlock block;
                block.therapistId = therapist.therapist.id.value_or(0);
                block.colorIndex = int(therapist.therapist.color);
                block.alpha = alpha;
                block.range = range;
                const double startMinutes = fractionalMinuteOfDay(range.start);
                // An end on a later date counts as minute 1440, so the block runs to the end of
                // the day.
                const double endMinutes = range.end.dateOnly() == range.start.dateOnly() ? fractionalMinuteOfDay(range.end) : 1440;
                block.top = std::clamp((startMinutes - spec.calendarStartMinutes()) * spec.heightPerMinute, 0.0, spec.height);
                // The top is clamped first, so the room left for the height cannot turn negative.
                // A range starting at or below the column's bottom gets height 0 and is dropped.
                block.height = std::clamp((endMinutes - startMinutes) * spec.heightPerMinute, 0.0, spec.height - block.top);
                if (block.height <= 0)
                    continue;
                blocks.push_back(block);
            }
        }
    }
    const auto joins = [](const DateTime& a, const DateTime& b, bool sameRange) {
        // Ends that nearly meet count as joined, so a tiny difference doesn't round the corners
        // between two touching blocks. Blocks with the same range join only on exact equality.
        return a == b || (!sameRange && std::abs(a.difference(b).count()) <= 500000);
    };
    for (BackgroundBlock& block : blocks) {
        bool continuedAbove = false;
        bool continuedBelow = false;
        for (const BackgroundBlock& other : blocks) {
            const bool same = &other == &block;
            if (same)
                continue;
            const bool sameRange = other.range == block.range;
            continuedAbove = continuedAbove || joins(other.range.end, block.range.start, sameRange);
            continuedBelow = continuedBelow || joins(other.range.start, block.range.end, sameRange);
        }
        const qint64 first = secondOfDay(block.range.start);
        // The end itself is no longer part of a span, so the bottom corner is tested one minute
        // earlier: a block ending at 10:00 looks at second 35940, while 36000 stands for the time
        // just below it.
        const qint64 last = secondOfDay(block.range.end) - 60;
        const qint64 endMinute = secondOfDay(block.range.end);
        const bool leftFirst = edges.left.colouredAt(first);
        const bool rightFirst = edges.right.colouredAt(first);
        const bool leftLast = edges.left.colouredAt(last);
        const bool rightLast = edges.right.colouredAt(last);
        // A corner is square where colour continues: into a block directly above or below, into
        // the neighbouring column at that height, or at the outer edge of the week.
        block.squareTopLeft = continuedAbove || leftFirst || edges.leftOuter;
        block.squareTopRight = continuedAbove || rightFirst || edges.rightOuter;
        block.squareBottomLeft = continuedBelow || leftLast || edges.leftOuter;
        block.squareBottomRight = continuedBelow || rightLast || edges.rightOuter;
        if (!continuedAbove) {
            // A fillet needs the neighbour to be coloured beside the corner and also a minute
            // above it. For a block from 10:00, a neighbour coloured from 9 to 12 gets one; a
            // neighbour that also starts at 10:00 does not, as both tops form a straight line.
            block.filletTopLeft = !edges.leftOuter && leftFirst && edges.left.colouredAt(first - 60);
            block.filletTopRight = !edges.rightOuter && rightFirst && edges.right.colouredAt(first - 60);
        }
        if (!continuedBelow) {
            // No minute is added here, because the end second already lies just below the block.
            block.filletBottomLeft = !edges.leftOuter && leftLast && edges.left.colouredAt(endMinute);
            block.filletBottomRight = !edges.rightOuter && rightLast && edges.right.colouredAt(endMinute);
        }
    }
    return blocks;
}

} // namespace finder_calendar
