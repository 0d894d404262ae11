/*
 * Collects one table request through chained calls and runs it on the client. The write methods
 * choose what is done and reset the returned rows to none, so `select` has to follow them when
 * `execute` should bring rows back. `execute` passes the request on as built, while `single`,
 * `maybeSingle` and `list` set their own kind of answer, hand the written rows over and unwrap the
 * result.
 */
#include "platform/backend/table_query.h"

#include <utility>

#include "platform/backend/backend_client.h"

namespace {

// An error of the client's task is thrown again at the await and so reaches the caller; an empty
// answer becomes a null row.
QCoro::Task<Row> firstRow(QCoro::Task<TableResult> task)
{
    TableResult result = co_await std::move(task);
    // The backend answers Single with exactly one row or an error.
    co_return result.rows.empty() ? Row() : std::move(result.rows.front());
}

QCoro::Task<std::optional<Row>> optionalRow(QCoro::Task<TableResult> task)
{
    TableResult result = co_await std::move(task);
    // No row is a regular answer here and stays distinct from a row that is null.
    if (result.rows.empty())
        co_return std::nullopt;
    co_return std::move(result.rows.front());
}

QCoro::Task<std::vector<Row>> allRows(QCoro::Task<TableResult> task)
{
    TableResult result = co_await std::move(task);
    co_return std::move(result.rows);
}

// The request to run: a copy of `built` that takes its written rows over rather than copying a batch of them.
TableRequest handedOver(TableRequest& built, Returning returning)
{
    // The body leaves `built` before the copy is made, so the copy duplicates only the small
    // parts. Afterwards `built` has a null body: a write can be finished this way once, and a
    // second run would send no rows.
    Row body = std::move(built.body);
    built.body = nullptr;
    TableRequest request = built;
    request.body = std::move(body);
    request.returning = returning;
    return request;
}

} // namespace

// Only a pointer is kept, so the client must outlive the query.
TableQuery::TableQuery(BackendClient& client, QString table) : client_(&client)
{
    request_.table = std::move(table);
}

TableQuery& TableQuery::select(QString columns)
{
    request_.columns = std::move(columns);
    // Only None is raised to List; a kind of answer already set stays.
    if (request_.returning == Returning::None)
        request_.returning = Returning::List;
    return *this;
}

TableQuery& TableQuery::insert(Row rowOrRows)
{
    request_.method = TableMethod::Insert;
    request_.body = std::move(rowOrRows);
    // Drops what an earlier `select` asked for: insert then select returns rows, select then
    // insert does not.
    request_.returning = Returning::None;
    return *this;
}

TableQuery& TableQuery::update(Row values)
{
    request_.method = TableMethod::Update;
    request_.body = std::move(values);
    request_.returning = Returning::None;
    return *this;
}

TableQuery& TableQuery::ifUnchangedSince(Row updatedAt)
{
    request_.expectedUpdatedAt = std::move(updatedAt);
    return *this;
}

TableQuery& TableQuery::upsert(Row rowOrRows, QStringList conflictColumns)
{
    request_.method = TableMethod::Upsert;
    request_.body = std::move(rowOrRows);
    request_.onConflict = std::move(conflictColumns);
    request_.returning = Returning::None;
    return *this;
}

TableQuery& TableQuery::deleteRows()
{
    request_.method = TableMethod::Delete;
    request_.returning = Returning::None;
    return *this;
}

TableQuery& TableQuery::filter(QString column, FilterOp op, Row value)
{
    // Filters pile up in call order; a second one on the same column does not replace the first.
    request_.filters.push_back(Filter{std::move(column), op, std::move(value)});
    return *this;
}

TableQuery& TableQuery::eq(QString column, Row value) { return filter(std::move(column), FilterOp::Eq, std::move(value)); }
TableQuery& TableQuery::neq(QString column, Row value) { return filter(std::move(column), FilterOp::Neq, std::move(value)); }
TableQuery& TableQuery::gt(QString column, Row value) { return filter(std::move(column), FilterOp::Gt, std::move(value)); }
TableQuery& TableQuery::gte(QString column, Row value) { return filter(std::move(column), FilterOp::Gte, std::move(value)); }
TableQuery& TableQuery::lt(QString column, Row value) { return filter(std::move(column), FilterOp::Lt, std::move(value)); }
TableQuery& TableQuery::lte(QString column, Row value) { return filter(std::move(column), FilterOp::Lte, std::move(value)); }
TableQuery& TableQuery::in(QString column, Row values) { return filter(std::move(column), FilterOp::In, std::move(values)); }
TableQuery& TableQuery::is(QString column, Row nullOrFlag) { return filter(std::move(column), FilterOp::Is, std::move(nullOrFlag)); }

TableQuery& TableQuery::order(QString column, bool ascending)
{
    // Sort columns are appended too, in the order of the calls.
    request_.order.push_back(Order{std::move(column), ascending});
    return *this;
}

TableQuery& TableQuery::range(std::int64_t from, std::int64_t to)
{
    // Unlike filters, a later range replaces the earlier one, as with `limit`.
    request_.range = std::make_pair(from, to);
    return *this;
}

TableQuery& TableQuery::limit(std::int64_t count)
{
    request_.limit = count;
    return *this;
}

TableQuery& TableQuery::count()
{
    request_.countExact = true;
    return *this;
}

TableQuery& TableQuery::headOnly()
{
    // The count is switched on as well, so `count` need not be called beside this.
    request_.countExact = true;
    request_.headOnly = true;
    return *this;
}

QCoro::Task<TableResult> TableQuery::execute() const
{
    // The request keeps its body, so the same query can be executed again, unlike with the three
    // methods below.
    return client_->execute(request_);
}

QCoro::Task<Row> TableQuery::single()
{
    // The answer kind is set here, so a write finished with `single` asks for its row even without
    // `select`.
    return firstRow(client_->execute(handedOver(request_, Returning::Single)));
}

QCoro::Task<std::optional<Row>> TableQuery::maybeSingle()
{
    return optionalRow(client_->execute(handedOver(request_, Returning::MaybeSingle)));
}

QCoro::Task<std::vector<Row>> TableQuery::list()
{
    // The chosen columns, filters and order stay in `request_`; only the body is given away.
    return allRows(client_->execute(handedOver(request_, Returning::List)));
}
