#pragma once

// The tables the embedded backend knows, with their columns, keys and row policies. Every table and column
// name in a request is looked up here before any SQL is built; whatever is not in the catalogue is refused.

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <QString>
#include <QStringList>

enum class ColumnType {
    Integer,  // JSON integer (integral numbers and integer text accepted)
    Number,   // JSON number
    Bool,     // true / false
    Text,     // JSON string (numbers and flags are stored as their text)
    Json,     // any JSON value, kept as it came
    Instant,  // an instant; answered as UTC ISO-8601 text ending in "Z"
    DateText, // a date or date-time text, kept verbatim (must parse as ISO-8601)
};

struct ColumnDef {
    QString name;
    ColumnType type = ColumnType::Text;
    std::string key; // the name as a row key
    QString textDefault; // a text column's value when an insert leaves the column out; empty: none
};

struct ForeignKey {
    QString column;
    QString table;        // referenced table, key "id"
    bool cascade = false; // deleting the referenced row deletes this one (else the delete is refused)
    QString constraintName(const QString& ownTable) const { return ownTable + u'_' + column + QStringLiteral("_fkey"); }
};

// Who may see and write a table's rows.
enum class RowPolicy {
    Practice,    // rows of the caller's practices (`office_id`)
    OfficeRow,   // the practice rows themselves (`id`)
    UserProfile, // profiles of the caller's practices, and the caller's own profile (`uuid`)
    PublicRead,  // everyone reads, only the service writes
    InsertOnly,  // signed-in callers insert (an `office_id` must be theirs), only the service reads
    ReadOnlyPractice, // the caller's practices read, only the service writes
    PracticeAdminWrite, // the caller's practices read, only administrators of the row's practice write
    BackendOnly, // only the service reads and writes (what the backend keeps from every client)
};

struct TableDef {
    QString name;
    std::vector<ColumnDef> columns; // "id" first
    std::vector<ForeignKey> foreignKeys;
    std::vector<QStringList> uniqueKeys;
    RowPolicy policy = RowPolicy::Practice;
    bool audited = false;  // writes are recorded in `audit_log`
    QString parentColumn;  // child and link tables: the parent column replace_child_rows replaces by

    // nullptr for a column the table does not have.
    const ColumnDef* column(const QString& columnName) const;
    bool hasColumn(const QString& columnName) const { return column(columnName) != nullptr; }
    // The practice column the policy reads ("office_id", or "id" for the practice table); empty when none.
    QString practiceColumn() const;
};

class BackendCatalogue {
public:
    explicit BackendCatalogue(std::vector<TableDef> tables);

    // The built-in catalogue: the synchronised tables, `office_device`, `audit_log` and the further backend
    // tables the application reads or writes directly.
    static std::shared_ptr<const BackendCatalogue> standard();

    const std::vector<TableDef>& tables() const { return tables_; }
    const TableDef* table(const QString& name) const;
    // Every (table, foreign key) that references `table`.
    std::vector<std::pair<const TableDef*, const ForeignKey*>> referencesTo(const QString& table) const;

private:
    std::vector<TableDef> tables_;
};

// "a:int b:text c:text=x" as columns (c defaults to "x"); used to declare tables compactly. Throws
// ArgumentError on an unknown type or a default on a column that is not text.
std::vector<ColumnDef> parseColumnDeclaration(const QString& declaration);
