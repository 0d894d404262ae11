/*
 * Keeps one time marker per table name, the point up to which that table was synchronised, and
 * reaches the stored rows through the DAO. Times go in as ISO-8601 text in UTC and are parsed
 * again on reading. An exception from the DAO ends here: it is logged, a read then answers none,
 * and a write or deletion completes normally, so the caller does not learn of the failure.
 */
#include "app/data/services/sync/sync_state_service_impl.h"

#include <exception>
#include <utility>

#include "app/data/database/daos/sync_state_dao.h"
#include "app/data/entities/sync_state.h"
#include "platform/errors/error_hook.h"
#include "platform/log/dev_log.h"

using namespace Qt::StringLiterals;

SyncStateServiceImpl::SyncStateServiceImpl(std::shared_ptr<SyncStateDao> dao) : dao_(std::move(dao)) {}

QCoro::Task<std::optional<DateTime>> SyncStateServiceImpl::getLastSync(QString tableName)
{
    std::optional<SyncState> row;
    try {
        QCoro::Task<std::optional<SyncState>> read = dao_->getByTableName(tableName);
        row = co_await read;
    } catch (...) {
        devLog(u"❌ Failed to read sync state for "_s + tableName + u": "_s + describeError(std::current_exception()));
        co_return std::nullopt;
    }
    if (!row)
        co_return std::nullopt;
    // Text that does not parse counts like a missing row. The table loads treat none as "no
    // marker" and read the table in full, so an unreadable marker costs time but loses no rows.
    const std::optional<DateTime> time = DateTime::tryParse(row->lastSyncAt);
    if (!time)
        co_return std::nullopt;
    co_return time->toUtc();
}

QCoro::Task<void> SyncStateServiceImpl::setLastSync(QString tableName, DateTime time)
{
    try {
        SyncState state;
        state.tableName = tableName;
        // Converted to UTC before formatting, so that stored markers share one offset: 14:00 at
        // +02:00 is written as 12:00 UTC.
        state.lastSyncAt = time.toUtc().toIso8601String();
        QCoro::Task<void> write = dao_->replaceForTable(tableName, std::move(state));
        co_await write;
    } catch (...) {
        devLog(u"❌ Failed to persist sync state for "_s + tableName + u": "_s
               + describeError(std::current_exception()));
    }
}

QCoro::Task<void> SyncStateServiceImpl::clear()
{
    try {
        QCoro::Task<void> removal = dao_->deleteAll();
        co_await removal;
    } catch (...) {
        devLog(u"❌ Failed to clear sync state: "_s + describeError(std::current_exception()));
    }
}

QCoro::Task<void> SyncStateServiceImpl::clearForTable(QString tableName)
{
    try {
        QCoro::Task<void> removal = dao_->deleteByTableName(tableName);
        co_await removal;
    } catch (...) {
        devLog(u"❌ Failed to clear sync state for "_s + tableName + u": "_s
               + describeError(std::current_exception()));
    }
}
