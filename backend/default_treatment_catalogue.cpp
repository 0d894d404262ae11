/*
 * Reads the treatment list from the Qt resources and, if the table has no row yet, inserts it with
 * one request as the service caller.
 */
#include "backend/default_treatment_catalogue.h"

#include <QFile>

#include "backend/caller.h"
#include "backend/table_store.h"
#include "platform/errors/errors.h"

using namespace Qt::StringLiterals;

std::vector<Row> defaultTreatmentCatalogue()
{
    QFile file(u":/lumrik/backend/data/default_treatments.json"_s);
    if (!file.open(QIODevice::ReadOnly))
        throw StateError(u"Standardbehandlungen: Katalogdatei fehlt"_s);
    const QByteArray bytes = file.readAll();
    // With exceptions off, malformed JSON gives a discarded value, which is no object and so ends
    // in the StateError below.
    const Row document = Row::parse(bytes.constData(), bytes.constData() + bytes.size(), nullptr, false);
    if (!document.is_object() || !document.contains("treatments") || !document["treatments"].is_array())
        throw StateError(u"Standardbehandlungen: Katalogdatei ist beschädigt"_s);
    std::vector<Row> rows;
    for (const Row& entry : document["treatments"]) {
        // Other entries are skipped silently; setting "deleted" on a number or text would throw
        // later.
        if (entry.is_object())
            rows.push_back(entry);
    }
    return rows;
}

void fillDefaultTreatmentsOnFirstStart(TableStore& tables, qint64 nowMicros)
{
    if (!tables.catalogue().table(u"default_treatment"_s))
        return;
    // The service has no row policy, so the count sees rows of every practice. `changes` is local
    // and dropped on return.
    const Caller backend = Caller::serviceRole();
    RowChanges changes;
    TableRequest count;
    count.table = u"default_treatment"_s;
    count.countExact = true;
    count.headOnly = true;
    // A result without a count is taken as zero, so the fill goes ahead.
    if (tables.execute(backend, count, nowMicros, changes).count.value_or(0) > 0)
        return;

    Row rows = Row::array();
    for (Row row : defaultTreatmentCatalogue()) {
        row["deleted"] = false;
        rows.push_back(std::move(row));
    }
    TableRequest insert;
    insert.method = TableMethod::Insert;
    insert.table = u"default_treatment"_s;
    insert.body = std::move(rows);
    insert.returning = Returning::None;
    tables.execute(backend, insert, nowMicros, changes);
}
