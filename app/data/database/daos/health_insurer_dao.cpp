/*
 * Converts health_insurer rows to HealthInsurer values and back, and keeps the SQL for the table's
 * common operations. The reader asks for each column by name; the writer relies on position alone.
 * Its sequence must therefore follow the column list in mapping().
 */
#include "app/data/database/daos/health_insurer_dao.h"

#include "app/data/database/daos/column_values.h"

using namespace Qt::StringLiterals;

namespace {

HealthInsurer readRow(const SqlRow& row)
{
    HealthInsurer e;
    e.id = column::optionalInteger(row, u"id"_s);
    e.officeId = column::integer(row, u"office_id"_s);
    e.name = column::text(row, u"name"_s);
    e.ik = column::text(row, u"ik"_s);
    e.dataAcceptancePointIk = column::optionalText(row, u"data_acceptance_point_ik"_s);
    e.vknr = column::optionalText(row, u"vknr"_s);
    e.payerGroup = column::optionalText(row, u"payer_group"_s);
    // Either end of the validity period may be missing, so a comparison with a date has to allow
    // for an open start or end.
    e.validFrom = column::optionalInstant(row, u"valid_from"_s);
    e.validTo = column::optionalInstant(row, u"valid_to"_s);
    e.deleted = column::flag(row, u"deleted"_s);
    return e;
}

void writeRow(const HealthInsurer& e, SqlArgs& values)
{
    // The order is that of the column list in mapping(): validFrom is the eighth value and validTo
    // the ninth, matching valid_from and valid_to. Both have the same type, so exchanging them
    // would compile and silently turn the period around.
    values.reserve(10);
    values.push_back(column::of(e.id));
    values.push_back(column::of(e.officeId));
    values.push_back(column::of(e.name));
    values.push_back(column::of(e.ik));
    values.push_back(column::of(e.dataAcceptancePointIk));
    values.push_back(column::of(e.vknr));
    values.push_back(column::of(e.payerGroup));
    values.push_back(column::of(e.validFrom));
    values.push_back(column::of(e.validTo));
    values.push_back(column::of(e.deleted));
}

DaoStatements statements()
{
    // Rows are filtered by the deleted flag alone, not by the validity period, so expired insurers
    // are still returned by getAll and observeById. A NULL flag counts as not deleted, because
    // NULL IS NOT TRUE holds in SQLite.
    return {
        .getAll = u"SELECT * FROM health_insurer WHERE deleted IS NOT TRUE"_s,
        .observeAllIncludingDeleted = u"SELECT * FROM health_insurer"_s,
        .observeById = u"SELECT * FROM health_insurer WHERE id = ?1 AND deleted IS NOT TRUE"_s,
        .deleteById = u"DELETE FROM health_insurer WHERE id = ?1"_s,
        .deleteByIdsStart = u"DELETE FROM health_insurer WHERE id IN ("_s,
    };
}

} // namespace

const TableMapping<HealthInsurer>& HealthInsurerDao::mapping()
{
    static const TableMapping<HealthInsurer> instance{
        u"health_insurer"_s,
        {u"id"_s, u"office_id"_s, u"name"_s, u"ik"_s, u"data_acceptance_point_ik"_s, u"vknr"_s, u"payer_group"_s,
         u"valid_from"_s, u"valid_to"_s, u"deleted"_s},
        writeRow,
        readRow,
    };
    return instance;
}

HealthInsurerDao::HealthInsurerDao(const std::shared_ptr<SqliteConnection>& database,
                                   const std::shared_ptr<ChangeListener>& changeListener)
    : EntityDao(database, changeListener, mapping(), statements())
{
}

HealthInsurerDao::~HealthInsurerDao() = default;

LUMRIK_DAO_INSTANTIATE(Entity, HealthInsurer);
