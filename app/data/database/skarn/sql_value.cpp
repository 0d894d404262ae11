/*
 * Gives result rows their access by column name and turns values into readable text. The rows of a
 * result can share one SqlColumns, while each row remembers where the next read is likely to fall.
 */
#include "app/data/database/skarn/sql_value.h"

#include <utility>

namespace {

// A lasting object, because value() returns a reference even for an unknown column.
const SqlValue kNull;

} // namespace

SqlColumns::SqlColumns(std::vector<QString> columnNames) : names(std::move(columnNames))
{
    index.reserve(qsizetype(names.size()));
    firstOfName.reserve(names.size());
    // Names a, b, a give the index a=0, b=1 and the flags true, true, false: the first column of a
    // name wins.
    for (std::size_t i = 0; i < names.size(); ++i) {
        const bool first = !index.contains(names[i]);
        if (first)
            index.insert(names[i], int(i));
        firstOfName.push_back(first);
    }
}

SqlRow::SqlRow(std::shared_ptr<const SqlColumns> columns, std::vector<SqlValue> values)
    : columns_(std::move(columns)), values_(std::move(values))
{
}

const SqlValue& SqlRow::value(const QString& column) const
{
    const std::vector<QString>& names = columns_->names;
    // Reading columns in order finds each at the remembered place without a hash lookup; after the
    // last one the guess returns to 0. A repeated name is not accepted there, so it still yields
    // its first column.
    std::size_t at = next_ < names.size() ? next_ : 0;
    if (at >= names.size() || !columns_->firstOfName[at] || names[at] != column) {
        const auto it = columns_->index.constFind(column);
        if (it == columns_->index.constEnd())
            return kNull;
        at = std::size_t(*it);
    }
    next_ = at + 1;
    return values_[at];
}

bool SqlRow::contains(const QString& column) const
{
    return columns_->index.contains(column);
}

QString describeSqlValue(const SqlValue& value)
{
    switch (value.index()) {
    case 0:
        return QStringLiteral("NULL");
    case 1:
        return QString::number(std::get<qint64>(value));
    case 2:
        // 17 significant digits are enough to tell any two doubles apart.
        return QString::number(std::get<double>(value), 'g', 17);
    case 3:
        return u'\'' + std::get<QString>(value) + u'\'';
    default:
        return QStringLiteral("x'") + QString::fromLatin1(std::get<QByteArray>(value).toHex()) + u'\'';
    }
}
