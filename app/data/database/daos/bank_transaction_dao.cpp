#include "app/data/database/daos/bank_transaction_dao.h"

#include "app/data/database/daos/column_values.h"

using namespace Qt::StringLiterals;

namespace {

BankTransaction readRow(const SqlRow& row)
{
    BankTransaction e;
    e.id = column::optionalInteger(row, u"id"_s);
    e.createdAt = column::instant(row, u"created_at"_s);
    e.updatedAt = column::instant(row, u"updated_at"_s);
    e.officeId = column::integer(row, u"office_id"_s);
    e.externalId = column::text(row, u"external_id"_s);
    e.invoiceId = column::optionalInteger(row, u"invoice_id"_s);
    e.matchedInvoiceId = column::optionalInteger(row, u"matched_invoice_id"_s);
    e.matchedPublicInvoiceNumber = column::optionalText(row, u"matched_public_invoice_number"_s);
    e.matchingStatus = column::text(row, u"matching_status"_s);
    e.amount = column::real(row, u"amount"_s);
    e.currency = column::text(row, u"currency"_s);
    e.purpose = column::text(row, u"purpose"_s);
    e.bookingText = column::text(row, u"booking_text"_s);
    e.counterpartyName = column::optionalText(row, u"counterparty_name"_s);
    e.counterpartyIban = column::optionalText(row, u"counterparty_iban"_s);
    e.bookingDate = column::instant(row, u"booking_date"_s);
    e.valueDate = column::instant(row, u"value_date"_s);
    e.hash = column::text(row, u"hash"_s);
    e.deleted = column::flag(row, u"deleted"_s);
    return e;
}

void writeRow(const BankTransaction& e, SqlArgs& values)
{
    values.reserve(19);
    values.push_back(column::of(e.id));
    values.push_back(column::of(e.createdAt));
    values.push_back(column::of(e.updatedAt));
    values.push_back(column::of(e.officeId));
    values.push_back(column::of(e.externalId));
    values.push_back(column::of(e.invoiceId));
    values.push_back(column::of(e.matchedInvoiceId));
    values.push_back(column::of(e.matchedPublicInvoiceNumber));
    values.push_back(column::of(e.matchingStatus));
    values.push_back(column::of(e.amount));
    values.push_back(column::of(e.currency));
    values.push_back(column::of(e.purpose));
    values.push_back(column::of(e.bookingText));
    values.push_back(column::of(e.counterpartyName));
    values.push_back(column::of(e.counterpartyIban));
    values.push_back(column::of(e.bookingDate));
    values.push_back(column::of(e.valueDate));
    values.push_back(column::of(e.hash));
    values.push_back(column::of(e.deleted));
}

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
    static const TableMapping<BankTransaction> instance{
        u"bank_transaction"_s,
        {u"id"_s, u"created_at"_s, u"updated_at"_s, u"office_id"_s, u"external_id"_s, u"invoice_id"_s,
         u"matched_invoice_id"_s, u"matched_public_invoice_number"_s, u"matching_status"_s, u"amount"_s,
         u"currency"_s, u"purpose"_s, u"booking_text"_s, u"counterparty_name"_s, u"counterparty_iban"_s,
         u"booking_date"_s, u"value_date"_s, u"hash"_s, u"deleted"_s},
        writeRow,
        readRow,
    };
    return instance;
}

BankTransactionDao::BankTransactionDao(const std::shared_ptr<SqliteConnection>& database,
                                       const std::shared_ptr<ChangeListener>& changeListener)
    : EntityDao(database, changeListener, mapping(), statements())
{
}

BankTransactionDao::~BankTransactionDao() = default;

LUMRIK_DAO_INSTANTIATE(Entity, BankTransaction);
