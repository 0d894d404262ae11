#pragma once

#include <memory>
#include <optional>
#include <vector>

#include <QCoro/QCoroTask>
#include <QString>

#include "app/data/database/daos/dao_impl.h"
#include "app/data/entities/letter_dispatch.h"

LUMRIK_DAO_EXTERN(Entity, LetterDispatch);

// Table "letter_dispatch".
class LetterDispatchDao : public EntityDao<LetterDispatch> {
public:
    LetterDispatchDao(const std::shared_ptr<SqliteConnection>& database,
                      const std::shared_ptr<ChangeListener>& changeListener);
    ~LetterDispatchDao() override;

    // The table's columns, row writer and row reader.
    static const TableMapping<LetterDispatch>& mapping();
};
