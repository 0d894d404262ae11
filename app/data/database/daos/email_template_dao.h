/*
 * Declares data access for e-mail templates: the common operations come from EntityDao, and one
 * lookup by office and identifier is added.
 */
#pragma once

#include <memory>
#include <optional>
#include <vector>

#include <QCoro/QCoroTask>
#include <QString>

#include "app/data/database/daos/dao_impl.h"
#include "app/data/entities/email_template.h"

LUMRIK_DAO_EXTERN(Entity, EmailTemplate);

// Table "email_templates".
class EmailTemplateDao : public EntityDao<EmailTemplate> {
public:
    EmailTemplateDao(const std::shared_ptr<SqliteConnection>& database,
                     const std::shared_ptr<ChangeListener>& changeListener);
    ~EmailTemplateDao() override;

    // Empty when no live row matches; a soft-deleted template is not found.
    QCoro::Task<std::optional<EmailTemplate>> getByIdentifier(qint64 officeId, QString identifier);

    // The table's columns, row writer and row reader.
    static const TableMapping<EmailTemplate>& mapping();
};
