/*
 * Turns a table request into SQL text with numbered parameters, and later turns the database's
 * answers back into JSON rows; running the statements in between is the caller's part.
 * planTableRequest checks names against the catalogue, lets a Binder gather values while the text
 * grows, and leaves a PgTablePlan. The caller runs the precondition, if there is one, and hands
 * its answer to checkPrecondition before the writes; finishTableRequest then reads the answers by
 * position. That reading works only because the select list and the reader walk the same
 * `selected` columns in the same order. The plan points into the catalogue, which must outlive it.
 */
#include "backend/postgres/pg_table_sql.h"

#include <algorithm>
#include <cstdlib>
#include <utility>

#include "backend/table_store.h"
#include "platform/values/date_time.h"

using namespace Qt::StringLiterals;

namespace {

// The conflict target when an upsert names none, and the column an insert lists when its body row
// is empty.
const QString idColumn = u"id"_s;

// Appends a key known to be new without the ordered object's search over the keys already there.
void appendNew(Row& object, const std::string& key, Row value)
{
    // The ordered object derives from a vector of pairs, so the cast reaches the plain append. A
    // key already present would not be noticed and would end up in the object twice.
    auto& entries = static_cast<std::vector<std::pair<const std::string, Row>>&>(object.get_ref<Row::object_t&>());
    entries.emplace_back(key, std::move(value));
}

// The schema is spelled out so that the connection's search_path cannot decide which table is
// meant.
QString tableName(const TableDef& table)
{
    return u"public."_s + pgIdentifier(table.name);
}

// Collects the parameters of one statement and names them $1, $2, ...
struct Binder {
    // The value at index i belongs to the placeholder $(i+1), so the list and the SQL text built
    // with it must stay together in one statement.
    PgParams params;

