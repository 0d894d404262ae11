#include "app/data/database/daos/invoice_dao.h"

#include "app/data/database/daos/column_values.h"

using namespace Qt::StringLiterals;

namespace {

Invoice readRow(const SqlRow& row)
{
    Invoice e;
    e.id = column::optionalInteger(row, u"id"_s);
    e.officeId = column::integer(row, u"office_id"_s);
    e.patientId = column::integer(row, u"patient_id"_s);
    e.prescriptionId = column::optionalInteger(row, u"prescription_id"_s);
    e.createdAt = column::instant(row, u"created_at"_s);
    e.publicInvoiceNumber = column::optionalText(row, u"public_invoice_number"_s);
    e.payerType = column::text(row, u"payer_type"_s);
    e.type = column::text(row, u"type"_s);
    e.status = column::text(row, u"status"_s);
    e.currency = column::text(row, u"currency"_s);
    e.totalCents = column::integer(row, u"total_cents"_s);
    e.notes = column::optionalText(row, u"notes"_s);
    e.datevExportedAt = column::optionalInstant(row, u"datev_exported_at"_s);
    e.issuedAt = column::optionalInstant(row, u"issued_at"_s);
    e.serviceDates = column::optionalText(row, u"service_dates"_s);
    e.deleted = column::flag(row, u"deleted"_s);
    return e;
}

void writeRow(const Invoice& e, SqlArgs& values)
{
    values.reserve(16);
    values.push_back(column::of(e.id));
    values.push_back(column::of(e.officeId));
    values.push_back(column::of(e.patientId));
    values.push_back(column::of(e.prescriptionId));
    values.push_back(column::of(e.createdAt));
    values.push_back(column::of(e.publicInvoiceNumber));
    values.push_back(column::of(e.payerType));
    values.push_back(column::of(e.type));
    values.push_back(column::of(e.status));
    values.push_back(column::of(e.currency));
    values.push_back(column::of(e.totalCents));
    values.push_back(column::of(e.notes));
    values.push_back(column::of(e.datevExportedAt));
    values.push_back(column::of(e.issuedAt));
    values.push_back(column::of(e.serviceDates));
    values.push_back(column::of(e.deleted));
}

DaoStatements statements()
{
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
    static const TableMapping<Invoice> instance{
        u"invoice"_s,
        {u"id"_s, u"office_id"_s, u"patient_id"_s, u"prescription_id"_s, u"created_at"_s, u"public_invoice_number"_s,
         u"payer_type"_s, u"type"_s, u"status"_s, u"currency"_s, u"total_cents"_s, u"notes"_s,
         u"datev_exported_at"_s, u"issued_at"_s, u"service_dates"_s, u"deleted"_s},
        writeRow,
        readRow,
    };
    return instance;
}

InvoiceDao::InvoiceDao(const std::shared_ptr<SqliteConnection>& database,
                       const std::shared_ptr<ChangeListener>& changeListener)
    : EntityDao(database, changeListener, mapping(), statements())
{
}

InvoiceDao::~InvoiceDao() = default;

LUMRIK_DAO_INSTANTIATE(Entity, Invoice);
