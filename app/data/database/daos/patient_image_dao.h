#pragma once

#include <memory>
#include <optional>
#include <vector>

#include <QCoro/QCoroTask>
#include <QString>

#include "app/data/database/daos/dao_impl.h"
#include "app/data/entities/patient_image.h"

LUMRIK_DAO_EXTERN(Entity, PatientImage);

// Table "patient_images".
class PatientImageDao : public EntityDao<PatientImage> {
public:
    PatientImageDao(const std::shared_ptr<SqliteConnection>& database,
                    const std::shared_ptr<ChangeListener>& changeListener);
    ~PatientImageDao() override;

    // Newest first, without soft-deleted rows.
    QCoro::Task<std::vector<PatientImage>> getByPatientId(qint64 patientId);
    Stream<std::vector<PatientImage>> observeByPatientId(qint64 patientId);

    // The table's columns, row writer and row reader.
    static const TableMapping<PatientImage>& mapping();
};
