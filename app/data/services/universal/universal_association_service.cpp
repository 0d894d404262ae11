// The registrations of the association service (3 link tables, all hard-deleted), in registration order, each
// with the DAO the locator holds for its table. The generic operations are instantiated here once per type.
#include <memory>

#include "app/data/database/daos/appointment_treatment_dao.h"
#include "app/data/database/daos/prescription_treatment_dao.h"
#include "app/data/database/daos/therapist_treatment_dao.h"
#include "app/data/di/service_locator.h"
#include "app/data/entities/appointment.h"
#include "app/data/entities/appointment_treatment.h"
#include "app/data/entities/prescription.h"
#include "app/data/entities/prescription_treatment.h"
#include "app/data/entities/therapist.h"
#include "app/data/entities/therapist_treatment.h"
#include "app/data/entities/treatment.h"
#include "app/data/services/universal/sync_state_service.h"
#include "app/data/services/universal/universal_association_service_impl.h"
#include "app/data/services/universal/universal_service_providers.h"

using namespace Qt::StringLiterals;

// The type order matters: getAssociationConfig casts to exactly AssociationConfig<T, A, B>, so
// each triple here has to match the one given to registerTable below. Swapping A and B in one
// place still compiles and fails with StateError at the first call.
LUMRIK_INSTANTIATE_UNIVERSAL_ASSOCIATION_SERVICE(TherapistTreatment, Therapist, Treatment)
LUMRIK_INSTANTIATE_UNIVERSAL_ASSOCIATION_SERVICE(PrescriptionTreatment, Prescription, Treatment)
LUMRIK_INSTANTIATE_UNIVERSAL_ASSOCIATION_SERVICE(AppointmentTreatment, Appointment, Treatment)

QCoro::Task<qint64> UniversalAssociationService::officeId() const
{
    // Calling an empty std::function would throw bad_function_call; this check turns it into an
    // error that names the cause.
    if (!officeIdSource_)
        throw StateError(u"The practice id is not known yet: no practice service is connected."_s);
    QCoro::Task<qint64> reading = officeIdSource_();
    co_return co_await reading;
}

// For a first id 7, a second id 3 and practice 2, the therapist table gets {"therapist_id": 7,
// "treatment_id": 3, "office_id": 2}.
Row UniversalAssociationService::linkRow(const QString& firstColumn, qint64 firstId, const QString& secondColumn,
                                         qint64 secondId, qint64 officeId)
{
    Row row = Row::object();
    row[firstColumn.toStdString()] = firstId;
    row[secondColumn.toStdString()] = secondId;
    row["office_id"] = officeId;
    return row;
}

namespace {

// None of the four types can be deduced from the arguments, so the caller has to name them all.
// The DAO is taken from the locator at registration and not at first use.
template<class T, class A, class B, class Dao>
void registerTable(BaseUniversalService& service, ServiceLocator& locator, const QString& table,
                   const QString& firstColumn, const QString& secondColumn)
{
    service.registerEntity<T>(std::make_shared<const AssociationConfig<T, A, B>>(
        table, entityFromJson<T>(), locator.getShared<Dao>(), firstColumn, secondColumn));
}

} // namespace

// The first column is the side whose links syncAssociations replaces as a whole, and the side
// deleteByFirstId clears locally. Exchanging the two columns would therefore replace the links of
// a treatment instead.
void registerUniversalAssociationTables(BaseUniversalService& service, ServiceLocator& locator)
{
    registerTable<TherapistTreatment, Therapist, Treatment, TherapistTreatmentDao>(service, locator, u"therapist_treatment"_s, u"therapist_id"_s, u"treatment_id"_s);
    registerTable<PrescriptionTreatment, Prescription, Treatment, PrescriptionTreatmentDao>(service, locator, u"prescription_treatment"_s, u"prescription_id"_s, u"treatment_id"_s);
    registerTable<AppointmentTreatment, Appointment, Treatment, AppointmentTreatmentDao>(service, locator, u"appointment_treatment"_s, u"appointment_id"_s, u"treatment_id"_s);
}

void provideUniversalAssociationService(ServiceLocator& locator, Clock& clock, Scheduler& scheduler)
{
    auto service = std::make_shared<UniversalAssociationService>(locator.getShared<BackendClient>(),
                                                                 locator.getShared<SyncStateService>(), clock, scheduler);
    // The tables are registered before the service enters the locator, so whoever gets it from
    // there finds its configs in place.
    registerUniversalAssociationTables(*service, locator);
    locator.registerSingleton<UniversalAssociationService>(service);
}
