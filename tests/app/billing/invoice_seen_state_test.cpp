/*
 * Checks that the sets of seen invoice ids are stored per bucket in `invoice_seen_state` and reach
 * observers as snapshots. The fixture holds a test database, a clock the tests move by hand and
 * one service. A test marks ids through the service, waits for the task, then looks at both ends:
 * stored() reads the raw row with SQL, and recorded_ holds what the observer received. Events are
 * drained before deliveries are counted. Rows a test plants itself must be in place before the
 * first loading call, because the service does not read the table again after that.
 */
#include <optional>
#include <vector>

#include <QList>
#include <QSet>
#include <QString>
#include <gtest/gtest.h>

#include "app/data/billing/invoice_seen_state_service.h"
#include "tests/app/database/test_database.h"
#include "tests/support/event_loop.h"
#include "tests/support/qt_printers.h"

using namespace Qt::StringLiterals;
using lumrik::test::awaitTask;
using lumrik::test::drainEvents;

namespace {

struct StoredRow {
    QString json;
    std::optional<qint64> updatedAt;
};

class InvoiceSeenState : public ::testing::Test {
protected:
    InvoiceSeenStateService& service() { return *service_; }

    // An empty result means that the bucket has no row at all, which differs from a row holding
    // "[]".
    std::optional<StoredRow> stored(const QString& bucket)
    {
        const auto rows = database.handle().select(
            u"SELECT `seen_ids_json`, `updated_at` FROM `invoice_seen_state` WHERE `bucket_key` = ?"_s, {bucket});
        if (rows.empty())
            return std::nullopt;
        // std::get throws if the column does not hold text, so an unexpected type ends the test
        // instead of passing unnoticed.
        StoredRow row{std::get<QString>(rows.front().value(u"seen_ids_json"_s)), std::nullopt};
        // std::get_if gives null for any other type, so a NULL `updated_at` leaves the field empty
        // instead of throwing.
        if (const auto* at = std::get_if<qint64>(&rows.front().value(u"updated_at"_s)))
            row.updatedAt = *at;
        return row;
    }

    qint64 rowCount()
    {
        return std::get<qint64>(database.handle().select(u"SELECT count(*) FROM `invoice_seen_state`"_s).front().at(0));
    }

    // Every snapshot published from now on, in order.
    std::vector<InvoiceSeenStateSnapshot> recordSnapshots()
    {
        // The subscription is kept in the fixture, so later snapshots go on being appended to
        // recorded_. The returned vector is a copy of what had arrived by the end of this call;
        // tests that act afterwards must look at recorded_.
        subscriptions_.push_back(service_->observeSnapshot().listen(
            [this](const InvoiceSeenStateSnapshot& snapshot) { recorded_.push_back(snapshot); }));
        drainEvents();
        return recorded_;
    }

    lumrik::test::TestDatabase database;
    // Microseconds, while the service stores milliseconds: this start value appears in
    // `updated_at` as 1'750'000'000'000.
    FakeClock clock{1'750'000'000'000'000};
    // Declared after database and clock because its initialiser uses both. Members are destroyed
    // in reverse order, so the fixture's reference to the service goes before they do.
    std::shared_ptr<InvoiceSeenStateService> service_ = std::make_shared<InvoiceSeenStateService>(database.db, clock);
    std::vector<InvoiceSeenStateSnapshot> recorded_;
    // Last on purpose: the subscriptions are destroyed before recorded_, which their listener
    // writes to.
    std::vector<Subscription> subscriptions_;
};

} // namespace

TEST_F(InvoiceSeenState, EqualSetsWriteOnce)
{
    // Given unsorted, so that the expected "[1,2,3]" shows the ids are stored in ascending order.
    awaitTask(service().markOpenInvoicesSeen({3, 1, 2}));
    const std::optional<StoredRow> first = stored(InvoiceSeenStateService::kWaitingForPaymentOpenInvoices);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->json, u"[1,2,3]"_s);
    EXPECT_EQ(first->updatedAt, 1'750'000'000'000);

    recordSnapshots();
    // Subscribing already delivers the current state, so later counts are compared with this
    // number and not with zero.
    const std::size_t published = recorded_.size();
    // Other orders and repeated ids still form the set {1, 2, 3}, so none of these calls may write
    // or publish.
    const QList<QList<qint64>> sameSets = {{1, 2, 3}, {3, 2, 1}, {2, 2, 1, 3, 1}};
    for (const QList<qint64>& ids : sameSets) {
        // One minute per round, so a needless write would show as a later `updated_at`,
        // 1'750'000'060'000 after the first round.
        clock.advanceMicros(60'000'000);
        awaitTask(service().markOpenInvoicesSeen(ids));
    }
    drainEvents();
    EXPECT_EQ(stored(InvoiceSeenStateService::kWaitingForPaymentOpenInvoices)->updatedAt, 1'750'000'000'000);
    EXPECT_EQ(recorded_.size(), published);

