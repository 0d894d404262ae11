/*
 * Declares the bank transaction DAO, which adds no query of its own to what EntityDao offers.
 */
#pragma once

#include <memory>
#include <optional>
#include <vector>

#include <QCoro/QCoroTask>
#include <QString>

#include "app/data/database/daos/dao_impl.h"
#include "app/data/entities/bank_transaction.h"

// The kind named here must match the base class below: Entity goes with EntityDao.
LUMRIK_DAO_EXTERN(Entity, BankTransaction);

// Table "bank_transaction".
class BankTransactionDao : public EntityDao<BankTransaction> {
public:
    BankTransactionDao(const std::shared_ptr<SqliteConnection>& database,
                       const std::shared_ptr<ChangeListener>& changeListener);
    ~BankTransactionDao() override;

    // The table's columns, row writer and row reader.
    static const TableMapping<BankTransaction>& mapping();
};
