#include "app/data/database/daos/sent_email_dao.h"

#include "app/data/database/daos/column_values.h"

using namespace Qt::StringLiterals;

namespace {

SentEmail readRow(const SqlRow& row)
{
    SentEmail e;
    e.id = column::optionalInteger(row, u"id"_s);
    e.createdAt = column::instant(row, u"created_at"_s);
    e.updatedAt = column::instant(row, u"updated_at"_s);
    e.sentAt = column::optionalInstant(row, u"sent_at"_s);
    e.officeId = column::integer(row, u"office_id"_s);
    e.patientId = column::optionalInteger(row, u"patient_id"_s);
    e.appointmentId = column::optionalInteger(row, u"appointment_id"_s);
    e.prescriptionId = column::optionalInteger(row, u"prescription_id"_s);
    e.templateIdentifier = column::text(row, u"template_identifier"_s);
    e.templateTitle = column::optionalText(row, u"template_title"_s);
    e.recipientEmail = column::text(row, u"recipient_email"_s);
    e.senderEmail = column::optionalText(row, u"sender_email"_s);
    e.subject = column::text(row, u"subject"_s);
    e.body = column::text(row, u"body"_s);
    e.status = column::text(row, u"status"_s);
    e.provider = column::text(row, u"provider"_s);
    e.providerMessageId = column::optionalText(row, u"provider_message_id"_s);
    e.errorMessage = column::optionalText(row, u"error_message"_s);
    e.metadata = column::jsonMap(row, u"metadata"_s);
    e.jobKey = column::optionalText(row, u"job_key"_s);
    e.deleted = column::flag(row, u"deleted"_s);
    return e;
}

void writeRow(const SentEmail& e, SqlArgs& values)
{
    values.reserve(21);
    values.push_back(column::of(e.id));
    values.push_back(column::of(e.createdAt));
    values.push_back(column::of(e.updatedAt));
    values.push_back(column::of(e.sentAt));
    values.push_back(column::of(e.officeId));
    values.push_back(column::of(e.patientId));
    values.push_back(column::of(e.appointmentId));
    values.push_back(column::of(e.prescriptionId));
    values.push_back(column::of(e.templateIdentifier));
    values.push_back(column::of(e.templateTitle));
    values.push_back(column::of(e.recipientEmail));
    values.push_back(column::of(e.senderEmail));
    values.push_back(column::of(e.subject));
    values.push_back(column::of(e.body));
    values.push_back(column::of(e.status));
    values.push_back(column::of(e.provider));
    values.push_back(column::of(e.providerMessageId));
    values.push_back(column::of(e.errorMessage));
    values.push_back(column::of(e.metadata));
    values.push_back(column::of(e.jobKey));
    values.push_back(column::of(e.deleted));
}

DaoStatements statements()
{
    return {
        .getAll = u"SELECT * FROM sent_email WHERE deleted IS NOT TRUE ORDER BY created_at DESC"_s,
        .observeAllIncludingDeleted = u"SELECT * FROM sent_email ORDER BY created_at DESC"_s,
        .observeById = u"SELECT * FROM sent_email WHERE id = ?1 AND deleted IS NOT TRUE"_s,
        .deleteById = u"DELETE FROM sent_email WHERE id = ?1"_s,
        .deleteByIdsStart = u"DELETE FROM sent_email WHERE id IN ("_s,
    };
}

} // namespace

const TableMapping<SentEmail>& SentEmailDao::mapping()
{
    static const TableMapping<SentEmail> instance{
        u"sent_email"_s,
        {u"id"_s, u"created_at"_s, u"updated_at"_s, u"sent_at"_s, u"office_id"_s, u"patient_id"_s,
         u"appointment_id"_s, u"prescription_id"_s, u"template_identifier"_s, u"template_title"_s,
         u"recipient_email"_s, u"sender_email"_s, u"subject"_s, u"body"_s, u"status"_s, u"provider"_s,
         u"provider_message_id"_s, u"error_message"_s, u"metadata"_s, u"job_key"_s, u"deleted"_s},
        writeRow,
        readRow,
    };
    return instance;
}

SentEmailDao::SentEmailDao(const std::shared_ptr<SqliteConnection>& database,
                           const std::shared_ptr<ChangeListener>& changeListener)
    : EntityDao(database, changeListener, mapping(), statements())
{
}

SentEmailDao::~SentEmailDao() = default;

LUMRIK_DAO_INSTANTIATE(Entity, SentEmail);
