// The per-day event store of the timeline views: filing, order, filter, and which days are told.
#include <functional>
#include <vector>

#include <gtest/gtest.h>

#include "app/data/services/calendar/timeline_event_store.h"

using namespace Qt::StringLiterals;

namespace {

using Event = TimelineEvent<int>;
using Store = TimelineEventStore<int>;

// An event on 2025-03-<day> from hour:minute, lasting `minutes`, filed under its start.
Event at(int day, int hour, int minute, const char* title, int minutes = 30, int payload = 0)
{
    // Date and start are the same value here, so an event that runs past midnight still has the
    // date of its first day: 23:00 on the 5th plus 120 minutes ends at 01:00 on the 6th, with date
    // the 5th.
    const DateTime start = DateTime::local(2025, 3, day, hour, minute);
    return Event{start, start, start.add(std::chrono::minutes(minutes)), QString::fromUtf8(title), QString(), payload};
}

QStringList titles(const QList<Event>& events)
{
    QStringList list;
    for (const Event& event : events)
        list << event.title;
    return list;
}

// Gives noon, while the events start at other hours. Lookups by this value find them because the
// store compares the calendar day and not the time.
DateTime day(int d)
{
    return DateTime::local(2025, 3, d, 12);
}

// Who was told, in order: "5" for the day notifier of 5 March, "store" for the store itself.
struct Heard {
    QStringList said;
    // The listeners hold a pointer to this object, so a Heard must not be copied or moved once it
    // listens. The tests declare it after the store, so it and its subscriptions are destroyed
    // before the store is.
    std::vector<Subscription> subscriptions;

    void listenToDay(Store& store, int d)
    {
        // Asking for a day's listenable creates its notifier, which is what dayNotifierCount()
        // counts later. The day number is captured by value because the parameter is gone when the
        // notice arrives.
        subscriptions.push_back(store.listenableForDay(day(d)).addListener([this, d] { said << QString::number(d); }));
    }
    void listenToStore(Store& store)
    {
        subscriptions.push_back(store.addListener([this] { said << u"store"_s; }));
    }
    // Empties the record as it returns it, so each expectation sees just the notices since the
    // last call. Tests also call it and drop the result to forget the notices of their setup.
    QStringList take() { return std::exchange(said, {}); }
};

} // namespace

TEST(TimelineEventStoreTz, DayKeyReadsTheCalendarFieldsOnly)
{
    // The key is year, month and day written as one number: 2025 * 10000 + 3 * 100 + 7 = 20250307.
    // The time of day must not change it.
    EXPECT_EQ(dayKey(DateTime::local(2025, 3, 7, 23, 59)), 20250307);
    EXPECT_EQ(dayKey(DateTime::local(2025, 3, 7)), 20250307);
    EXPECT_EQ(dayKey(DateTime::utc(2025, 12, 31, 23, 59)), 20251231) << "a UTC value by its UTC fields";
    Store store;
    // Addresses are compared because both times must reach the very same notifier. In zones that
    // change their clocks on 30 March the day has 23 hours, so a key built from elapsed hours
    // could go wrong here.
    EXPECT_EQ(&store.listenableForDay(DateTime::local(2025, 3, 30, 0, 0)),
              &store.listenableForDay(DateTime::local(2025, 3, 30, 23, 59)));
    EXPECT_NE(&store.listenableForDay(DateTime::local(2025, 3, 30)), &store.listenableForDay(DateTime::local(2025, 3, 31)));
}

TEST(TimelineEventStore, AddAllFilesByDateSortsStablyAndTellsTouchedDaysInFirstOccurrenceOrder)
{
    Store store;
    Heard heard;
    for (const int d : {3, 4, 5, 6})
        heard.listenToDay(store, d);
    heard.listenToStore(store);

    store.addAll({});
    EXPECT_TRUE(heard.take().isEmpty()) << "an empty list tells no one";

    Event late = at(5, 23, 0, "spät", 120); // ends on the 6th
    // Day 5 comes first in the list and occurs four times, so it is told once and before day 4.
    // The store itself is told last, after the days. Day 6 hears nothing although the last event
    // reaches into it.
    store.addAll({at(5, 10, 0, "a"), at(4, 8, 0, "x"), at(5, 9, 0, "b"), late, at(5, 10, 0, "c")});
    EXPECT_EQ(heard.take(), (QStringList{u"5"_s, u"4"_s, u"store"_s}));
    // Sorted by start: b at 9:00, then a and c, which both start at 10:00 and stay in the order
    // they were added, then the one at 23:00.
    EXPECT_EQ(titles(store.eventsOnDay(day(5))), (QStringList{u"b"_s, u"a"_s, u"c"_s, u"spät"_s}));
    EXPECT_TRUE(store.eventsOnDay(day(6)).isEmpty()) << "filed only under its date";

    // Equal starts keep their insertion order across calls too.
    store.addAll({at(5, 10, 0, "d"), at(3, 7, 0, "y")});
    EXPECT_EQ(heard.take(), (QStringList{u"5"_s, u"3"_s, u"store"_s}));
    EXPECT_EQ(titles(store.eventsOnDay(day(5))), (QStringList{u"b"_s, u"a"_s, u"c"_s, u"d"_s, u"spät"_s}));
    // events() returns the insertion order over all days and calls, unlike eventsOnDay(), which
    // sorts by start.
    EXPECT_EQ(titles(store.events()), (QStringList{u"a"_s, u"x"_s, u"b"_s, u"spät"_s, u"c"_s, u"d"_s, u"y"_s}));

    // Days nobody asked for get no notifier by being told.
    EXPECT_EQ(store.dayNotifierCount(), 4u);
    store.addAll({at(20, 9, 0, "z")});
    EXPECT_EQ(heard.take(), (QStringList{u"store"_s}));
    EXPECT_EQ(store.dayNotifierCount(), 4u);
}

