#pragma once

#include <memory>
#include <optional>
#include <vector>

#include <QCoro/QCoroTask>
#include <QString>

#include "app/data/database/daos/dao_impl.h"
#include "app/data/entities/invoice_item.h"

LUMRIK_DAO_EXTERN(OneToMany, InvoiceItem);

// Table "invoice_item". Child rows of their parent by "invoice_id".
class InvoiceItemDao : public OneToManyDao<InvoiceItem> {
public:
    InvoiceItemDao(const std::shared_ptr<SqliteConnection>& database,
                   const std::shared_ptr<ChangeListener>& changeListener);
    ~InvoiceItemDao() override;

    // Every item without soft-deleted rows.
    QCoro::Task<std::vector<InvoiceItem>> getAll();

    // The table's columns, row writer and row reader.
    static const TableMapping<InvoiceItem>& mapping();
};
