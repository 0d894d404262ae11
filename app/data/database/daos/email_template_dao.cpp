#include "app/data/database/daos/email_template_dao.h"

#include "app/data/database/daos/column_values.h"

using namespace Qt::StringLiterals;

namespace {

EmailTemplate readRow(const SqlRow& row)
{
    EmailTemplate e;
    e.id = column::optionalInteger(row, u"id"_s);
    e.officeId = column::integer(row, u"office_id"_s);
    e.identifier = column::text(row, u"identifier"_s);
    e.title = column::text(row, u"title"_s);
    e.body = column::text(row, u"body"_s);
    e.deleted = column::flag(row, u"deleted"_s);
    return e;
}

void writeRow(const EmailTemplate& e, SqlArgs& values)
{
    values.reserve(6);
    values.push_back(column::of(e.id));
    values.push_back(column::of(e.officeId));
    values.push_back(column::of(e.identifier));
    values.push_back(column::of(e.title));
    values.push_back(column::of(e.body));
    values.push_back(column::of(e.deleted));
}

DaoStatements statements()
{
    return {
        .getAll = u"SELECT * FROM email_templates WHERE deleted IS NOT TRUE"_s,
        .observeAllIncludingDeleted = u"SELECT * FROM email_templates"_s,
        .observeById = u"SELECT * FROM email_templates WHERE id = ?1 AND deleted IS NOT TRUE"_s,
        .deleteById = u"DELETE FROM email_templates WHERE id = ?1"_s,
        .deleteByIdsStart = u"DELETE FROM email_templates WHERE id IN ("_s,
    };
}

} // namespace

const TableMapping<EmailTemplate>& EmailTemplateDao::mapping()
{
    static const TableMapping<EmailTemplate> instance{
        u"email_templates"_s,
        {u"id"_s, u"office_id"_s, u"identifier"_s, u"title"_s, u"body"_s, u"deleted"_s},
        writeRow,
        readRow,
    };
    return instance;
}

EmailTemplateDao::EmailTemplateDao(const std::shared_ptr<SqliteConnection>& database,
                                   const std::shared_ptr<ChangeListener>& changeListener)
    : EntityDao(database, changeListener, mapping(), statements())
{
}

EmailTemplateDao::~EmailTemplateDao() = default;

QCoro::Task<std::optional<EmailTemplate>> EmailTemplateDao::getByIdentifier(qint64 officeId, QString identifier)
{
    co_return queryAdapter_.querySync(
        u"SELECT * FROM email_templates WHERE office_id = ?1 AND identifier = ?2 AND deleted IS NOT TRUE LIMIT 1"_s,
        mapping_.read, {officeId, identifier});
}

LUMRIK_DAO_INSTANTIATE(Entity, EmailTemplate);