    // Appending comes before counting: the first value makes the size 1 and answers "$1". Nothing
    // becomes a bound NULL.
    QString bind(std::optional<QByteArray> value)
    {
        params.push_back(std::move(value));
        return u'$' + QString::number(params.size());
    }
    // The cast fixes the type of the parameter, also for NULL, instead of leaving the server to
    // infer it from the context.
    QString bindValue(const ColumnDef& column, const Row& value)
    {
        return bind(pgParam(column, value)) + u"::"_s + pgTypeOf(column.type);
    }
};

// Refuses an unknown name before it can reach the SQL text. The reference points into the table's
// definition.
const ColumnDef& columnOf(const TableDef& table, const QString& name)
{
    const ColumnDef* column = table.column(name);
    if (!column)
        throw BackendError(u"column %1.%2 does not exist"_s.arg(table.name, name), u"42703"_s);
    return *column;
}

// An element of a PostgreSQL array literal.
QByteArray arrayElement(const QByteArray& text)
{
    QByteArray quoted = "\"";
    for (const char c : text) {
        // Within double quotes only the quote and the backslash are special; commas, braces and
        // the word NULL are plain text there. So a"b becomes "a\"b". Going byte by byte is correct
        // for UTF-8, whose multi-byte characters contain neither of the two bytes.
        if (c == '"' || c == '\\')
            quoted += '\\';
        quoted += c;
    }
    return quoted + '"';
}

// The conditions of the filters, each starting with " AND ".
QString whereClause(const TableDef& table, const std::vector<Filter>& filters, Binder& binder)
{
    // Starting with "true" lets each filter simply append its " AND ". Without filters the result
    // matches every row, which is why updates and deletes refuse an empty filter list before they
    // come here.
    QString where = u"true"_s;
    for (const Filter& filter : filters) {
        const ColumnDef& column = columnOf(table, filter.column);
        // JSON has no comparison of its own; as text it compares the way the embedded backend stores it.
        const QString name = column.type == ColumnType::Json ? pgIdentifier(column.name) + u"::text"_s
                                                             : pgIdentifier(column.name);
        // The parameter's type has to follow the column's ::text cast above, otherwise text would
        // be compared with json.
        const QString type = column.type == ColumnType::Json ? u"text"_s : pgTypeOf(column.type);
        QString clause;
        switch (filter.op) {
        case FilterOp::Eq:
        case FilterOp::Neq:
        case FilterOp::Gt:
        case FilterOp::Gte:
        case FilterOp::Lt:
        case FilterOp::Lte: {
            // Indexed by the number of the operator, so a change to the order of FilterOp must be
            // repeated here.
            static const char* const operators[] = {"=", "<>", ">", ">=", "<", "<="};
            const QString op = QString::fromLatin1(operators[int(filter.op)]);
            const bool ordering = filter.op != FilterOp::Eq && filter.op != FilterOp::Neq;
            // PostgreSQL would order booleans, and also the text form of JSON, without complaint,
            // so the refusal has to be made here. It comes before the null test: "greater than
            // null" on such a column is an error, not an empty result.
            if (ordering && (column.type == ColumnType::Json || column.type == ColumnType::Bool))
                throw BackendError(u"operator does not exist: %1 %2 unknown"_s.arg(columnTypeName(column.type), op),
                                   u"42883"_s);
            if (filter.value.is_null()) {
                clause = u"false"_s; // comparing with null matches nothing; "is" asks for null
                break;
            }
            clause = name + u' ' + op + u' ' + binder.bind(pgParam(column, filter.value)) + u"::"_s + type;
            break;
        }
        // The list travels as one array parameter, so its length does not change the number of
        // placeholders. For a bigint column, [3, null, 7] becomes {"3","7"} and the clause reads =
        // ANY($1::bigint[]).
        case FilterOp::In: {
            if (!filter.value.is_array())
                throw BackendError(u"\"in\" needs a list of values"_s, u"PGRST100"_s, u"column \"%1\""_s.arg(column.name));
            QByteArray literal = "{";
            int count = 0;
            for (const Row& value : filter.value) {
                // pgParam gives nothing for null, so nulls have to be skipped before its result is
                // dereferenced below. They could not match anyway, since "=" with null is never
                // true.
                if (value.is_null())
                    continue;
                if (count++ > 0)
                    literal += ',';
                literal += arrayElement(*pgParam(column, value));
            }
            literal += '}';
            // An empty list, or one holding only nulls, matches no row and binds no parameter.
            clause = count == 0 ? u"false"_s : name + u" = ANY("_s + binder.bind(literal) + u"::"_s + type + u"[])"_s;
            break;
        }
        // Null, true and false are written as fixed words, so this operator binds nothing. "=
        // false" leaves out rows where the column is null.
        case FilterOp::Is:
            if (filter.value.is_null()) {
                clause = pgIdentifier(column.name) + u" IS NULL"_s;
            } else if (filter.value.is_boolean() && column.type == ColumnType::Bool) {
                clause = pgIdentifier(column.name) + (filter.value.get<bool>() ? u" = true"_s : u" = false"_s);
            } else {
                throw BackendError(u"\"is\" takes null, true or false"_s, u"PGRST100"_s, u"column \"%1\""_s.arg(column.name));
            }
            break;
        }
        where += u" AND "_s + clause;
    }
    return where;
}

// The body row in the form json_populate_recordset reads for the table: converted by the column rules.
Row canonicalRow(const TableDef& table, const Row& input)
{
    Row row = Row::object();
    for (const auto& [key, value] : input.items()) {
        const QString name = QString::fromStdString(key);
        const ColumnDef* column = table.column(name);
        if (!column)
            throw BackendError(u"Could not find the '%1' column of '%2' in the schema cache"_s.arg(name, table.name),
                               u"PGRST204"_s);
        // Called for JSON columns too, although their case below takes the original value: this
        // call is where a bad value is refused.
        const SqlValue stored = storedValue(*column, value);
        Row canonical;
        // An explicit null stays in the row and is written as NULL. A key that is left out is not
        // in the INSERT's column list, so that column takes its default.
        if (std::holds_alternative<std::monostate>(stored)) {
            canonical = nullptr;
        } else {
            switch (column->type) {
            case ColumnType::Integer:
                canonical = std::get<std::int64_t>(stored);
                break;
            case ColumnType::Number:
                canonical = std::get<double>(stored);
                break;
            case ColumnType::Bool:
                // storedValue gives booleans as integers, while the JSON body needs true or false.
                canonical = std::get<std::int64_t>(stored) != 0;
                break;
            case ColumnType::Text:
            case ColumnType::DateText:
                canonical = rowValue(std::get<QString>(stored));
                break;
            case ColumnType::Json:
                // Nested as JSON, not as the stored text: the body is itself JSON, and text would
                // arrive in the column as one quoted string.
                canonical = value;
                break;
            case ColumnType::Instant:
                canonical = rowValue(instantText(std::get<std::int64_t>(stored)));
                break;
            }
        }
        appendNew(row, key, std::move(canonical));
    }
    return row;
}

// Keeps the order of the row's keys; the keys of a run's first row become the column list of its
// INSERT.
QStringList keysOf(const Row& row)
{
    QStringList keys;
    for (const auto& [key, value] : row.items())
        keys << QString::fromStdString(key);
    return keys;
}

// An empty list gives an empty string, which is no valid column list; planInsert handles that case
// itself.
QString quotedList(const QStringList& columns, const QString& prefix = {})
{
    QStringList quoted;
    for (const QString& column : columns)
        quoted << prefix + pgIdentifier(column);
    return quoted.join(u", "_s);
}

// Rows with the same columns go into one statement; runs of them keep the body's order.
std::vector<std::pair<QStringList, Row>> runsOfEqualColumns(const TableDef& table, const std::vector<const Row*>& rows)
{
    // An INSERT has one column list, and json_populate_recordset fills a listed column that a row
    // lacks with NULL instead of the default. Rows with different columns therefore need separate
    // statements.
    std::vector<std::pair<QStringList, Row>> runs;
    for (const Row* input : rows) {
        Row row = canonicalRow(table, *input);
        QStringList keys = keysOf(row);
        // Compared as sorted copies, because the order of keys within a row does not matter: the
        // values are read by name. Rows {a,b}, {b,a}, {a} give two runs, the first with two rows.
        QStringList sorted = keys;
        sorted.sort();
        // Only the last run is a candidate. Joining an earlier one would move the row ahead of
        // rows that came before it in the body: {a}, {a,b}, {a} stays three runs.
        if (!runs.empty()) {
            QStringList previous = runs.back().first;
            previous.sort();
            if (previous == sorted) {
                runs.back().second.push_back(std::move(row));
                continue;
            }
        }
        runs.emplace_back(std::move(keys), Row::array({std::move(row)}));
    }
    return runs;
}

// A profile's PIN material is kept apart from its row (0013_pin_material.sql): it is read through a function,
// which answers the application role only what its device may unlock, and the owner everything.
QString selectList(const PgTablePlan& plan, bool owner)
{
    // Whatever the table, the list must hold exactly one expression per selected column, in order,
    // because readPgRows goes by position.
    if (plan.table->name != u"user_profile")
        return pgSelectList(plan.selected);
    QStringList expressions;
    for (const ColumnDef* column : plan.selected) {
        if (column->name == u"unlock_pin_hash" || column->name == u"unlock_pin_salt") {
            // The function takes the row's "id", so the source selected from, the table or w, must
            // have that column. The alias keeps the column's own name.
            expressions << u"%1(\"id\", %2) AS %3"_s.arg(
                owner ? u"lumrik_private.profile_pin_material_of"_s : u"lumrik_api.profile_pin_material"_s,
                column->name == u"unlock_pin_hash" ? u"'hash'"_s : u"'salt'"_s, pgIdentifier(column->name));
        } else {
            expressions << pgSelectExpression(*column);
        }
    }
    return expressions.join(u", "_s);
}

QString returningTail(const PgTablePlan& plan, bool ordered, bool owner)
{
    // Closes the "WITH w AS (" that the caller opens. RETURNING * hands on whole rows, so the
    // select list can use "id" and convert columns even when the request did not select them.
    return u"RETURNING *) SELECT "_s + selectList(plan, owner) + u" FROM w"_s + (ordered ? u" ORDER BY \"id\""_s : QString());
}

// Plans one statement per run, in the body's order. A null `conflict` means a plain insert;
// otherwise it names the columns of the ON CONFLICT target.
void planInsert(PgTablePlan& plan, const std::vector<const Row*>& rows, const QStringList* conflict, bool owner)
{
    const TableDef& table = *plan.table;
    for (auto& [columns, body] : runsOfEqualColumns(table, rows)) {
        Binder binder;
        // The whole run is a single JSON parameter, always $1, however many rows it has.
        const QString bodyParam = binder.bind(QByteArray::fromStdString(body.dump()));
        // For an empty row {} the statement lists "id", which is read from the body as NULL. The
        // alias x names the existing row in the conflict clause below.
        QString sql = u"INSERT INTO %1 AS x (%2) SELECT %2 FROM json_populate_recordset(NULL::%1, %3::json)"_s.arg(
            tableName(table), columns.isEmpty() ? pgIdentifier(idColumn) : quotedList(columns), bodyParam);
        if (conflict) {
            QStringList assignments;
            // "id" is not assigned: when the conflict is on another key, the existing row keeps
            // its own id even if the body brings a different one.
            for (const QString& column : columns) {
                if (column != idColumn)
                    assignments << pgIdentifier(column) + u" = EXCLUDED."_s + pgIdentifier(column);
            }
            // x. is needed because a bare "id" in this clause would be ambiguous between the
            // existing row and EXCLUDED.
            if (assignments.isEmpty())
                assignments << u"\"id\" = x.\"id\""_s; // still a write: the row is stamped and answered
            sql += u" ON CONFLICT (%1) DO UPDATE SET %2"_s.arg(quotedList(*conflict), assignments.join(u", "_s));
        }
        if (plan.answersRows)
            sql = u"WITH w AS ("_s + sql + u' ' + returningTail(plan, false, owner);
        plan.statements.push_back(PgStatement{sql.toUtf8(), std::move(binder.params)});
    }
}

} // namespace

