#pragma once

// The tables of the embedded backend in its SQLite file. A request is checked against the catalogue first
// (table, columns, value types), then runs as SQL with quoted catalogue names and bound values only. Row
// policies, foreign keys and unique keys are enforced here rather than by SQLite so that the errors carry
// the codes and texts the data layer reads ("23503", "23505", "42501"), and so that a reference to a row
// of another practice fails just like a reference to a missing row. The caller owns the transaction.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

#include "backend/backend_catalogue.h"
#include "backend/caller.h"
#include "backend/sqlite_database.h"
#include "platform/backend/table_request.h"
#include "platform/values/row.h"

namespace role_rights {
enum class Operation;
}

class TableStore {
public:
    // Whether a text is the id of an account of the backend's sign-in.
    using AccountCheck = std::function<bool(const QString& userId)>;
    // Whether anyone listens for changes now; while nobody does, the changes carry no row values.
    using ListenerCheck = std::function<bool()>;

    TableStore(SqliteDatabase& database, std::shared_ptr<const BackendCatalogue> catalogue, AccountCheck isAccount,
               ListenerCheck anyListener = {});

    // Creates missing tables, columns and indices.
    void createSchema();
    const BackendCatalogue& catalogue() const { return *catalogue_; }

    // Runs one request as `caller`; every row it writes gets `nowMicros` as its `updated_at`. Written rows
    // are appended to `changes` (for the realtime feed once the caller commits).
    TableResult execute(const Caller& caller, const TableRequest& request, qint64 nowMicros, RowChanges& changes);

    // The practices a user belongs to: `office_id` of its profile rows that are not deleted.
    QSet<qint64> officesOf(const QString& userId);
    // The practices whose live profile of this account has the administrator role (or none).
    QSet<qint64> adminOfficesOf(const QString& userId) const;
    // Of those, the one the user joined first (its oldest profile row); none while it belongs to none.
    std::optional<qint64> firstOfficeOf(const QString& userId);
    // Whether `caller` may read `row` of `table` (realtime visibility).
    bool canRead(const Caller& caller, const TableDef& table, const Row& row) const;
    // The table definition; BackendError "42P01" when the catalogue does not know it.
    const TableDef& tableNamed(const QString& name) const;
    // An audit row "reveal" for `row` of `table` (something secret of it was shown), under the caller's actor
    // headers; its changes are empty.
    void recordReveal(const Caller& caller, const TableDef& table, const Row& row, qint64 nowMicros);

private:
    struct Record; // column values of one row being written
    struct Where {
        QString sql;
        std::vector<SqlValue> values;
    };
    enum class Access { Read, Write };
    // What every write to a table looks up, found once per table.
    struct Plan {
        const ColumnDef* id = nullptr;
        const ColumnDef* createdAt = nullptr;
        const ColumnDef* updatedAt = nullptr;
        const ColumnDef* deleted = nullptr;
        std::vector<const ColumnDef*> defaulted; // columns an insert fills when the row leaves them out
        std::size_t practicePosition = std::size_t(-1); // of the policy's practice column
        std::string name;                                // the table name in UTF-8
    };
    // The actor columns of the audit rows of one request, as bound.
    struct AuditActor {
        std::optional<std::string> id; // the session's account, never a header
        std::optional<std::string> name;
        std::optional<std::string> role;
        std::optional<std::string> source;
    };

    TableResult select(const Caller& caller, const TableDef& table, const TableRequest& request);
    std::vector<Row> insert(const Caller& caller, const TableDef& table, const std::vector<const Row*>& rows,
                            qint64 now, RowChanges& changes);
    std::vector<Row> update(const Caller& caller, const TableDef& table, const TableRequest& request, qint64 now,
                            RowChanges& changes);
    std::vector<Row> upsert(const Caller& caller, const TableDef& table, const TableRequest& request, qint64 now,
                            RowChanges& changes);
    std::vector<Row> remove(const Caller& caller, const TableDef& table, const TableRequest& request, qint64 now,
                            RowChanges& changes);

    Row insertOne(const Caller& caller, const TableDef& table, const Row& input, qint64 now, RowChanges& changes);
    // Throws a BackendError with kRowChangedCode when one of the rows no longer has the expected "updated_at".
    void refuseChangedRows(const TableDef& table, const std::vector<std::int64_t>& ids, const Row& expected);
    Row updateOne(const Caller& caller, const TableDef& table, std::int64_t id, const Record& values, qint64 now,
                  RowChanges& changes);
    void deleteOne(const Caller& caller, const TableDef& table, std::int64_t id, qint64 now, RowChanges& changes,
                   int depth);

