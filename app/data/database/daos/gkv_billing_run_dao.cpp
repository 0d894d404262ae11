/*
 * Turns gkv_billing_run rows into GkvBillingRun values and back, and holds the SQL for the table's
 * common operations. readRow() finds columns by name, while writeRow() emits bare values in
 * sequence. A new column therefore needs a change in both functions and in the column list of
 * mapping().
 */
#include "app/data/database/daos/gkv_billing_run_dao.h"

#include "app/data/database/daos/column_values.h"

using namespace Qt::StringLiterals;

namespace {

GkvBillingRun readRow(const SqlRow& row)
{
    GkvBillingRun e;
    e.id = column::optionalInteger(row, u"id"_s);
    e.officeId = column::integer(row, u"office_id"_s);
    e.createdAt = column::instant(row, u"created_at"_s);
    e.insurerName = column::text(row, u"insurer_name"_s);
    e.insurerIk = column::optionalText(row, u"insurer_ik"_s);
    // The whole list sits in one column, so what column::of() writes for it must be the form that
    // column::stringList() reads back.
    e.prescriptionIds = column::stringList(row, u"prescription_ids"_s);
    e.totalCents = column::integer(row, u"total_cents"_s);
    e.coPaymentCents = column::integer(row, u"co_payment_cents"_s);
    e.status = column::text(row, u"status"_s);
    e.deleted = column::flag(row, u"deleted"_s);
    return e;
}

void writeRow(const GkvBillingRun& e, SqlArgs& values)
{
    // The values carry no names, so their order must be that of the column list in mapping(): the
    // seventh value, totalCents, belongs to the seventh column, total_cents. Swapping it with
    // coPaymentCents would still compile and would put each amount in the other's column.
    values.reserve(10);
    values.push_back(column::of(e.id));
    values.push_back(column::of(e.officeId));
    values.push_back(column::of(e.createdAt));
    values.push_back(column::of(e.insurerName));
    values.push_back(column::of(e.insurerIk));
    values.push_back(column::of(e.prescriptionIds));
    values.push_back(column::of(e.totalCents));
    values.push_back(column::of(e.coPaymentCents));
    values.push_back(column::of(e.status));
    values.push_back(column::of(e.deleted));
}

DaoStatements statements()
{
    // IS NOT TRUE also keeps rows whose deleted flag is NULL. The last statement stops at the
    // opening bracket, so the ids and the closing bracket must be appended before it can run.
    return {
        .getAll = u"SELECT * FROM gkv_billing_run WHERE deleted IS NOT TRUE"_s,
        .observeAllIncludingDeleted = u"SELECT * FROM gkv_billing_run"_s,
        .observeById = u"SELECT * FROM gkv_billing_run WHERE id = ?1 AND deleted IS NOT TRUE"_s,
        .deleteById = u"DELETE FROM gkv_billing_run WHERE id = ?1"_s,
        .deleteByIdsStart = u"DELETE FROM gkv_billing_run WHERE id IN ("_s,
    };
}

} // namespace

const TableMapping<GkvBillingRun>& GkvBillingRunDao::mapping()
{
    static const TableMapping<GkvBillingRun> instance{
        u"gkv_billing_run"_s,
        {u"id"_s, u"office_id"_s, u"created_at"_s, u"insurer_name"_s, u"insurer_ik"_s, u"prescription_ids"_s,
         u"total_cents"_s, u"co_payment_cents"_s, u"status"_s, u"deleted"_s},
        writeRow,
        readRow,
    };
    return instance;
}

GkvBillingRunDao::GkvBillingRunDao(const std::shared_ptr<SqliteConnection>& database,
                                   const std::shared_ptr<ChangeListener>& changeListener)
    : EntityDao(database, changeListener, mapping(), statements())
{
}

GkvBillingRunDao::~GkvBillingRunDao() = default;

LUMRIK_DAO_INSTANTIATE(Entity, GkvBillingRun);
