/*
 * Stores and reads bank answers as table rows and calls a backend function, all through the shared
 * client. A fetch first checks the response status and throws on a refusal; only an accepted
 * answer goes on to countsOf, which reads it leniently and turns an unexpected shape into zeros.
 */
#include "app/data/billing/bank_api_debug_service.h"

#include <utility>

#include <QString>

#include "platform/backend/backend_client.h"
#include "platform/backend/table_query.h"
#include "platform/errors/errors.h"

using namespace Qt::StringLiterals;

namespace {

// An integer as it is; anything else read from its text; 0 when that is no whole number.
qint64 countOf(const Row& answer, const char* key)
{
    // The const operator[] of the JSON type is undefined for a missing key, so presence is checked
    // first.
    if (!answer.contains(key))
        return 0;
    const Row& value = answer[key];
    if (value.is_number_integer())
        return value.get<qint64>();
    // The string "12" gives 12. A fraction such as 3.5, a null or a boolean is dumped as text that
    // toLongLong rejects, and so gives 0.
    const QString text = value.is_string() ? QString::fromStdString(value.get<std::string>())
                                           : QString::fromStdString(value.dump());
    bool ok = false;
    const qint64 count = text.toLongLong(&ok);
    return ok ? count : 0;
}

} // namespace

BankApiDebugService::BankApiDebugService(std::shared_ptr<BackendClient> client) : client_(std::move(client)) {}

QCoro::Task<std::optional<BankApiDummy>> BankApiDebugService::loadLatestDummy(qint64 officeId)
{
    // Sorting by created_at and keeping one row leaves the newest entry; an empty result becomes
    // nullopt below.
    const std::optional<Row> row = co_await client_->from(u"bank_api_dummy_response"_s)
                                        .select(u"payload, created_at"_s)
                                        .eq(u"office_id"_s, officeId)
                                        .order(u"created_at"_s, false)
                                        .limit(1)
                                        .maybeSingle();
    if (!row)
        co_return std::nullopt;
    BankApiDummy dummy;
    // A row without the key yields a null payload, just as a stored null does.
    dummy.payload = row->value("payload", Row());
    // A missing, non-text or unparsable time doesn't discard the entry: createdAt keeps its
    // default and the payload is still returned.
    if (const auto it = row->find("created_at"); it != row->end() && it->is_string()) {
        if (const std::optional<DateTime> at = DateTime::tryParseUtf8(it->get<std::string>()))
            dummy.createdAt = at->toLocal();
    }
    co_return dummy;
}

QCoro::Task<void> BankApiDebugService::saveDummy(qint64 officeId, Row payload)
{
    // Named before the await: g++ 12 mishandles a braced temporary inside a co_await expression.
    Row row = Row::object();
    row["office_id"] = officeId;
    // The payload is a by-value parameter held in the coroutine frame, so it can be moved from
    // here.
    row["payload"] = std::move(payload);
    TableQuery insert = client_->from(u"bank_api_dummy_response"_s);
    insert.insert(std::move(row));
    co_await insert.execute();
}

QCoro::Task<BankFetchCounts> BankApiDebugService::triggerFetch(qint64 officeId)
{
    Row body = Row::object();
    body["office_id"] = officeId;
    const FunctionResponse response = co_await client_->invoke(u"fetch_bank_transactions"_s, std::move(body));
    // A refused call (the embedded backend has no bank access) is an error of the call, not zero counts.
    if (response.status < 200 || response.status > 299) {
        // value() throws on anything but an object, hence the check. An error text from the
        // backend becomes the message; without one, status 503 reads "fetch_bank_transactions:
        // status 503".
        const Row error = response.data.is_object() ? response.data.value("error", Row()) : Row();
        throw BackendError(error.is_string() ? QString::fromStdString(error.get<std::string>())
                                             : u"fetch_bank_transactions: status %1"_s.arg(response.status),
                           QString::number(response.status));
    }
    co_return countsOf(response.data);
}

BankFetchCounts BankApiDebugService::countsOf(const Row& answer)
{
    if (!answer.is_object() || !answer.contains("results"))
        return {};
    const Row& results = answer["results"];
    // The emptiness check must come before results[0], which is undefined on an empty array.
    if (!results.is_array() || results.empty() || !results[0].is_object())
        return {};
    // Later results are ignored: with inserted 3 in the first and 5 in the second, the count is 3,
    // not 8.
    const Row& first = results[0];
    return BankFetchCounts{countOf(first, "inserted"), countOf(first, "skipped"), countOf(first, "total")};
}