QString pgTypeOf(ColumnType type)
{
    // These names serve as casts on bound values; for the `in` filter "[]" is added to make the
    // array type.
    switch (type) {
    case ColumnType::Integer:
        return u"bigint"_s;
    case ColumnType::Number:
        return u"double precision"_s;
    case ColumnType::Bool:
        return u"boolean"_s;
    case ColumnType::Text:
    case ColumnType::DateText:
        return u"text"_s;
    case ColumnType::Json:
        return u"json"_s;
    case ColumnType::Instant:
        return u"timestamptz"_s;
    }
    return u"text"_s;
}

std::optional<QByteArray> pgParam(const ColumnDef& column, const Row& value)
{
    // The checking and conversion happen in storedValue; the cases below only spell its result as
    // text the server can read. Nothing stands for SQL NULL.
    const SqlValue stored = storedValue(column, value);
    if (std::holds_alternative<std::monostate>(stored))
        return std::nullopt;
    switch (column.type) {
    case ColumnType::Integer:
        return QByteArray::number(qlonglong(std::get<std::int64_t>(stored)));
    case ColumnType::Number:
        // 17 significant digits bring a double back bit for bit: 0.1 is sent as
        // 0.10000000000000001.
        return QByteArray::number(std::get<double>(stored), 'g', 17);
    case ColumnType::Bool:
        return QByteArray(std::get<std::int64_t>(stored) != 0 ? "true" : "false");
    case ColumnType::Text:
    case ColumnType::DateText:
    case ColumnType::Json:
        return std::get<QString>(stored).toUtf8();
    case ColumnType::Instant:
        return instantText(std::get<std::int64_t>(stored)).toUtf8();
    }
    return std::nullopt;
}

