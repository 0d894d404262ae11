#pragma once

#include <memory>
#include <optional>
#include <vector>

#include <QCoro/QCoroTask>
#include <QString>

#include "app/data/database/daos/dao_impl.h"
#include "app/data/entities/complaint.h"

LUMRIK_DAO_EXTERN(Entity, Complaint);

// Table "pain_areas".
class ComplaintDao : public EntityDao<Complaint> {
public:
    ComplaintDao(const std::shared_ptr<SqliteConnection>& database,
                 const std::shared_ptr<ChangeListener>& changeListener);
    ~ComplaintDao() override;

    // Newest first, without soft-deleted rows.
    Stream<std::vector<Complaint>> observeByPatientId(qint64 patientId);

    // The table's columns, row writer and row reader.
    static const TableMapping<Complaint>& mapping();
};
