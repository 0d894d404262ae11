#include "app/data/billing/invoice_seen_state_service.h"

#include <utility>

#include "app/data/database/app_database.h"
#include "app/data/database/skarn/sqlite_connection.h"
#include "platform/values/row.h"

using namespace Qt::StringLiterals;

const QString InvoiceSeenStateService::kAbrechenbarCompleted = u"abrechenbar_completed"_s;
const QString InvoiceSeenStateService::kAbrechenbarStale = u"abrechenbar_stale"_s;
const QString InvoiceSeenStateService::kWaitingForPaymentOpenInvoices = u"waiting_for_payment_open_invoices"_s;
const QString InvoiceSeenStateService::kCompletedPaidInvoices = u"completed_paid_invoices"_s;

namespace {

const QString kCreateTable = u"CREATE TABLE IF NOT EXISTS `invoice_seen_state` (`bucket_key` TEXT NOT NULL PRIMARY "
                             "KEY, `seen_ids_json` TEXT NOT NULL, `updated_at` INTEGER)"_s;
const QString kReadAll = u"SELECT `bucket_key`, `seen_ids_json` FROM `invoice_seen_state`"_s;

QSet<qint64> parseIds(const QString& json)
{
    QSet<qint64> ids;
    const Row parsed = Row::parse(json.toStdString(), nullptr, false);
    if (!parsed.is_array())
        return ids;
    for (const Row& element : parsed) {
        if (isJsonInteger(element))
            ids.insert(element.get<qint64>());
    }
    return ids;
}

} // namespace

InvoiceSeenStateService::InvoiceSeenStateService(std::shared_ptr<AppDatabase> database)
    : database_(std::move(database))
{
}

QCoro::Task<void> InvoiceSeenStateService::ensureLoaded()
{
    if (loaded_)
        co_return;
    SqliteConnection& handle = *database_->database();
    handle.execute(kCreateTable);
    QHash<QString, QSet<qint64>> seen;
    for (const SqlRow& row : handle.select(kReadAll)) {
        const auto* bucket = std::get_if<QString>(&row.value(u"bucket_key"_s));
        const auto* json = std::get_if<QString>(&row.value(u"seen_ids_json"_s));
        if (bucket && json)
            seen.insert(*bucket, parseIds(*json));
    }
    seen_ = std::move(seen);
    loaded_ = true;
}

QCoro::Task<void> InvoiceSeenStateService::clearAll()
{
    co_await ensureLoaded();
    database_->database()->execute(u"DELETE FROM `invoice_seen_state`"_s);
    seen_.clear();
}

QSet<qint64> InvoiceSeenStateService::seenIds(const QString& bucketKey) const
{
    return seen_.value(bucketKey);
}
