/*
 * Gives the invoice table its data access by handing EntityDao a mapping derived from the table
 * description and the SQL in statements().
 */
#include "app/data/database/daos/invoice_dao.h"

#include "app/data/database/daos/table_rows.h"

using namespace Qt::StringLiterals;

namespace {

DaoStatements statements()
{
    // Live means deleted = 0 exactly, so an invoice with a NULL flag appears only in
    // observeAllIncludingDeleted. The DELETE statements remove the row itself.
    return {
        .getAll = u"SELECT * FROM invoice WHERE deleted = 0"_s,
        .observeAllIncludingDeleted = u"SELECT * FROM invoice"_s,
        .observeById = u"SELECT * FROM invoice WHERE id = ?1 AND deleted = 0"_s,
        .deleteById = u"DELETE FROM invoice WHERE id = ?1"_s,
        .deleteByIdsStart = u"DELETE FROM invoice WHERE id IN ("_s,
    };
}

} // namespace

const TableMapping<Invoice>& InvoiceDao::mapping()
{
    static const TableMapping<Invoice> instance = tableMapping(tableOf<Invoice>());
    return instance;
}

InvoiceDao::InvoiceDao(const std::shared_ptr<SqliteConnection>& database,
                       const std::shared_ptr<ChangeListener>& changeListener)
    : EntityDao(database, changeListener, mapping(), statements())
{
}

InvoiceDao::~InvoiceDao() = default;

LUMRIK_DAO_INSTANTIATE(Entity, Invoice);
