/*
 * Checks the finder rules that decide which therapist gets which time: cutting availability by
 * rank, choosing a therapist for a slot, filtering by prescription type and placing a partner's
 * appointments beside anchors. Inputs are local time ranges, mostly on one spring-change day, and
 * results are compared as text or therapist ids. The ranking tests pass plain maps keyed by
 * therapist id, while the pairing tests fill one request and run it through a single call. Within
 * the fallback test the request is reused, so each block depends on the fields set by the blocks
 * before it.
 */
#include <gtest/gtest.h>

#include "app/data/services/appointmentfinder/finder_pairing_utils.h"
#include "app/data/services/appointmentfinder/finder_priority_utils.h"
#include "tests/app/scheduling/scheduling_fixtures.h"
#include "tests/app/scheduling/scheduling_test_support.h"
#include "tests/support/qt_printers.h"

using namespace Qt::StringLiterals;
using namespace scheduling_test;

namespace {

// Sunday 30 March 2025 (Berlin's spring change), from hh:mm to hh:mm.
DateTimeRange onSpringDay(int hour, int minute, int endHour, int endMinute)
{
    return localRange(2025, 3, 30, hour, minute, endHour, endMinute);
}

// Writes each pair as its slot followed by "T" and the therapist's id, so that one comparison
// covers slot, therapist and order. A therapist without an id would show as T0.
QStringList pairsText(const QList<SuggestionPair>& pairs)
{
    QStringList texts;
    for (const SuggestionPair& pair : pairs)
        texts << span(pair.slot) + u" T"_s + QString::number(pair.therapist.id.value_or(0));
    return texts;
}

} // namespace

TEST(FinderPriorityTz, HigherRankedTherapistsKeepTheirTime)
{
    const TherapistRanges both{{1, {onSpringDay(8, 0, 12, 0)}}, {2, {onSpringDay(8, 0, 12, 0)}}};
    TherapistRanges cut = cutAvailabilityByPriority({1, 2}, both);
    EXPECT_EQ(spans(cut[1]), QStringList{u"2025-03-30 08:00-12:00"_s});
    EXPECT_TRUE(cut[2].isEmpty());

    // The ranges share 09:00-10:00. The higher rank keeps that hour, so 09:00-12:00 shrinks to
    // 10:00-12:00 for therapist 2, and in the reversed ranking 08:00-10:00 shrinks to 08:00-09:00
    // for therapist 1.
    const TherapistRanges staggered{{1, {onSpringDay(8, 0, 10, 0)}}, {2, {onSpringDay(9, 0, 12, 0)}}};
    cut = cutAvailabilityByPriority({1, 2}, staggered);
    EXPECT_EQ(spans(cut[2]), QStringList{u"2025-03-30 10:00-12:00"_s});
    // Ranked the other way round, the first keeps everything it has.
    cut = cutAvailabilityByPriority({2, 1, 3}, staggered);
    EXPECT_EQ(spans(cut[1]), QStringList{u"2025-03-30 08:00-09:00"_s});
    // Therapist 3 is ranked but has no ranges, and still gets an entry in the result. The contains
    // check has to come first, because indexing a mutable map would create the empty entry itself.
    EXPECT_TRUE(cut.contains(3) && cut[3].isEmpty());
}

TEST(FinderPriorityTz, ChoosesTheTherapistForASlot)
{
    const Therapist first = therapist(1).therapist;
    const Therapist second = therapist(2).therapist;
    Therapist withoutId = therapist(3).therapist;
    // Blocked time is looked up by id, so a therapist without one can't match any entry and counts
    // as not blocked.
    withoutId.id.reset();
    const DateTimeRange slot = onSpringDay(10, 0, 10, 30);
    const TherapistRanges availability{{2, {onSpringDay(9, 0, 11, 0)}}};
    const TherapistRanges firstBlocked{{1, {onSpringDay(10, 15, 10, 45)}}};

    // Therapist 1 ranks first but has no available time here, so the slot goes to therapist 2,
    // whose 09:00-11:00 covers it.
    EXPECT_EQ(resolveTherapistForSlot(slot, {first, second}, availability, {})->id, 2);
    // With no availability given, only blocked time decides: 10:15-10:45 overlaps the slot
    // 10:00-10:30, so therapist 1 is passed over.
    EXPECT_EQ(resolveTherapistForSlot(slot, {first, second}, {}, firstBlocked)->id, 2);
    // When the only candidate is blocked, that candidate is still returned. A result is therefore
    // no proof that the therapist is free.
    EXPECT_EQ(resolveTherapistForSlot(slot, {first}, {}, firstBlocked)->id, 1);
    EXPECT_FALSE(resolveTherapistForSlot(slot, {}, availability, {}));
    EXPECT_FALSE(isTherapistBlockedForSlot(slot, withoutId, firstBlocked));
    EXPECT_TRUE(isTherapistBlockedForSlot(slot, first, firstBlocked));
    // The slot ends at 10:15, exactly when the blocked time starts. Ranges that only touch don't
    // overlap.
    EXPECT_FALSE(isTherapistBlockedForSlot(onSpringDay(9, 45, 10, 15), first, firstBlocked));

    // A free column keeps its therapist, even when a higher-ranked one is free too.
    EXPECT_EQ(therapistForDroppedSlot(slot, second, {first, second}, {{1, {onSpringDay(8, 0, 12, 0)}}}, {})->id, 2);
    // The column's own therapist is blocked, so the slot moves to therapist 2, who is available
    // and not blocked.
    EXPECT_EQ(therapistForDroppedSlot(slot, first, {first, second}, availability, firstBlocked)->id, 2);
    const TherapistRanges allBlocked{{1, {slot}}, {2, {slot}}};
    // With everybody blocked a dropped slot gets no therapist at all, unlike
    // resolveTherapistForSlot above, which fell back to a blocked one.
    EXPECT_FALSE(therapistForDroppedSlot(slot, first, {first, second}, availability, allBlocked));
}

