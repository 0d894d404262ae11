#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>

#include "platform/backend/table_request.h"
#include "platform/values/row.h"

class BackendClient;

// Fluent builder of one table request, started by BackendClient::from(table):
//
//   auto page = co_await client.from(u"patient"_s).select().gt(u"updated_at"_s, since)
//                   .order(u"updated_at"_s).order(u"id"_s).range(0, 999).list();
//   auto row = co_await client.from(u"room"_s).insert(json).single();
//   auto changed = co_await client.from(u"room"_s).update({{"deleted", true}}).eq(u"id"_s, 5).maybeSingle();
//
// A write selects nothing back unless select() or one of single()/maybeSingle()/list() is used. The
// terminal calls give the request its own copy, so the builder may be a temporary; single(), maybeSingle()
// and list() move the written rows over instead of copying them, so a write runs once. Errors arrive as
// BackendError.
class TableQuery {
public:
    TableQuery(BackendClient& client, QString table);

    // Select (or, after a write, select back) the given columns ("*" or "a,b,c").
    TableQuery& select(QString columns = QStringLiteral("*"));
    TableQuery& insert(Row rowOrRows);
    TableQuery& update(Row values);
    // conflictColumns: the unique key that decides insert or merge ("device_key,office_id"); empty = "id".
    TableQuery& upsert(Row rowOrRows, QStringList conflictColumns = {});
    TableQuery& deleteRows();
    // Makes an update conditional: it fails with a BackendError of kRowChangedCode when a matching row's
    // "updated_at" is no longer `updatedAt`.
    TableQuery& ifUnchangedSince(Row updatedAt);

    TableQuery& eq(QString column, Row value);
    TableQuery& neq(QString column, Row value);
    TableQuery& gt(QString column, Row value);
    TableQuery& gte(QString column, Row value);
    TableQuery& lt(QString column, Row value);
    TableQuery& lte(QString column, Row value);
    TableQuery& in(QString column, Row values);
    TableQuery& is(QString column, Row nullOrFlag);

    TableQuery& order(QString column, bool ascending = true);
    // Rows from..to, both included (offsets from 0).
    TableQuery& range(std::int64_t from, std::int64_t to);
    TableQuery& limit(std::int64_t count);
    // Also count every row the filters match (ignoring range and limit).
    TableQuery& count();
    // Only the count, no rows.
    TableQuery& headOnly();

    const TableRequest& request() const { return request_; }

    QCoro::Task<TableResult> execute() const;
    // Exactly one row; zero or several rows fail with BackendError "PGRST116".
    QCoro::Task<Row> single();
    // Zero or one row; several rows fail with BackendError "PGRST116".
    QCoro::Task<std::optional<Row>> maybeSingle();
    QCoro::Task<std::vector<Row>> list();

private:
    TableQuery& filter(QString column, FilterOp op, Row value);

    BackendClient* client_;
    TableRequest request_;
};
