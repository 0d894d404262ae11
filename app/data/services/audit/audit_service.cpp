/*
 * Reads the audit log page by page: builds the query, waits for the rows and converts them in the
 * order received. One unreadable row fails the whole page.
 */
#include "app/data/services/audit/audit_service.h"

#include <utility>

#include "platform/backend/backend_client.h"
#include "platform/errors/error_hook.h"
#include "platform/log/dev_log.h"

using namespace Qt::StringLiterals;

AuditService::AuditService(std::shared_ptr<BackendClient> client, const Clock& clock)
    : client_(std::move(client)), clock_(clock)
{
}

QCoro::Task<std::vector<AuditEntry>> AuditService::fetchPage(int offset, Filter filter)
{
    try {
        TableQuery query = client_->from(u"audit_log"_s).select();
        // Half a filter is ignored and yields the unfiltered log, since a record id alone could
        // match rows of several tables.
        if (filter.tableName && filter.recordId)
            query.eq(u"table_name"_s, rowValue(*filter.tableName)).eq(u"record_id"_s, Row(*filter.recordId));
        // Both ends of the range are included, hence the - 1: offset 50 asks for rows 50 to 99.
        const std::vector<Row> rows
            = co_await query.order(u"created_at"_s, false).range(offset, offset + kPageSize - 1).list();
        std::vector<AuditEntry> entries;
        entries.reserve(rows.size());
        for (const Row& row : rows)
            entries.push_back(AuditEntry::fromJson(row, clock_));
        co_return entries;
    } catch (...) {
        devLog(u"❌ AuditService.fetchPage failed: "_s + describeError(std::current_exception()));
        throw;
    }
}
