// The registrations of the one-to-many service (7 child tables), in registration order, each
// with the DAO the locator holds for its table. The generic operations are instantiated here once per type.
#include <memory>

#include "app/data/database/daos/appointment_heilpraktiker_item_dao.h"
#include "app/data/database/daos/heilpraktiker_service_block_item_dao.h"
#include "app/data/database/daos/invoice_item_dao.h"
#include "app/data/database/daos/therapist_absence_dao.h"
#include "app/data/database/daos/therapist_meeting_dao.h"
#include "app/data/database/daos/therapist_shift_dao.h"
#include "app/data/database/daos/therapist_working_hours_dao.h"
#include "app/data/di/service_locator.h"
#include "app/data/entities/appointment_heilpraktiker_item.h"
#include "app/data/entities/heilpraktiker_service_block_item.h"
#include "app/data/entities/invoice_item.h"
#include "app/data/entities/therapist_absence.h"
#include "app/data/entities/therapist_meeting.h"
#include "app/data/entities/therapist_shift.h"
#include "app/data/entities/therapist_working_hour.h"
#include "app/data/services/universal/sync_state_service.h"
#include "app/data/services/universal/universal_one_to_many_service_impl.h"
#include "app/data/services/universal/universal_service_providers.h"

using namespace Qt::StringLiterals;

// Each type here has a matching registerTable call below, and a new child table needs both: the
// instantiation provides the code, the registration provides the config that this code looks up at
// run time.
LUMRIK_INSTANTIATE_UNIVERSAL_ONE_TO_MANY_SERVICE(TherapistWorkingHour)
LUMRIK_INSTANTIATE_UNIVERSAL_ONE_TO_MANY_SERVICE(TherapistShift)
LUMRIK_INSTANTIATE_UNIVERSAL_ONE_TO_MANY_SERVICE(TherapistAbsence)
LUMRIK_INSTANTIATE_UNIVERSAL_ONE_TO_MANY_SERVICE(TherapistMeeting)
LUMRIK_INSTANTIATE_UNIVERSAL_ONE_TO_MANY_SERVICE(InvoiceItem)
LUMRIK_INSTANTIATE_UNIVERSAL_ONE_TO_MANY_SERVICE(HeilpraktikerServiceBlockItem)
LUMRIK_INSTANTIATE_UNIVERSAL_ONE_TO_MANY_SERVICE(AppointmentHeilpraktikerItem)

namespace {

// T selects the entity and its JSON parser, while Dao is the concrete class under which the
// locator is asked. Neither can be deduced from the arguments, so each call names both.
template<class T, class Dao>
void registerTable(BaseUniversalService& service, ServiceLocator& locator, const QString& table,
                   const QString& parentColumn, bool hardDelete)
{
    // The config shares ownership of the DAO with the locator and is const, so its settings stay
    // fixed after registration.
    service.registerEntity<T>(std::make_shared<const OneToManyConfig<T>>(table, entityFromJson<T>(), locator.getShared<Dao>(),
                                                                         parentColumn, hardDelete));
}

} // namespace

void registerUniversalOneToManyTables(BaseUniversalService& service, ServiceLocator& locator)
{
    // The parent column is the child's reference to its owner; the four therapist tables share
    // therapist_id.
    registerTable<TherapistWorkingHour, TherapistWorkingHoursDao>(service, locator, u"therapist_working_hours"_s, u"therapist_id"_s, true);
    registerTable<TherapistShift, TherapistShiftDao>(service, locator, u"therapist_shifts"_s, u"therapist_id"_s, true);
    // Absences and meetings are the two tables registered with hardDelete false; the other five
    // pass true.
    registerTable<TherapistAbsence, TherapistAbsenceDao>(service, locator, u"therapist_absence"_s, u"therapist_id"_s, false);
    registerTable<TherapistMeeting, TherapistMeetingDao>(service, locator, u"therapist_meetings"_s, u"therapist_id"_s, false);
    // The three item tables each name a different parent: invoice_id, block_id and appointment_id.
    registerTable<InvoiceItem, InvoiceItemDao>(service, locator, u"invoice_item"_s, u"invoice_id"_s, true);
    registerTable<HeilpraktikerServiceBlockItem, HeilpraktikerServiceBlockItemDao>(service, locator, u"heilpraktiker_service_block_item"_s, u"block_id"_s, true);
    registerTable<AppointmentHeilpraktikerItem, AppointmentHeilpraktikerItemDao>(service, locator, u"appointment_heilpraktiker_item"_s, u"appointment_id"_s, true);
}

// The locator must already hold the backend client, the sync state service and the seven DAOs,
// because all of them are fetched during this call.
void provideUniversalOneToManyService(ServiceLocator& locator, Clock& clock, Scheduler& scheduler)
{
    auto service = std::make_shared<UniversalOneToManyService>(locator.getShared<BackendClient>(),
                                                               locator.getShared<SyncStateService>(), clock, scheduler);
    // Done before the service is published, so that whoever gets it from the locator finds every
    // table registered.
    registerUniversalOneToManyTables(*service, locator);
    locator.registerSingleton<UniversalOneToManyService>(service);
}
