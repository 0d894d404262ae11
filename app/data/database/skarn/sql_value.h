#pragma once

#include <cstddef>
#include <memory>
#include <variant>
#include <vector>

#include <QByteArray>
#include <QHash>
#include <QString>

// One SQLite value: NULL, INTEGER, REAL, TEXT or BLOB.
using SqlValue = std::variant<std::monostate, qint64, double, QString, QByteArray>;

// Values bound to a statement's numbered placeholders: the first to ?1, the second to ?2, ...
using SqlArgs = std::vector<SqlValue>;

inline bool isNull(const SqlValue& value)
{
    return std::holds_alternative<std::monostate>(value);
}

// The column names of one result, shared by all of its rows.
struct SqlColumns {
    explicit SqlColumns(std::vector<QString> columnNames);

    std::vector<QString> names;
    QHash<QString, int> index;      // the first column of each name
    std::vector<bool> firstOfName; // per column: no column before it has its name
};

// One result row: its values by column name, in the statement's column order.
class SqlRow {
public:
    SqlRow(std::shared_ptr<const SqlColumns> columns, std::vector<SqlValue> values);

    // The value of `column`; NULL when the result has no such column.
    const SqlValue& value(const QString& column) const;
    bool contains(const QString& column) const;

    std::size_t size() const { return values_.size(); }
    const QString& columnName(std::size_t i) const { return columns_->names[i]; }
    const SqlValue& at(std::size_t i) const { return values_[i]; }

private:
    friend class SqliteConnection; // refills one row in place while stepping through a result

    std::shared_ptr<const SqlColumns> columns_;
    std::vector<SqlValue> values_;
    // Readers ask for the columns in the order of the result, row after row: the column after the last one
    // found is compared first, and only a miss looks the name up.
    mutable std::size_t next_ = 0;
};

// The value's text for messages and traces: NULL, the number, the text in single quotes, or x'..' for a blob.
QString describeSqlValue(const SqlValue& value);
