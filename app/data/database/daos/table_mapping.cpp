/*
 * Builds SQL text for the data-access objects: numbered parameter lists and the common statements
 * of a table with soft deletion.
 */
#include "app/data/database/daos/table_mapping.h"

QString numberedPlaceholders(std::size_t count)
{
    QString out;
    for (std::size_t i = 0; i < count; ++i) {
        if (i > 0)
            out += u',';
        // SQLite numbers parameters from 1, hence i + 1: a count of 3 gives "?1,?2,?3", and 0
        // gives an empty string.
        out += u'?' + QString::number(i + 1);
    }
    return out;
}

DaoStatements softDeletedEntityStatements(const QString& table)
{
    // A table name cannot be a bound parameter, so it is joined into the text unquoted and must be
    // a plain identifier.
    return {
        .getAll = QStringLiteral("SELECT * FROM ") + table + QStringLiteral(" WHERE deleted IS NOT TRUE"),
        .observeAllIncludingDeleted = QStringLiteral("SELECT * FROM ") + table,
        .observeById = QStringLiteral("SELECT * FROM ") + table + QStringLiteral(" WHERE id = ?1 AND deleted IS NOT TRUE"),
        .deleteById = QStringLiteral("DELETE FROM ") + table + QStringLiteral(" WHERE id = ?1"),
        .deleteByIdsStart = QStringLiteral("DELETE FROM ") + table + QStringLiteral(" WHERE id IN ("),
    };
}
