/*
 * Gives access to invoice items as child rows of an invoice. OneToManyDao works from the derived
 * mapping and the SQL in statements(), and getAll() adds a read across all invoices.
 */
#include "app/data/database/daos/invoice_item_dao.h"

#include "app/data/database/daos/table_rows.h"

using namespace Qt::StringLiterals;

namespace {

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
    static const TableMapping<InvoiceItem> instance = tableMapping(tableOf<InvoiceItem>());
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
    // Nothing is awaited here, so the query runs on the calling thread and is finished when the
    // caller receives the task. Soft-deleted rows are dropped by the statement itself, not
    // afterwards.
    co_return queryAdapter_.queryListSync(statements_.getAll, mapping_.read);
}

LUMRIK_DAO_INSTANTIATE(OneToMany, InvoiceItem);
