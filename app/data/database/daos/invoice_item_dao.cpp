#include "app/data/database/daos/invoice_item_dao.h"

#include "app/data/database/daos/column_values.h"

using namespace Qt::StringLiterals;

namespace {

InvoiceItem readRow(const SqlRow& row)
{
    InvoiceItem e;
    e.id = column::optionalInteger(row, u"id"_s);
    e.invoiceId = column::integer(row, u"invoice_id"_s);
    e.officeId = column::integer(row, u"office_id"_s);
    e.appointmentId = column::optionalInteger(row, u"appointment_id"_s);
    e.description = column::text(row, u"description"_s);
    e.quantity = column::integer(row, u"quantity"_s);
    e.unitPriceCents = column::integer(row, u"unit_price_cents"_s);
    e.totalCents = column::integer(row, u"total_cents"_s);
    e.createdAt = column::instant(row, u"created_at"_s);
    e.deleted = column::flag(row, u"deleted"_s);
    return e;
}

void writeRow(const InvoiceItem& e, SqlArgs& values)
{
    values.reserve(10);
    values.push_back(column::of(e.id));
    values.push_back(column::of(e.invoiceId));
    values.push_back(column::of(e.officeId));
    values.push_back(column::of(e.appointmentId));
    values.push_back(column::of(e.description));
    values.push_back(column::of(e.quantity));
    values.push_back(column::of(e.unitPriceCents));
    values.push_back(column::of(e.totalCents));
    values.push_back(column::of(e.createdAt));
    values.push_back(column::of(e.deleted));
}

DaoStatements statements()
{
    return {
        .getAll = u"SELECT * FROM invoice_item WHERE deleted = 0"_s,
        .observeAllIncludingDeleted = u"SELECT * FROM invoice_item"_s,
        .deleteById = u"DELETE FROM invoice_item WHERE id = ?1"_s,
        .deleteByIdsStart = u"DELETE FROM invoice_item WHERE id IN ("_s,
        .byParentId = u"SELECT * FROM invoice_item WHERE invoice_id = ?1 AND deleted = 0"_s,
    };
}

} // namespace

const TableMapping<InvoiceItem>& InvoiceItemDao::mapping()
{
    static const TableMapping<InvoiceItem> instance{
        u"invoice_item"_s,
        {u"id"_s, u"invoice_id"_s, u"office_id"_s, u"appointment_id"_s, u"description"_s, u"quantity"_s,
         u"unit_price_cents"_s, u"total_cents"_s, u"created_at"_s, u"deleted"_s},
        writeRow,
        readRow,
    };
    return instance;
}

InvoiceItemDao::InvoiceItemDao(const std::shared_ptr<SqliteConnection>& database,
                               const std::shared_ptr<ChangeListener>& changeListener)
    : OneToManyDao(database, changeListener, mapping(), statements())
{
}

InvoiceItemDao::~InvoiceItemDao() = default;

QCoro::Task<std::vector<InvoiceItem>> InvoiceItemDao::getAll()
{
    co_return queryAdapter_.queryListSync(statements_.getAll, mapping_.read);
}

LUMRIK_DAO_INSTANTIATE(OneToMany, InvoiceItem);
