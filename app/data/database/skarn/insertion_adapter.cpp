/*
 * Builds the insert text for one table, once for any number of rows.
 */
#include "app/data/database/skarn/insertion_adapter.h"

QString insertOrReplaceStatement(const QString& table, const QStringList& columns)
{
    QStringList quoted;
    QStringList placeholders;
    // Columns id and name give ?1 and ?2: the list counts from 0, SQLite's parameters from 1.
    for (qsizetype i = 0; i < columns.size(); ++i) {
        quoted << u'`' + columns[i] + u'`';
        placeholders << u'?' + QString::number(i + 1);
    }
    return QStringLiteral("INSERT OR REPLACE INTO `%1` (%2) VALUES (%3)")
        .arg(table, quoted.join(QStringLiteral(", ")), placeholders.join(QStringLiteral(", ")));
}