QString pgSelectExpression(const ColumnDef& column)
{
    const QString name = pgIdentifier(column.name);
    switch (column.type) {
    case ColumnType::Instant:
        // An integer does not depend on the session's time zone or date style. One and a half
        // seconds after the epoch gives 1500000; readPgRows turns it back into text.
        return u"(extract(epoch from %1) * 1000000)::bigint AS %1"_s.arg(name);
    case ColumnType::Json:
        return name + u"::text AS "_s + name;
    default:
        return name;
    }
}

// The order of the expressions is the order in which readPgRows expects the columns.
QString pgSelectList(const std::vector<const ColumnDef*>& columns)
{
    QStringList expressions;
    for (const ColumnDef* column : columns)
        expressions << pgSelectExpression(*column);
    return expressions.join(u", "_s);
}

std::vector<Row> readPgRows(const PgResult& result, const std::vector<const ColumnDef*>& columns, int firstColumn)
{
    // Columns are found by position, not by name: with firstColumn 2 and three columns, the fields
    // 2, 3 and 4 of the answer are read.
    std::vector<Row> rows;
    rows.reserve(std::size_t(result.rows()));
    for (int r = 0; r < result.rows(); ++r) {
        Row row = Row::object();
        row.get_ref<Row::object_t&>().reserve(columns.size());
        for (std::size_t c = 0; c < columns.size(); ++c) {
            const ColumnDef& column = *columns[c];
            const int index = firstColumn + int(c);
            // Asked before the text is looked at, so that NULL and an empty string stay different
            // values.
            if (result.isNull(r, index)) {
                appendNew(row, column.key, nullptr);
                continue;
            }
            const char* text = result.value(r, index);
            Row value;
            switch (column.type) {
            case ColumnType::Integer:
                value = std::int64_t(std::strtoll(text, nullptr, 10));
                break;
            case ColumnType::Number:
                value = std::strtod(text, nullptr);
                break;
            case ColumnType::Bool:
                // PostgreSQL writes booleans as "t" and "f" in text form.
                value = text[0] == 't';
                break;
            case ColumnType::Text:
            case ColumnType::DateText:
                value = std::string(text, std::size_t(result.length(r, index)));
                break;
            case ColumnType::Json:
                value = Row::parse(text, text + result.length(r, index));
                break;
            case ColumnType::Instant:
                // The text holds the epoch microseconds made by pgSelectExpression, not a
                // timestamp, so a select list without that expression would be misread here.
                value = rowValue(instantText(std::strtoll(text, nullptr, 10)));
                break;
            }
            appendNew(row, column.key, std::move(value));
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

Row normalisedPgRow(const TableDef& table, const Row& input)
{
    Row row = Row::object();
    row.get_ref<Row::object_t&>().reserve(table.columns.size());
    // Walking the table's columns instead of the input gives the column order and drops keys the
    // catalogue does not know. A missing key stays missing, unlike one that is null.
    for (const ColumnDef& column : table.columns) {
        const auto found = input.find(column.key);
        if (found == input.end())
            continue;
        if (found->is_null()) {
            appendNew(row, column.key, nullptr);
            continue;
        }
        Row value = *found;
        // The database's own timestamp text is rewritten to the form readPgRows gives, so both
        // compare equal. Text that cannot be parsed is kept as it came.
        if (column.type == ColumnType::Instant && value.is_string()) {
            if (const std::optional<DateTime> parsed = DateTime::tryParse(rowString(value)))
                value = rowValue(instantText(parsed->microsecondsSinceEpoch()));
        } else if (column.type == ColumnType::Number && value.is_number()) {
            // JSON may carry a whole number such as 3 as an integer; readPgRows gives a double for
            // this column type, so it is made one here too.
            value = value.get<double>();
        }
        appendNew(row, column.key, std::move(value));
    }
    return row;
}

PgTablePlan planTableRequest(const BackendCatalogue& catalogue, const TableRequest& request, bool owner)
{
    PgTablePlan plan;
    // Kept in the plan because finishTableRequest needs the returning rule, the head-only flag and
    // the wish for a count.
    plan.request = request;
    plan.table = catalogue.table(request.table);
    if (!plan.table)
        throw BackendError(u"relation \"public.%1\" does not exist"_s.arg(request.table), u"42P01"_s);
    const TableDef& table = *plan.table;
    // The selection is checked before anything is written.
    plan.selected = selectedColumns(table, request.columns);
    plan.isWrite = request.method != TableMethod::Select;

    switch (request.method) {
    case TableMethod::Select: {
        Binder binder;
        const QString where = whereClause(table, request.filters, binder);
        // The parameters are copied, not moved, since the row select goes on with the same binder.
        // They are taken before the limit and offset are bound, so the count gets exactly the
        // values its placeholders name.
        if (request.countExact) {
            plan.count = PgStatement{u"SELECT count(*) FROM %1 WHERE %2"_s.arg(tableName(table), where).toUtf8(), binder.params};
        }
        // Leaves the plan without statements; finishTableRequest returns before it would look for
        // an answer.
        if (request.headOnly)
            return plan;
        QString order;
        // Null counts as the largest value in both directions, as is PostgreSQL's default. JSON is
        // ordered by its text because the json type has no ordering.
        for (const Order& item : request.order) {
            const ColumnDef& column = columnOf(table, item.column);
            order += (order.isEmpty() ? u" ORDER BY "_s : u", "_s) + pgIdentifier(column.name)
                     + (column.type == ColumnType::Json ? u"::text"_s : QString())
                     + (item.ascending ? u" ASC NULLS LAST"_s : u" DESC NULLS FIRST"_s);
        }
        if (order.isEmpty())
            order = u" ORDER BY \"id\" ASC"_s; // the order rows were created in: stable pages
        const RowWindow window = rowWindowOf(request);
        QString sql = u"SELECT %1 FROM %2 WHERE %3%4"_s.arg(selectList(plan, owner), tableName(table), where, order);
        // Bound after the filters: with two one-value filters the limit is $3 and the offset $4.
        if (window.limit)
            sql += u" LIMIT "_s + binder.bind(QByteArray::number(qlonglong(*window.limit)));
        if (request.range)
            sql += u" OFFSET "_s + binder.bind(QByteArray::number(qlonglong(window.offset)));
        plan.statements.push_back(PgStatement{sql.toUtf8(), std::move(binder.params)});
        plan.answersRows = true;
        return plan;
    }
    case TableMethod::Insert:
        plan.answersRows = request.returning != Returning::None;
        planInsert(plan, requestBodyRows(request), nullptr, owner);
        return plan;
    case TableMethod::Upsert: {
        QStringList conflict;
        // An entry may itself be a comma-separated list: "a, b" gives the two columns a and b.
        for (const QString& part : request.onConflict) {
            for (const QString& column : part.split(u',', Qt::SkipEmptyParts))
                conflict << column.trimmed();
        }
        if (conflict.isEmpty())
            conflict << idColumn;
        // Only for its exception: an unknown column is reported as such (42703), not as a missing
        // constraint (42P10).
        for (const QString& column : conflict)
            columnOf(table, column);
        // Takes copies, so sorting leaves the lists themselves alone. The order of the columns is
        // no part of a key: b,a matches the unique key a,b.
        auto sameSet = [](QStringList a, QStringList b) {
            a.sort();
            b.sort();
            return a == b;
        };
        // "id" is accepted without being listed among the table's unique keys.
        const bool isUniqueKey = conflict == QStringList{idColumn}
                                 || std::any_of(table.uniqueKeys.begin(), table.uniqueKeys.end(),
                                                [&](const QStringList& key) { return sameSet(key, conflict); });
        if (!isUniqueKey)
            throw BackendError(u"there is no unique or exclusion constraint matching the ON CONFLICT columns"_s,
                               u"42P10"_s);
        plan.answersRows = request.returning != Returning::None;
        planInsert(plan, requestBodyRows(request), &conflict, owner);
        return plan;
    }
    case TableMethod::Update: {
        if (!request.body.is_object())
            throw BackendError(u"Invalid body: an update takes one object"_s, u"PGRST102"_s);
        // Without a filter the condition would be just "true" and the update would reach every
        // row.
        if (request.filters.empty())
            throw BackendError(u"UPDATE requires a WHERE clause"_s, u"21000"_s);
        // Shared by the assignments and the filters: two assigned columns take $1 and $2, and the
        // first filter value then takes $3.
        Binder binder;
        QStringList assignments;
        for (const auto& [key, value] : request.body.items()) {
            const QString name = QString::fromStdString(key);
            const ColumnDef* column = table.column(name);
            if (!column)
                throw BackendError(u"Could not find the '%1' column of '%2' in the schema cache"_s.arg(name, table.name),
                                   u"PGRST204"_s);
            assignments << pgIdentifier(column->name) + u" = "_s + binder.bindValue(*column, value);
        }
        if (assignments.isEmpty())
            assignments << u"\"id\" = \"id\""_s; // still a write: the rows are stamped and answered
        const QString where = whereClause(table, request.filters, binder);
        if (request.expectedUpdatedAt) {
            // Locks the matching rows first: a concurrent writer's change is seen here, not overwritten.
            const ColumnDef& updatedAt = columnOf(table, u"updated_at"_s);
            // A separate statement numbers its parameters from $1 again, so the filters are built
            // a second time with a binder of their own.
            Binder check;
            const QString expected = check.bindValue(updatedAt, *request.expectedUpdatedAt);
            const QString checkWhere = whereClause(table, request.filters, check);
            // IS NOT DISTINCT FROM answers true or false even when a side is null, so two nulls
            // count as unchanged. The row locks last until the transaction ends, so the update has
            // to run in the same transaction.
            plan.precondition = PgStatement{
                u"SELECT \"id\", \"updated_at\" IS NOT DISTINCT FROM %1 FROM %2 WHERE %3 FOR UPDATE"_s
                    .arg(expected, tableName(table), checkWhere)
                    .toUtf8(),
                std::move(check.params)};
        }
        plan.answersRows = request.returning != Returning::None;
        QString sql = u"UPDATE %1 SET %2 WHERE %3"_s.arg(tableName(table), assignments.join(u", "_s), where);
        if (plan.answersRows)
            sql = u"WITH w AS ("_s + sql + u' ' + returningTail(plan, true, owner);
        plan.statements.push_back(PgStatement{sql.toUtf8(), std::move(binder.params)});
        return plan;
    }
    case TableMethod::Delete: {
        // As for updates, an empty filter list would mean the whole table.
        if (request.filters.empty())
            throw BackendError(u"DELETE requires a WHERE clause"_s, u"21000"_s);
        Binder binder;
        const QString where = whereClause(table, request.filters, binder);
        plan.answersRows = request.returning != Returning::None;
        if (owner) {
            QString sql = u"DELETE FROM %1 WHERE %2"_s.arg(tableName(table), where);
            if (plan.answersRows)
                sql = u"WITH w AS ("_s + sql + u' ' + returningTail(plan, true, owner);
            plan.statements.push_back(PgStatement{sql.toUtf8(), std::move(binder.params)});
            return plan;
        }
        // The application role deletes through the server's function only (0012_no_stopping.sql).
        const QString deleted = u"lumrik_api.delete_rows(%1, ARRAY(SELECT \"id\" FROM %2 WHERE %3))"_s.arg(
            pgLiteral(table.name), tableName(table), where);
        QString sql = u"SELECT 1 FROM "_s + deleted;
        // The function's answers are JSON records; json_populate_record turns them into typed rows
        // of the table, so the usual select list and readPgRows fit them as well.
        if (plan.answersRows)
            sql = u"WITH w AS (SELECT r.* FROM %1 AS d, json_populate_record(NULL::%2, d) AS r) SELECT %3 FROM w ORDER BY \"id\""_s.arg(
                deleted, tableName(table), selectList(plan, owner));
        plan.statements.push_back(PgStatement{sql.toUtf8(), std::move(binder.params)});
        return plan;
    }
    }
    return plan;
}

void checkPrecondition(const PgTablePlan& plan, const PgResult& answer)
{
    // Column 0 is the id, column 1 the comparison. One changed row refuses the whole update. An
    // answer without rows passes, and the update then finds nothing to change.
    for (int row = 0; row < answer.rows(); ++row) {
        if (QByteArray(answer.value(row, 1)) != "t")
            throw BackendError(u"the row %1 of \"%2\" was changed since it was read"_s.arg(
                                   QString::fromUtf8(answer.value(row, 0)), plan.table->name),
                               kRowChangedCode);
    }
}

TableResult finishTableRequest(const PgTablePlan& plan, const std::optional<PgResult>& count,
                               const std::vector<PgResult>& answers)
{
    TableResult result;
    // A select has a single answer, and its count comes from the separate count statement; a write
    // can have several answers and counts what they report.
    if (!plan.isWrite) {
        if (count && count->rows() == 1)
            result.count = std::strtoll(count->value(0, 0), nullptr, 10);
        if (plan.request.headOnly)
            return result;
        result.rows = readPgRows(answers.front(), plan.selected);
        // A select is there to answer rows, so "none" is treated as a list.
        applyReturningRule(result.rows, plan.request.returning == Returning::None ? Returning::List
                                                                                   : plan.request.returning);
        return result;
    }
    // Added up over the statements: an insert split into runs of two rows and one row counts 3.
    // The rows are joined in the same order.
    qint64 written = 0;
    for (const PgResult& answer : answers) {
        written += answer.affectedRows();
        if (plan.answersRows) {
            std::vector<Row> rows = readPgRows(answer, plan.selected);
            std::move(rows.begin(), rows.end(), std::back_inserter(result.rows));
        }
    }
    // For a write the exact count is the number of rows written; the `count` argument is not used.
    if (plan.request.countExact)
        result.count = written;
    // A Single write that does not hit exactly one row fails, and the caller's transaction rolls it back.
    applyReturningRule(result.rows, plan.request.returning);
    return result;
}