TEST(FinderPriority, TherapistsByPrescriptionType)
{
    // Roles are a comma-separated list, so therapist 3 has two of them and must turn up under both
    // matching types below.
    const std::vector<Therapist> team{therapist(1, "physiotherapist").therapist, therapist(2, "sport_therapist").therapist,
                                      therapist(3, "heilpraktiker,physiotherapist").therapist};
    const auto ids = [](const std::vector<Therapist>& therapists) {
        QList<qint64> list;
        for (const Therapist& t : therapists)
            list << t.id.value_or(0);
        return list;
    };
    // No prescription type means no filter: the whole team comes back in its given order.
    EXPECT_EQ(ids(therapistsForPrescriptionType(team, std::nullopt)), (QList<qint64>{1, 2, 3}));
    EXPECT_EQ(ids(therapistsForPrescriptionType(team, AppointmentType::physiotherapie)), (QList<qint64>{1, 3}));
    EXPECT_EQ(ids(therapistsForPrescriptionType(team, AppointmentType::sporttherapie)), (QList<qint64>{2}));
    EXPECT_EQ(ids(therapistsForPrescriptionType(team, AppointmentType::heilpraktiker)), (QList<qint64>{3}));
}

TEST(FinderPairingTz, PlacesPartnersNextToTheAnchors)
{
    const Therapist partner = therapist(5).therapist;
    struct Case {
        const char* name;
        QList<DateTimeRange> available;
        QList<DateTimeRange> occupied;
        QStringList want;
    };
    // The anchor is 10:00-10:30 and a slot lasts 30 minutes, so the only places beside it are
    // 09:30-10:00 and 10:30-11:00. The later one wins if both are free. Occupied time from 10:45
    // overlaps it and leaves the earlier one, and availability from 10:40 can't hold 10:30-11:00
    // in full.
    const Case cases[] = {
        {"after the anchor", {onSpringDay(10, 30, 11, 0)}, {}, {u"2025-03-30 10:30-11:00 T5"_s}},
        {"before the anchor", {onSpringDay(9, 30, 10, 0)}, {}, {u"2025-03-30 09:30-10:00 T5"_s}},
        {"both free: after", {onSpringDay(9, 30, 11, 0)}, {}, {u"2025-03-30 10:30-11:00 T5"_s}},
        {"never over occupied time", {onSpringDay(9, 30, 11, 0)}, {onSpringDay(10, 45, 11, 15)},
         {u"2025-03-30 09:30-10:00 T5"_s}},
        {"nothing covers", {onSpringDay(10, 40, 12, 0)}, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PairingRequest request;
        request.availability = {{5, c.available}};
        request.slotMinutes = 30;
        request.needed = 1;
        request.occupied = c.occupied;
        request.candidates = {partner};
        request.anchors = {onSpringDay(10, 0, 10, 30)};
        EXPECT_EQ(pairsText(pairSuggestions(request)), c.want);
    }
}

TEST(FinderPairingTz, FallsBackToOwnSuggestionsThenToAnyFreeTime)
{
    const Therapist partner = therapist(5).therapist;
    PairingRequest request;
    request.slotMinutes = 30;
    request.candidates = {partner};

    // Own suggestions: one per day, never on a confirmed day, never over occupied time.
    request.needed = 3;
    request.availability = {{5, {onSpringDay(8, 0, 18, 0)}}};
    request.confirmedStarts = {DateTime::local(2025, 3, 31, 9)};
    request.occupied = {onSpringDay(14, 0, 14, 30)};
    // 14:15 overlaps the occupied 14:00-14:30, 09:00 is taken, 11:00 falls on the same day as
    // 09:00, and 31 March already has a confirmed start. One pair remains although three are
    // needed, since the only day with availability is then used up.
    request.ownSuggestions = {onSpringDay(14, 15, 14, 45), onSpringDay(9, 0, 9, 30), onSpringDay(11, 0, 11, 30),
                              localRange(2025, 3, 31, 10, 0, 10, 30)};
    EXPECT_EQ(pairsText(pairSuggestions(request)), (QStringList{u"2025-03-30 09:00-09:30 T5"_s}));

    // Any free time in 15-minute steps: 08:00 and 08:15 are occupied, 08:30 fits, 08:45 would leave the range.
    request.ownSuggestions = {};
    request.confirmedStarts = {};
    request.needed = 1;
    request.availability = {{5, {onSpringDay(8, 0, 9, 0)}}};
    request.occupied = {onSpringDay(8, 0, 8, 30)};
    EXPECT_EQ(pairsText(pairSuggestions(request)), (QStringList{u"2025-03-30 08:30-09:00 T5"_s}));
    // Occupied time now lasts until 08:50, so the start at 08:30 overlaps it as well and no step
    // in the range is left.
    request.occupied = {onSpringDay(8, 0, 8, 50)};
    EXPECT_TRUE(pairSuggestions(request).isEmpty());

    // Days of anchors are left to the anchors; nothing without candidates or need.
    request.occupied = {};
    // Neither 11:30-12:00 nor 12:30-13:00 lies within the available 08:00-09:00. The free hour is
    // not used instead, because it is on the anchor's day.
    request.anchors = {onSpringDay(12, 0, 12, 30)};
    EXPECT_TRUE(pairSuggestions(request).isEmpty());
    request.anchors = {};
    // With the anchor gone 08:00-08:30 would fit again, so the empty result comes from the need of
    // zero alone.
    request.needed = 0;
    EXPECT_TRUE(pairSuggestions(request).isEmpty());
}
