/*
 * Gives EntityDao the mapping and SQL texts for bank transactions, listed by latest booking date
 * first and, within one booking date, by latest value date.
 */
#include "app/data/database/daos/bank_transaction_dao.h"

#include "app/data/database/daos/table_rows.h"

using namespace Qt::StringLiterals;

namespace {

// IS NOT TRUE also keeps rows whose deleted is NULL, which deleted = 0 would drop. getAll and
// observeById need the same filter, or the live list and the single live row would disagree about
// such a row.
DaoStatements statements()
{
    return {
        .getAll = u"SELECT * FROM bank_transaction WHERE deleted IS NOT TRUE ORDER BY booking_date DESC, value_date DESC"_s,
        .observeAllIncludingDeleted = u"SELECT * FROM bank_transaction ORDER BY booking_date DESC, value_date DESC"_s,
        .observeById = u"SELECT * FROM bank_transaction WHERE id = ?1 AND deleted IS NOT TRUE"_s,
        .deleteById = u"DELETE FROM bank_transaction WHERE id = ?1"_s,
        .deleteByIdsStart = u"DELETE FROM bank_transaction WHERE id IN ("_s,
    };
}

} // namespace

const TableMapping<BankTransaction>& BankTransactionDao::mapping()
{
    static const TableMapping<BankTransaction> instance = tableMapping(tableOf<BankTransaction>());
    return instance;
}

BankTransactionDao::BankTransactionDao(const std::shared_ptr<SqliteConnection>& database,
                                       const std::shared_ptr<ChangeListener>& changeListener)
    : EntityDao(database, changeListener, mapping(), statements())
{
}

BankTransactionDao::~BankTransactionDao() = default;

LUMRIK_DAO_INSTANTIATE(Entity, BankTransaction);
