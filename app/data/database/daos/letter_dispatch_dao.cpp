/*
 * Carries letter_dispatch rows into LetterDispatch values and back, and holds the SQL for the
 * table's common operations. The reader looks up each of the nineteen columns by name. The writer
 * sends values without names, so its sequence and the column list in mapping() form one contract
 * and must be edited together.
 */
#include "app/data/database/daos/letter_dispatch_dao.h"

#include "app/data/database/daos/column_values.h"

using namespace Qt::StringLiterals;

namespace {

LetterDispatch readRow(const SqlRow& row)
{
    LetterDispatch e;
    e.id = column::optionalInteger(row, u"id"_s);
    e.createdAt = column::instant(row, u"created_at"_s);
    e.officeId = column::integer(row, u"office_id"_s);
    // Patient, sent e-mail and invoice are each optional, so a dispatch may be linked to some of
    // them or to none; only the office id is read as required.
    e.patientId = column::optionalInteger(row, u"patient_id"_s);
    e.sentEmailId = column::optionalInteger(row, u"sent_email_id"_s);
    e.invoiceId = column::optionalInteger(row, u"invoice_id"_s);
    e.letterType = column::text(row, u"letter_type"_s);
    e.subject = column::text(row, u"subject"_s);
    e.recipientName = column::text(row, u"recipient_name"_s);
    e.pages = column::integer(row, u"pages"_s);
    e.registered = column::text(row, u"registered"_s);
    e.costCents = column::integer(row, u"cost_cents"_s);
    e.priceCents = column::integer(row, u"price_cents"_s);
    e.status = column::text(row, u"status"_s);
    e.providerJobId = column::optionalText(row, u"provider_job_id"_s);
    e.providerMode = column::text(row, u"provider_mode"_s);
    // The error text, the provider's job id and the billed period may be absent, and callers have
    // to test for that before using them.
    e.errorMessage = column::optionalText(row, u"error_message"_s);
    e.billedPeriod = column::optionalText(row, u"billed_period"_s);
    e.deleted = column::flag(row, u"deleted"_s);
    return e;
}

void writeRow(const LetterDispatch& e, SqlArgs& values)
{
    // Nineteen values in the order of mapping(). For example, pages is the tenth value for the
    // tenth column, and costCents and priceCents are the twelfth and thirteenth. Several
    // neighbours share a type, such as these two amounts or the patient, e-mail and invoice ids,
    // so the compiler would not notice a swap.
    values.reserve(19);
    values.push_back(column::of(e.id));
    values.push_back(column::of(e.createdAt));
    values.push_back(column::of(e.officeId));
    values.push_back(column::of(e.patientId));
    values.push_back(column::of(e.sentEmailId));
    values.push_back(column::of(e.invoiceId));
    values.push_back(column::of(e.letterType));
    values.push_back(column::of(e.subject));
    values.push_back(column::of(e.recipientName));
    values.push_back(column::of(e.pages));
    values.push_back(column::of(e.registered));
    values.push_back(column::of(e.costCents));
    values.push_back(column::of(e.priceCents));
    values.push_back(column::of(e.status));
    values.push_back(column::of(e.providerJobId));
    values.push_back(column::of(e.providerMode));
    values.push_back(column::of(e.errorMessage));
    values.push_back(column::of(e.billedPeriod));
    values.push_back(column::of(e.deleted));
}

DaoStatements statements()
{
    // A soft-deleted dispatch disappears from getAll and observeById but stays visible to
    // observeAllIncludingDeleted until a DELETE removes the row. deleteByIdsStart is a prefix: the
    // id list and closing bracket have to follow.
    return {
        .getAll = u"SELECT * FROM letter_dispatch WHERE deleted IS NOT TRUE"_s,
        .observeAllIncludingDeleted = u"SELECT * FROM letter_dispatch"_s,
        .observeById = u"SELECT * FROM letter_dispatch WHERE id = ?1 AND deleted IS NOT TRUE"_s,
        .deleteById = u"DELETE FROM letter_dispatch WHERE id = ?1"_s,
        .deleteByIdsStart = u"DELETE FROM letter_dispatch WHERE id IN ("_s,
    };
}

} // namespace

const TableMapping<LetterDispatch>& LetterDispatchDao::mapping()
{
    static const TableMapping<LetterDispatch> instance{
        u"letter_dispatch"_s,
        {u"id"_s, u"created_at"_s, u"office_id"_s, u"patient_id"_s, u"sent_email_id"_s, u"invoice_id"_s,
         u"letter_type"_s, u"subject"_s, u"recipient_name"_s, u"pages"_s, u"registered"_s, u"cost_cents"_s,
         u"price_cents"_s, u"status"_s, u"provider_job_id"_s, u"provider_mode"_s, u"error_message"_s,
         u"billed_period"_s, u"deleted"_s},
        writeRow,
        readRow,
    };
    return instance;
}

LetterDispatchDao::LetterDispatchDao(const std::shared_ptr<SqliteConnection>& database,
                                     const std::shared_ptr<ChangeListener>& changeListener)
    : EntityDao(database, changeListener, mapping(), statements())
{
}

LetterDispatchDao::~LetterDispatchDao() = default;

LUMRIK_DAO_INSTANTIATE(Entity, LetterDispatch);
