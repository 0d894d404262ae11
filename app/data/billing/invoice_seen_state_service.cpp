/*
 * Holds four sets of seen ids in memory and keeps each as a JSON array in its own row of a local
 * SQLite table. Loading creates the table, reads the rows and publishes the first snapshot. Every
 * change awaits that loading, writes to the database and only then replaces and publishes the
 * snapshot, so a database error leaves the state in memory and its observers as they were. After
 * the loading no change suspends again, so its compare, write and publish steps run in one go.
 */
#include "app/data/billing/invoice_seen_state_service.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "app/data/database/app_database.h"
#include "app/data/database/skarn/sqlite_connection.h"
#include "platform/async/detach.h"
#include "platform/reactive/operators.h"
#include "platform/values/date_time.h"
#include "platform/values/row.h"

using namespace Qt::StringLiterals;

// These texts are the stored keys: after changing one, the row saved under the old text is no
// longer read.
const QString InvoiceSeenStateService::kAbrechenbarCompleted = u"abrechenbar_completed"_s;
const QString InvoiceSeenStateService::kAbrechenbarStale = u"abrechenbar_stale"_s;
const QString InvoiceSeenStateService::kWaitingForPaymentOpenInvoices = u"waiting_for_payment_open_invoices"_s;
const QString InvoiceSeenStateService::kCompletedPaidInvoices = u"completed_paid_invoices"_s;

const InvoiceSeenStateSnapshot& InvoiceSeenStateSnapshot::empty()
{
    static const InvoiceSeenStateSnapshot kEmpty;
    return kEmpty;
}

namespace {

// IF NOT EXISTS leaves an existing table and its rows alone, so the statement can run at every
// loading.
const QString kCreateTable = u"CREATE TABLE IF NOT EXISTS `invoice_seen_state` (`bucket_key` TEXT NOT NULL PRIMARY "
                             "KEY, `seen_ids_json` TEXT NOT NULL, `updated_at` INTEGER)"_s;
const QString kReadAll = u"SELECT `bucket_key`, `seen_ids_json` FROM `invoice_seen_state`"_s;
// `bucket_key` is the primary key, so REPLACE overwrites the list's earlier row instead of adding
// a second one.
const QString kWrite = u"INSERT OR REPLACE INTO `invoice_seen_state` (`bucket_key`, `seen_ids_json`, `updated_at`) "
                       "VALUES (?, ?, ?)"_s;

std::optional<qint64> seenIdOf(const Row& element)
{
    if (element.is_number_integer())
        return element.get<qint64>();
    if (element.is_number_float()) {
        // Cuts toward zero: 12.9 gives 12 and -3.7 gives -3.
        const double value = std::trunc(element.get<double>());
        // Beyond the id range there is no integer to take.
        if (value >= -9.2e18 && value <= 9.2e18)
            return qint64(value);
        return std::nullopt;
    }
    // Other kinds go through their JSON text; true, null or a nested list do not read as an
    // integer and are dropped.
    const QString text = element.is_string() ? QString::fromStdString(element.get<std::string>())
                                             : QString::fromStdString(element.dump());
    bool ok = false;
    const qint64 id = text.toLongLong(&ok);
    return ok ? std::optional<qint64>(id) : std::nullopt;
}

QSet<qint64> parseIds(const QString& json)
{
    QSet<qint64> ids;
    // A list without a row arrives here as an empty text.
    if (json.isEmpty())
        return ids;
    const Row parsed = Row::parse(json.toStdString(), nullptr, false);
    // Broken JSON is returned as a discarded value, which is no array either, so this one test
    // covers both cases.
    if (!parsed.is_array())
        return ids;
    for (const Row& element : parsed) {
        if (const std::optional<qint64> id = seenIdOf(element))
            ids.insert(*id);
    }
    return ids;
}

QSet<qint64> normalizedIds(const QList<qint64>& ids)
{
    return QSet<qint64>(ids.cbegin(), ids.cend());
}

QString encodeSeenIds(const QSet<qint64>& ids)
{
    // A set has no fixed order; sorting gives equal sets the same stored text, so 12 and 3 become
    // "[3,12]".
    QList<qint64> sorted(ids.cbegin(), ids.cend());
    std::sort(sorted.begin(), sorted.end());
    Row array = Row::array();
    for (const qint64 id : sorted)
        array.push_back(id);
    return QString::fromStdString(array.dump());
}

// Returns a reference, so that loading and marking can assign through it. The last list has no
// test of its own and takes whatever is left, so a new list needs its branch before that return.
QSet<qint64>& bucketIn(InvoiceSeenStateSnapshot& snapshot, const QString& key)
{
    if (key == InvoiceSeenStateService::kAbrechenbarCompleted)
        return snapshot.abrechenbarCompleted;
    if (key == InvoiceSeenStateService::kAbrechenbarStale)
        return snapshot.abrechenbarStale;
    if (key == InvoiceSeenStateService::kWaitingForPaymentOpenInvoices)
        return snapshot.waitingForPaymentOpenInvoices;
    return snapshot.completedPaidInvoices;
}

const QSet<qint64>& bucketIn(const InvoiceSeenStateSnapshot& snapshot, const QString& key)
{
    // The cast only reuses the mapping above; the result is const again and nothing is written
    // through it.
    return bucketIn(const_cast<InvoiceSeenStateSnapshot&>(snapshot), key);
}

} // namespace

