/*
 * Checks how sync progress is shown and how the service moves it along. The state tests fill a
 * SyncProgressState by hand and read the label and fraction derived from it. The service tests
 * drive start, step, switchToRowCounting and finish through Observed, which counts the listener
 * calls, so that an ignored call shows up as an unchanged count. Calls outside the span from start
 * to finish must leave the state alone and notify nobody.
 */
#include <gtest/gtest.h>

#include "app/data/services/sync/sync_progress_service.h"
#include "tests/support/qt_printers.h"

namespace {

// The subscription comes last because its initialiser needs the service and its callback the
// counter; it is also released first, before either is gone.
struct Observed {
    SyncProgressService service;
    int notifications = 0;
    Subscription subscription = service.addListener([this] { ++notifications; });
};

} // namespace

TEST(SyncProgressState, CounterLabelGroupsRowsButNotSteps)
{
    struct Case {
        const char* name;
        qint64 completed;
        qint64 total;
        bool countsRows;
        const char* want;
    };
    // Only row counts get German thousands dots and the noun: 1234567 becomes 1.234.567, while
    // 1000 steps stay 1000.
    const Case cases[] = {
        {"rows with grouping", 1234, 56789, true, "1.234 von 56.789 Datensätzen"},
        {"three digits stay whole", 999, 999, true, "999 von 999 Datensätzen"},
        {"four digits get a dot", 1000, 1000, true, "1.000 von 1.000 Datensätzen"},
        {"millions", 1234567, 10000000, true, "1.234.567 von 10.000.000 Datensätzen"},
        {"nothing yet", 0, 5, true, "0 von 5 Datensätzen"},
        {"steps are never grouped", 3, 37, false, "3 / 37"},
        {"large step counts neither", 1000, 2000, false, "1000 / 2000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SyncProgressState state;
        state.completed = c.completed;
        state.total = c.total;
        state.countsRows = c.countsRows;
        EXPECT_EQ(state.counterLabel(), QString::fromUtf8(c.want));
    }
}

TEST(SyncProgressState, ProgressIsAFractionClampedAndNoneWithoutTotal)
{
    SyncProgressState state;
    EXPECT_EQ(state.progress(), std::nullopt);
    state.total = 4;
    state.completed = 1;
    // One of four is exactly 0.25 in binary, so plain equality is enough here.
    EXPECT_EQ(state.progress(), 0.25);
    // 9 of 4 would be 2.25 and is capped at 1.0.
    state.completed = 9;
    EXPECT_EQ(state.progress(), 1.0);
    state.total = -3;
    EXPECT_EQ(state.progress(), std::nullopt);
}

TEST(SyncProgressState, CopyWithKeepsWhatIsNotGivenAndResetsTheTitle)
{
    SyncProgressState state;
    state.title = QStringLiteral("anders");
    state.message = QStringLiteral("Patienten");
    state.total = 37;
    const SyncProgressState copy = state.copyWith(std::nullopt, {.completed = 4});
    // The title falls back to the default instead of keeping "anders", unlike message and total,
    // which carry over.
    EXPECT_EQ(copy.title, QStringLiteral("Synchronisiere Daten"));
    EXPECT_EQ(copy.message, QStringLiteral("Patienten"));
    EXPECT_EQ(copy.completed, 4);
    EXPECT_EQ(copy.total, 37);
    EXPECT_FALSE(copy.isActive);
}

TEST(SyncProgressService, StartsInactiveAndIgnoresEverythingBeforeStart)
{
    Observed o;
    EXPECT_EQ(o.service.state(), SyncProgressState());
    EXPECT_EQ(o.service.state().title, QStringLiteral("Synchronisiere Daten"));
    o.service.step();
    o.service.step(5, QStringLiteral("Patienten"));
    o.service.switchToRowCounting(QStringLiteral("Daten werden geladen…"), 100);
    o.service.finish();
    EXPECT_EQ(o.service.state(), SyncProgressState());
    EXPECT_EQ(o.notifications, 0);
}

TEST(SyncProgressService, StepsThenRowsThenFinishEachNotifyOnce)
{
    Observed o;
    o.service.start(QStringLiteral("Datenmenge wird ermittelt…"), 37);
    EXPECT_EQ(o.notifications, 1);
    EXPECT_TRUE(o.service.state().isActive);
    EXPECT_EQ(o.service.state().counterLabel(), QStringLiteral("0 / 37"));

    o.service.step(1, QStringLiteral("Patienten"));
    o.service.step();
    EXPECT_EQ(o.service.state().counterLabel(), QStringLiteral("2 / 37"));
    EXPECT_EQ(o.service.state().message, QStringLiteral("Patienten")); // kept without a new one

    o.service.switchToRowCounting(std::nullopt, 0); // no rows: keeps counting steps
    EXPECT_FALSE(o.service.state().countsRows);
    // One for start and two for the steps; the refused switch notified nobody.
    EXPECT_EQ(o.notifications, 3);

    o.service.switchToRowCounting(QStringLiteral("Daten werden geladen…"), 300);
    o.service.step(10);
    o.service.step(500); // clamped to the total
    EXPECT_EQ(o.service.state().completed, 300);
    // From 300 this would reach -700, so the lower bound applies.
    o.service.step(-1000); // and never below 0
    EXPECT_EQ(o.service.state().completed, 0);
    EXPECT_EQ(o.service.state().message, QStringLiteral("Daten werden geladen…"));

    o.service.finish();
    EXPECT_FALSE(o.service.state().isActive);
    EXPECT_EQ(o.service.state().total, 300); // counts and message stay
    // The three from before, plus the switch, three steps and finish; a clamped step still counts
    // as one.
    EXPECT_EQ(o.notifications, 8);
    o.service.step();
    o.service.finish();
    EXPECT_EQ(o.notifications, 8);

    // The finished run left a total of 300 in row mode; the label shows that count, total and mode
    // are all replaced.
    o.service.start(QStringLiteral("Änderungen werden geladen…"), 37); // a later start begins afresh
    EXPECT_EQ(o.service.state().counterLabel(), QStringLiteral("0 / 37"));
}
