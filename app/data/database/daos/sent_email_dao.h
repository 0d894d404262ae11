/*
 * Declares the data-access object for sent emails, which adds to EntityDao only a constructor
 * supplying this table's setup and a static mapping usable without an instance.
 */
#pragma once

#include <memory>
#include <optional>
#include <vector>

#include <QCoro/QCoroTask>
#include <QString>

#include "app/data/database/daos/dao_impl.h"
#include "app/data/entities/sent_email.h"

LUMRIK_DAO_EXTERN(Entity, SentEmail);

// Table "sent_email".
class SentEmailDao : public EntityDao<SentEmail> {
public:
    SentEmailDao(const std::shared_ptr<SqliteConnection>& database,
                 const std::shared_ptr<ChangeListener>& changeListener);
    ~SentEmailDao() override;

    // The table's columns, row writer and row reader.
    static const TableMapping<SentEmail>& mapping();
};
