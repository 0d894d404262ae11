/*
 * Declares data access for invoices, with the operations inherited from EntityDao; the items of an
 * invoice are read through InvoiceItemDao, by invoice_id.
 */
#pragma once

#include <memory>
#include <optional>
#include <vector>

#include <QCoro/QCoroTask>
#include <QString>

#include "app/data/database/daos/dao_impl.h"
#include "app/data/entities/invoice.h"

LUMRIK_DAO_EXTERN(Entity, Invoice);

// Table "invoice".
class InvoiceDao : public EntityDao<Invoice> {
public:
    InvoiceDao(const std::shared_ptr<SqliteConnection>& database,
               const std::shared_ptr<ChangeListener>& changeListener);
    ~InvoiceDao() override;

    // The table's columns, row writer and row reader.
    static const TableMapping<Invoice>& mapping();
};
