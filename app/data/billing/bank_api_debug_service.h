#pragma once

// Test answers of the bank interface, stored per practice in "bank_api_dummy_response", and the manual
// start of a bank import ("fetch_bank_transactions").

#include <memory>
#include <optional>

#include <QCoro/QCoroTask>

#include "platform/values/date_time.h"
#include "platform/values/row.h"

class BackendClient;

struct BankApiDummy {
    Row payload;        // a JSON object, or null when the stored value is none
    DateTime createdAt; // local time
};

struct BankFetchCounts {
    qint64 inserted = 0;
    qint64 skipped = 0;
    qint64 total = 0;
    bool operator==(const BankFetchCounts&) const = default;
};

class BankApiDebugService {
public:
    explicit BankApiDebugService(std::shared_ptr<BackendClient> client);

    // The practice's newest stored answer; none when there is none.
    QCoro::Task<std::optional<BankApiDummy>> loadLatestDummy(qint64 officeId);
    QCoro::Task<void> saveDummy(qint64 officeId, Row payload);
    // Starts an import; the counts of its first result, all 0 without one. Errors reach the caller.
    QCoro::Task<BankFetchCounts> triggerFetch(qint64 officeId);

    // The counts of an answer of "fetch_bank_transactions".
    static BankFetchCounts countsOf(const Row& answer);

private:
    std::shared_ptr<BackendClient> client_;
};
