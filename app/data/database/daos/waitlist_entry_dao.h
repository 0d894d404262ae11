/*
 * Declares access to the waitlist entries, adding only a constructor, a destructor and the static
 * mapping to what the entity base offers.
 */
#pragma once

#include <memory>
#include <optional>
#include <vector>

#include <QCoro/QCoroTask>
#include <QString>

#include "app/data/database/daos/dao_impl.h"
#include "app/data/entities/waitlist_entry.h"

LUMRIK_DAO_EXTERN(Entity, WaitlistEntry);

// Table "waitlist_entries".
class WaitlistEntryDao : public EntityDao<WaitlistEntry> {
public:
    // Both pointers go straight on to the base; the class has no fields of its own.
    WaitlistEntryDao(const std::shared_ptr<SqliteConnection>& database,
                     const std::shared_ptr<ChangeListener>& changeListener);
    ~WaitlistEntryDao() override;

    // The table's columns, row writer and row reader.
    static const TableMapping<WaitlistEntry>& mapping();
};
