/*
 * Gives the email_templates table its data access. EntityDao does the common work from two inputs,
 * the row mapping derived from the table description and the SQL in statements(). The lookup by
 * office and identifier is added on top and reads its row through the same mapping.
 */
#include "app/data/database/daos/email_template_dao.h"

#include "app/data/database/daos/table_rows.h"

using namespace Qt::StringLiterals;

namespace {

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
    static const TableMapping<EmailTemplate> instance = tableMapping(tableOf<EmailTemplate>());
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
    // LIMIT 1 comes without an ORDER BY, so if two live rows share office and identifier, either
    // may be returned. Without a match the result is empty.
    co_return queryAdapter_.querySync(
        u"SELECT * FROM email_templates WHERE office_id = ?1 AND identifier = ?2 AND deleted IS NOT TRUE LIMIT 1"_s,
        mapping_.read, {officeId, identifier});
}

LUMRIK_DAO_INSTANTIATE(Entity, EmailTemplate);