// The clock is kept by reference and must outlive the service, while the database is shared.
InvoiceSeenStateService::InvoiceSeenStateService(std::shared_ptr<AppDatabase> database, const Clock& clock)
    : database_(std::move(database))
    , clock_(clock)
{
}

QCoro::Task<void> InvoiceSeenStateService::ensureLoaded()
{
    if (loaded_)
        co_return;
    SqliteConnection& handle = *database_->database();
    // Has to precede the select, which would fail on a database without the table.
    handle.execute(kCreateTable);
    QHash<QString, QString> jsonByBucket;
    for (const SqlRow& row : handle.select(kReadAll)) {
        // get_if gives null for a value that is not a text. A row without a text of ids is
        // skipped, and its list then starts empty.
        const auto* bucket = std::get_if<QString>(&row.value(u"bucket_key"_s));
        const auto* json = std::get_if<QString>(&row.value(u"seen_ids_json"_s));
        if (json)
            jsonByBucket.insert(bucket ? *bucket : QString(), *json);
    }
    InvoiceSeenStateSnapshot snapshot;
    // Goes through the known keys, not the rows, so a row under an unknown key is ignored.
    for (const QString& key : {kAbrechenbarCompleted, kAbrechenbarStale, kWaitingForPaymentOpenInvoices,
                               kCompletedPaidInvoices})
        bucketIn(snapshot, key) = parseIds(jsonByBucket.value(key));
    current_ = std::move(snapshot);
    // Reached only when no database call threw, and set before publishing, so a listener that
    // calls back into the service finds it loaded.
    loaded_ = true;
    published_.add(current_);
}

Stream<InvoiceSeenStateSnapshot> InvoiceSeenStateService::observeSnapshot()
{
    // A function that returns a stream cannot await, so the loading runs detached and its result
    // arrives through `published_`.
    if (!loaded_)
        detach(ensureLoaded());
    // The subject starts with none. The filter holds that back, so the unwrapping in map always
    // has a value.
    return published_.where([](const std::optional<InvoiceSeenStateSnapshot>& s) { return s.has_value(); })
        .map([](const std::optional<InvoiceSeenStateSnapshot>& s) { return *s; });
}

void InvoiceSeenStateService::publish(InvoiceSeenStateSnapshot snapshot)
{
    current_ = std::move(snapshot);
    published_.add(current_);
}

// The ids are taken by value because a coroutine may outlive the caller's list. The key is a
// reference, which holds because both callers pass a static constant.
QCoro::Task<void> InvoiceSeenStateService::markBucket(const QString& bucketKey, QList<qint64> ids)
{
    co_await ensureLoaded();
    // The new ids replace the old set and are not added to it: after 1, 2 a call with 2, 3 leaves
    // 2, 3.
    const QSet<qint64> wanted = normalizedIds(ids);
    if (wanted == bucketIn(current_, bucketKey))
        co_return;
    const qint64 now = DateTime::now(clock_).millisecondsSinceEpoch();
    database_->database()->execute(kWrite, {bucketKey, encodeSeenIds(wanted), now});
    InvoiceSeenStateSnapshot next = current_;
    bucketIn(next, bucketKey) = wanted;
    publish(std::move(next));
}

QCoro::Task<void> InvoiceSeenStateService::markAbrechenbarSeen(QList<qint64> completedIds, QList<qint64> staleIds)
{
    co_await ensureLoaded();
    const QSet<qint64> completed = normalizedIds(completedIds);
    const QSet<qint64> stale = normalizedIds(staleIds);
    // Skips only when both lists are unchanged; if one differs, both rows are written with the
    // same time stamp.
    if (completed == current_.abrechenbarCompleted && stale == current_.abrechenbarStale)
        co_return;
    const qint64 now = DateTime::now(clock_).millisecondsSinceEpoch();
    SqliteConnection& handle = *database_->database();
    // One transaction, so the table never keeps one new list beside the other's old one when a
    // write fails.
    handle.transaction([&] {
        handle.execute(kWrite, {kAbrechenbarCompleted, encodeSeenIds(completed), now});
        handle.execute(kWrite, {kAbrechenbarStale, encodeSeenIds(stale), now});
    });
    InvoiceSeenStateSnapshot next = current_;
    next.abrechenbarCompleted = completed;
    next.abrechenbarStale = stale;
    publish(std::move(next));
}

QCoro::Task<void> InvoiceSeenStateService::markOpenInvoicesSeen(QList<qint64> invoiceIds)
{
    co_await markBucket(kWaitingForPaymentOpenInvoices, std::move(invoiceIds));
}

QCoro::Task<void> InvoiceSeenStateService::markPaidInvoicesSeen(QList<qint64> invoiceIds)
{
    co_await markBucket(kCompletedPaidInvoices, std::move(invoiceIds));
}

QCoro::Task<void> InvoiceSeenStateService::clearAll()
{
    // Also creates the table when it is missing, without which the DELETE would fail.
    co_await ensureLoaded();
    database_->database()->execute(u"DELETE FROM `invoice_seen_state`"_s);
    publish(InvoiceSeenStateSnapshot::empty());
}

QSet<qint64> InvoiceSeenStateService::seenIds(const QString& bucketKey) const
{
    // Hands out a copy, so a later change does not alter what the caller holds.
    return bucketIn(current_, bucketKey);
}
