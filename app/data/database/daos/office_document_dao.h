#pragma once

#include <memory>
#include <optional>
#include <vector>

#include <QCoro/QCoroTask>
#include <QString>

#include "app/data/database/daos/dao_impl.h"
#include "app/data/entities/office_document.h"

LUMRIK_DAO_EXTERN(Entity, OfficeDocument);

// Table "office_document".
class OfficeDocumentDao : public EntityDao<OfficeDocument> {
public:
    OfficeDocumentDao(const std::shared_ptr<SqliteConnection>& database,
                      const std::shared_ptr<ChangeListener>& changeListener);
    ~OfficeDocumentDao() override;

    // The table's columns, row writer and row reader.
    static const TableMapping<OfficeDocument>& mapping();
};
