#pragma once

// Table requests as PostgreSQL statements. Every table and column name comes from the catalogue (a name
// the catalogue does not know is refused before any SQL is built) and is quoted; every value is a bound
// parameter, converted by the same rules as the embedded backend, so both refuse the same bad values with
// the same codes. The row policies are not part of the statements: the database applies them.

#include <optional>
#include <vector>

#include "backend/backend_catalogue.h"
#include "backend/postgres/pg_connection.h"
#include "platform/backend/table_request.h"
#include "platform/values/row.h"

struct PgStatement {
    QByteArray sql;
    PgParams params;
};

struct PgTablePlan {
    const TableDef* table = nullptr;
    std::vector<const ColumnDef*> selected; // the answered columns, in this order
    std::optional<PgStatement> count;       // a select's exact count
    std::optional<PgStatement> precondition; // a conditional update's check, run first (checkPrecondition)
    std::vector<PgStatement> statements;    // the select, or the write(s)
    bool answersRows = false;               // the statements answer rows of `selected`
    bool isWrite = false;
    TableRequest request;
};

// Checks the request against the catalogue and plans its statements; BackendError with the embedded
// backend's codes ("42P01", "42703", "PGRST204", "22P02", "21000", ...) for a request it would refuse.
// `owner`: the statements run on the owner's connection, which deletes directly (the application role
// deletes through lumrik_api.delete_rows).
PgTablePlan planTableRequest(const BackendCatalogue& catalogue, const TableRequest& request, bool owner = false);

// Throws a BackendError with kRowChangedCode when the precondition's answer holds a row changed since it was read.
void checkPrecondition(const PgTablePlan& plan, const PgResult& answer);

// The result from the plan's answers: `count` for the planned count, one answer per statement.
TableResult finishTableRequest(const PgTablePlan& plan, const std::optional<PgResult>& count,
                               const std::vector<PgResult>& answers);

// The expression that selects `column` in the form readRows expects (instants as epoch microseconds,
// JSON as text).
QString pgSelectExpression(const ColumnDef& column);
QString pgSelectList(const std::vector<const ColumnDef*>& columns);
// Rows of an answer whose columns are `columns`, in the embedded backend's JSON form.
std::vector<Row> readPgRows(const PgResult& result, const std::vector<const ColumnDef*>& columns, int firstColumn = 0);
// A row delivered as JSON by the database (a notification) in the same form: the keys it has, in column order.
Row normalisedPgRow(const TableDef& table, const Row& row);

// The SQL type of a column.
QString pgTypeOf(ColumnType type);
// A JSON value as the text parameter of its column; nothing for null. BackendError as storedValue.
std::optional<QByteArray> pgParam(const ColumnDef& column, const Row& value);