    // An empty list on a bucket with ids is a change.
    awaitTask(service().markOpenInvoicesSeen({}));
    drainEvents();
    EXPECT_EQ(stored(InvoiceSeenStateService::kWaitingForPaymentOpenInvoices)->json, u"[]"_s);
    ASSERT_EQ(recorded_.size(), published + 1);
    EXPECT_TRUE(recorded_.back().waitingForPaymentOpenInvoices.isEmpty());
}

TEST_F(InvoiceSeenState, ReadsStoredIdsLeniently)
{
    // The service has not been used yet in this test, so the table is created here. The column
    // order matters, because the inserts below give their values by position.
    database.handle().execute(u"CREATE TABLE IF NOT EXISTS `invoice_seen_state` (`bucket_key` TEXT NOT NULL PRIMARY "
                              "KEY, `seen_ids_json` TEXT NOT NULL, `updated_at` INTEGER)"_s);
    struct Case {
        QString bucket;
        QString json;
        QSet<qint64> want;
    };
    // Elements are judged one by one: "2" is read as a number and 2.9 is cut to 2, so both give
    // the same id, while "x", null and true are dropped. Text that is not JSON, or not an array,
    // gives an empty set and no failure.
    const Case cases[] = {
        {InvoiceSeenStateService::kAbrechenbarCompleted, u"[1, \"2\", 2.9, \"x\", null]"_s, {1, 2}},
        {InvoiceSeenStateService::kAbrechenbarStale, u"not json"_s, {}},
        {InvoiceSeenStateService::kWaitingForPaymentOpenInvoices, u"{\"a\": 1}"_s, {}},
        {InvoiceSeenStateService::kCompletedPaidInvoices, u"[-3, 7.0, \"12\", true]"_s, {-3, 7, 12}},
    };
    for (const Case& c : cases)
        database.handle().execute(u"INSERT INTO `invoice_seen_state` VALUES (?, ?, 1)"_s, {c.bucket, c.json});

    awaitTask(service().ensureLoaded());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bucket.toStdString());
        EXPECT_EQ(service().seenIds(c.bucket), c.want);
    }
}

TEST_F(InvoiceSeenState, PublishesTheLatestFirstAndMarksTheBillableBucketsTogether)
{
    awaitTask(service().markPaidInvoicesSeen({5}));
    drainEvents();
    // Subscribed after the mark, the listener gets one snapshot with the current state, not a
    // history.
    const std::vector<InvoiceSeenStateSnapshot> late = recordSnapshots();
    ASSERT_EQ(late.size(), 1u);
    EXPECT_EQ(late.front().completedPaidInvoices, QSet<qint64>({5}));

    awaitTask(service().markAbrechenbarSeen({4, 4, 2}, {9}));
    drainEvents();
    EXPECT_EQ(stored(InvoiceSeenStateService::kAbrechenbarCompleted)->json, u"[2,4]"_s);
    EXPECT_EQ(stored(InvoiceSeenStateService::kAbrechenbarStale)->json, u"[9]"_s);
    // The initial snapshot plus one more: both billable buckets changed, but they are published
    // together.
    ASSERT_EQ(recorded_.size(), 2u);
    EXPECT_EQ(recorded_.back().abrechenbarCompleted, QSet<qint64>({2, 4}));
    EXPECT_EQ(recorded_.back().abrechenbarStale, QSet<qint64>({9}));
    // A snapshot carries all buckets, so the paid ids marked earlier must still be there.
    EXPECT_EQ(recorded_.back().completedPaidInvoices, QSet<qint64>({5}));

    // Both equal: nothing; one changed: both rows again.
    awaitTask(service().markAbrechenbarSeen({2, 4}, {9}));
    drainEvents();
    EXPECT_EQ(recorded_.size(), 2u);

    // A second instance over the same database reads what the first stored.
    InvoiceSeenStateService reopened(database.db, clock);
    awaitTask(reopened.ensureLoaded());
    EXPECT_EQ(reopened.snapshot(), recorded_.back());

    awaitTask(service().clearAll());
    drainEvents();
    // Clearing removes the rows, unlike marking an empty list, which keeps a row with "[]".
    EXPECT_EQ(rowCount(), 0);
    EXPECT_EQ(recorded_.back(), InvoiceSeenStateSnapshot::empty());
    EXPECT_EQ(recorded_.size(), 3u);
}

TEST_F(InvoiceSeenState, InitialisesOnce)
{
    awaitTask(service().ensureLoaded());
    // Written behind the service's back after it loaded: a later call must not read again.
    database.handle().execute(u"INSERT INTO `invoice_seen_state` VALUES ('completed_paid_invoices', '[8]', 1)"_s);
    awaitTask(service().ensureLoaded());
    awaitTask(service().markOpenInvoicesSeen({1}));
    // If either later call had read the table again, the planted id 8 would be in this set.
    EXPECT_TRUE(service().seenIds(InvoiceSeenStateService::kCompletedPaidInvoices).isEmpty());
}
