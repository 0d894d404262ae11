#include "app/data/services/questionnaire/patient_signature_writer.h"

#include "app/data/database/daos/patient_signature_dao.h"
#include "app/data/services/universal/universal_entity_service_impl.h"

QCoro::Task<std::vector<PatientSignature>> writePatientSignatures(UniversalEntityService& entities,
                                                                  PatientSignatureDao& local,
                                                                  std::vector<PatientSignature> rows,
                                                                  SignatureWriteKind kind)
{
    QCoro::Task<std::vector<PatientSignature>> adding = entities.addAll<PatientSignature>(std::move(rows));
    std::vector<PatientSignature> stored = co_await adding;
    const std::size_t mirrored = kind == SignatureWriteKind::documents ? stored.size() : std::min<std::size_t>(stored.size(), 1);
    for (std::size_t i = 0; i < mirrored; ++i) {
        QCoro::Task<void> storing = local.insertOrUpdate(stored[i]);
        co_await storing;
    }
    co_return stored;
}