    const std::string& insertSql(const TableDef& table, const Record& record);
    Record recordOf(const TableDef& table, const Row& input) const;
    Row rowOf(const TableDef& table, const Record& record) const;
    Where visibility(const Caller& caller, const TableDef& table, Access access) const;
    void appendFilters(Where& where, const TableDef& table, const std::vector<Filter>& filters) const;
    std::vector<std::int64_t> matchingIds(const Caller& caller, const TableDef& table, const std::vector<Filter>& filters);
    std::optional<Row> loadRow(const TableDef& table, std::int64_t id);
    // Files a booking a device linked to an invoice (see bank_booking_status.h) and reloads it.
    void fileAssignedBooking(const TableDef& table, Row& full, const Row* before);
    void checkNewRow(const Caller& caller, const TableDef& table, const Record& values, const Row* oldRow) const;
    void checkProfileOwner(const Caller& caller, const TableDef& table, const Record& values, const Row* oldRow) const;
    // The role rights (role_rights.h) of a write: BackendError "42501" when the caller's role in the row's
    // practice lacks one. `before`: the stored row; `values`: what the insert or update writes.
    void checkRoleRights(const Caller& caller, const TableDef& table, role_rights::Operation operation,
                         const Row* before, const Record* values);
    // Whether the signed-in caller holds every one of `rights` in practice `office`.
    bool holdsRights(const Caller& caller, qint64 office, const QStringList& rights);
    void checkForeignKeys(const Caller& caller, const TableDef& table, const Record& values);
    void checkUniqueKeys(const TableDef& table, const Record& values, const Row* oldRow, std::optional<std::int64_t> self);
    void audit(const Caller& caller, const TableDef& table, std::string_view operation, const Row* oldRow,
               const Row* newRow, qint64 now);
    const Plan& planOf(const TableDef& table);
    const AuditActor& auditActorOf(const Caller& caller);
    // One audit row naming `row` (its practice, id and subject) under the caller's actor.
    void writeAuditRow(const Caller& caller, const TableDef& table, const Row* row, std::string_view operation,
                       const std::string& changes, qint64 now);
    // A row for a change entry: the row while anyone listens, an empty one otherwise.
    Row changeRow(const Row& row) const;

    SqliteDatabase& db_;
    std::shared_ptr<const BackendCatalogue> catalogue_;
    AccountCheck isAccount_;
    ListenerCheck anyListener_;
    bool keepChangeRows_ = true; // within one request
    std::unordered_map<const TableDef*, Plan> plans_;
    std::optional<AuditActor> auditActor_; // within one request
    QHash<QString, QString> loadSql_;                        // per table: read one whole row by id
    std::unordered_map<std::string, std::string> insertSql_; // per table and set of written columns
    QSet<std::pair<QString, std::int64_t>> verifiedReferences_; // within one request
};

// Column selection "*" or "a, b"; BackendError "42703" for a column the table does not have.
std::vector<const ColumnDef*> selectedColumns(const TableDef& table, const QString& columns);
// Only the selected keys of a full row, in selection order.
Row projectRow(const Row& fullRow, const std::vector<const ColumnDef*>& columns);
// The instant as the backend writes it: UTC ISO-8601 ending in "Z".
QString instantText(qint64 micros);
// The same text as UTF-8, formatted without a DateTime for the years 1 to 9999 (every row read has some).
std::string instantUtf8(qint64 micros);
// The instant a stored time text names, in microseconds; a text without zone counts as UTC.
std::optional<qint64> backendInstantOf(const QString& text);
std::optional<qint64> backendInstantOf(std::string_view utf8);

// The rules every backend applies to a request the same way, so that both answer alike.
// A JSON value in the form its column keeps it; BackendError "22P02" / "22007" when it does not fit.
SqlValue storedValue(const ColumnDef& column, const Row& value);
// The rows of an insert or upsert body; BackendError "PGRST102" for anything but objects.
std::vector<const Row*> requestBodyRows(const TableRequest& request);
// Single, MaybeSingle or None applied to the answered rows; BackendError "PGRST116" for a wrong count.
void applyReturningRule(std::vector<Row>& rows, Returning returning);
// The rows a select's range and limit take: from `offset`, at most `limit` (none: all of them).
// BackendError "PGRST103" when they cannot be satisfied: a negative offset or limit, a last row before the
// first, or a range of more rows than a 64-bit count holds ({0, INT64_MAX}).
struct RowWindow {
    std::int64_t offset = 0;
    std::optional<std::int64_t> limit;
};
RowWindow rowWindowOf(const TableRequest& request);
// The SQL name of a column type as errors name it ("bigint", "jsonb", ...).
QString columnTypeName(ColumnType type);
