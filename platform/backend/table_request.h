#pragma once

// The plain value of one table request. The query builder (table_query.h) fills it, a backend executes it,
// and tests can compare what was sent ("three selects with ranges 0-999, 1000-1999, 2000-2999") without
// mocks. Column and table names are the backend's snake_case names.

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include <QMap>
#include <QString>
#include <QStringList>

#include "platform/errors/errors.h"
#include "platform/values/row.h"

enum class FilterOp { Eq, Neq, Gt, Gte, Lt, Lte, In, Is };

struct Filter {
    QString column;
    FilterOp op = FilterOp::Eq;
    Row value; // In: a JSON list; Is: null, true or false
    bool operator==(const Filter&) const = default;
};

struct Order {
    QString column;
    bool ascending = true;
    bool operator==(const Order&) const = default;
};

enum class TableMethod { Select, Insert, Update, Upsert, Delete };

// What a request answers with: nothing, exactly one row, zero or one row, or the list of rows.
enum class Returning { None, Single, MaybeSingle, List };

struct TableRequest {
    TableRequest() = default;
    TableRequest(const TableRequest&) = default;
    TableRequest(TableRequest&&) noexcept = default;
    TableRequest& operator=(const TableRequest&) = default;
    TableRequest& operator=(TableRequest&&) noexcept = default;
    ~TableRequest() { releaseRow(body); } // a batch of written rows frees twice as fast entry by entry

    TableMethod method = TableMethod::Select;
    QString table;
    QString columns = QStringLiteral("*"); // the columns selected (back), comma-separated, or "*"
    std::vector<Filter> filters;
    std::vector<Order> order;
    std::optional<std::pair<std::int64_t, std::int64_t>> range; // inclusive row offsets
    std::optional<std::int64_t> limit;
    bool countExact = false;
    bool headOnly = false; // count without rows
    Row body;              // insert/upsert: one object or a list of objects; update: one object
    QStringList onConflict; // upsert; empty means the primary key "id"
    // Update: every row the filters match must still have this "updated_at", or the request fails with
    // kRowChangedCode and writes nothing.
    std::optional<Row> expectedUpdatedAt;
    Returning returning = Returning::List;
    bool operator==(const TableRequest&) const = default;
};

struct TableResult {
    TableResult() = default;
    TableResult(const TableResult&) = default;
    TableResult(TableResult&&) noexcept = default;
    TableResult& operator=(const TableResult&) = default;
    TableResult& operator=(TableResult&&) noexcept = default;
    ~TableResult() { releaseRows(rows); } // a page of rows frees twice as fast entry by entry

    std::vector<Row> rows;
    std::optional<std::int64_t> count; // with countExact
};

// The request headers sent with every request (the audit actor headers among them).
using BackendHeaders = QMap<QString, QString>;

// The code both backends answer a conditional update with whose row changed since it was read (another
// device wrote it meanwhile), so that callers can read it again and merge.
inline const QString kRowChangedCode = QStringLiteral("row_changed");
inline bool isRowChanged(const BackendError& error) { return error.code == kRowChangedCode; }
