#pragma once

#include <memory>
#include <optional>
#include <vector>

#include <QCoro/QCoroTask>
#include <QString>

#include "app/data/database/daos/dao_impl.h"
#include "app/data/entities/patient_signature.h"

LUMRIK_DAO_EXTERN(Entity, PatientSignature);

// Table "patient_signature".
class PatientSignatureDao : public EntityDao<PatientSignature> {
public:
    PatientSignatureDao(const std::shared_ptr<SqliteConnection>& database,
                        const std::shared_ptr<ChangeListener>& changeListener);
    ~PatientSignatureDao() override;

    Stream<std::vector<PatientSignature>> observeByPatient(qint64 patientId);
    // Questionnaire answers waiting for review.
    Stream<std::vector<PatientSignature>> observePendingProposals(qint64 patientId);
    // Complaint proposals waiting for review.
    Stream<std::vector<PatientSignature>> observePendingComplaintProposals(qint64 patientId);

    // The table's columns, row writer and row reader.
    static const TableMapping<PatientSignature>& mapping();
};
