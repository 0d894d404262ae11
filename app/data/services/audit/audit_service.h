#pragma once

#include <memory>
#include <optional>
#include <vector>

#include <QCoro/QCoroTask>
#include <QString>

#include "app/data/services/audit/audit_entry.h"
#include "platform/time/clock.h"

class BackendClient;

// Pages of the backend's audit log for the record history views.
class AuditService {
public:
    static constexpr int kPageSize = 50;

    // Which record's history to read: only when both are given is the log filtered.
    struct Filter {
        std::optional<qint64> recordId;
        std::optional<QString> tableName;
    };

    explicit AuditService(std::shared_ptr<BackendClient> client, const Clock& clock = Clock::system());

    // The entries from `offset` on, newest first, at most one page. A failure (of the request or of one
    // row) is logged and passed on.
    QCoro::Task<std::vector<AuditEntry>> fetchPage(int offset, Filter filter = {});

private:
    std::shared_ptr<BackendClient> client_;
    const Clock& clock_;
};