TEST(TimelineEventStore, RemoveTakesOneEqualEventAndTellsOnlyWhenSomethingWent)
{
    Store store;
    Heard heard;
    heard.listenToDay(store, 5);
    heard.listenToDay(store, 6);
    heard.listenToStore(store);
    const Event twin = at(5, 9, 0, "doppelt");
    // Three events are stored, two of them equal, so the size after one removal shows whether one
    // twin went or both.
    store.addAll({twin, twin, at(6, 9, 0, "allein")});
    heard.take();

    store.remove(at(5, 11, 0, "fremd"));
    // Differs from the stored twins in its date alone, so it must not take one of them away.
    Event elsewhere = twin;
    elsewhere.date = day(6);
    store.remove(elsewhere);
    EXPECT_TRUE(heard.take().isEmpty()) << "not stored, or stored under another date";

    store.remove(twin);
    EXPECT_EQ(heard.take(), (QStringList{u"5"_s, u"store"_s}));
    EXPECT_EQ(titles(store.eventsOnDay(day(5))), (QStringList{u"doppelt"_s}));
    EXPECT_EQ(store.events().size(), 2);

    store.remove(at(6, 9, 0, "allein"));
    EXPECT_EQ(heard.take(), (QStringList{u"6"_s, u"store"_s}));
    EXPECT_TRUE(store.eventsOnDay(day(6)).isEmpty());
    // Setting a filter tells the days the store still holds, which makes it a probe: day 6 stays
    // silent although its listener is still there.
    store.setFilter({});
    EXPECT_EQ(heard.take(), (QStringList{u"5"_s, u"store"_s})) << "the emptied day is gone";
}

TEST(TimelineEventStore, ReplaceAllTellsDaysThatLostAndDaysThatGainedEvents)
{
    Store store;
    Heard heard;
    for (const int d : {3, 4, 5, 6})
        heard.listenToDay(store, d);
    heard.listenToStore(store);
    store.addAll({at(5, 9, 0, "a"), at(3, 9, 0, "b"), at(4, 9, 0, "c")});
    heard.take();

    store.replaceAll({at(6, 10, 0, "n"), at(4, 11, 0, "m"), at(6, 8, 0, "o")});
    // The old events name days 5, 3 and 4, the new ones 6, 4 and 6. Day 4 is in both lists and is
    // told once, at its place among the old days.
    EXPECT_EQ(heard.take(), (QStringList{u"5"_s, u"3"_s, u"4"_s, u"6"_s, u"store"_s})) << "old days first, then new ones";
    EXPECT_TRUE(store.eventsOnDay(day(5)).isEmpty());
    EXPECT_EQ(titles(store.eventsOnDay(day(6))), (QStringList{u"o"_s, u"n"_s}));
    EXPECT_EQ(titles(store.events()), (QStringList{u"n"_s, u"m"_s, u"o"_s}));

    store.replaceAll({});
    EXPECT_EQ(heard.take(), (QStringList{u"6"_s, u"4"_s, u"store"_s}));
    EXPECT_TRUE(store.events().isEmpty());
}

TEST(TimelineEventStore, TheFilterHidesEventsUnlessItIsBypassedAndEverySettingTellsEveryDay)
{
    Store store;
    Heard heard;
    heard.listenToDay(store, 5);
    heard.listenToStore(store);
    store.addAll({at(5, 9, 0, "a", 30, 1), at(5, 10, 0, "b", 30, 2), at(5, 11, 0, "c", 30, 1)});
    heard.take();

    // Kept in a variable so that the very same filter can be set a second time below.
    const Store::Filter firstTherapist = [](const Event& event) { return event.payload == 1; };
    store.setFilter(firstTherapist);
    EXPECT_EQ(heard.take(), (QStringList{u"5"_s, u"store"_s}));
    EXPECT_EQ(titles(store.eventsOnDay(day(5))), (QStringList{u"a"_s, u"c"_s}));
    // The second argument false bypasses the filter, so b with payload 2 is listed again.
    EXPECT_EQ(titles(store.eventsOnDay(day(5), false)), (QStringList{u"a"_s, u"b"_s, u"c"_s}));
    store.setFilter(firstTherapist);
    EXPECT_EQ(heard.take(), (QStringList{u"5"_s, u"store"_s})) << "again, though nothing changed";

    store.setFilter({});
    EXPECT_EQ(heard.take(), (QStringList{u"5"_s, u"store"_s}));
    EXPECT_EQ(titles(store.eventsOnDay(day(5))), (QStringList{u"a"_s, u"b"_s, u"c"_s}));
}

TEST(TimelineEventStore, EventsAreValuesAndDisposeSilencesEveryone)
{
    const Event a = at(5, 9, 0, "a", 30, 7);
    Event b = a;
    EXPECT_EQ(a, b);
    // Equal events must hash alike, or a lookup in a QHash or QSet would miss them.
    EXPECT_EQ(qHash(a), qHash(b));
    b.description = u"anders"_s;
    EXPECT_NE(a, b);
    b = a;
    b.end = b.end.toUtc();
    EXPECT_NE(a, b) << "the same instant with another zone flag";

    Store store;
    Heard heard;
    heard.listenToDay(store, 5);
    heard.listenToStore(store);
    // Disposing comes before the add, while both subscriptions are still held, so silence
    // afterwards is due to the store and not to a listener that left.
    store.dispose();
    store.addAll({a});
    EXPECT_TRUE(heard.take().isEmpty());
    EXPECT_EQ(store.dayNotifierCount(), 0u);
}
