// The table registry of the three generic services: what the provide functions register, lookups of
// unregistered types, and storing backend rows through a registration.
#include <gtest/gtest.h>

#include "app/data/entities/appointment.h"
#include "app/data/entities/appointment_heilpraktiker_item.h"
#include "app/data/entities/appointment_treatment.h"
#include "app/data/entities/heilpraktiker_service_block_item.h"
#include "app/data/entities/invoice_item.h"
#include "app/data/entities/prescription.h"
#include "app/data/entities/prescription_treatment.h"
#include "app/data/entities/therapist.h"
#include "app/data/entities/therapist_absence.h"
#include "app/data/entities/therapist_meeting.h"
#include "app/data/entities/therapist_shift.h"
#include "app/data/entities/therapist_treatment.h"
#include "app/data/entities/therapist_working_hour.h"
#include "app/data/entities/treatment.h"
#include "tests/app/sync/sync_world.h"

using namespace Qt::StringLiterals;
using sync_test::SyncWorld;

namespace {

// One flat, comparable record per table registration, so that expected lists and what a service
// holds can be compared as whole vectors. Which columns are filled depends on the kind of table:
// an entity sets none, a child sets parentColumn, a link sets firstColumn and secondColumn. Unset
// columns stay empty and still take part in the comparison.
struct Registration {
    QString table;
    QString type;
    // The default lets entity entries list only table and type; such an entry then demands that
    // the flag is false.
    bool hardDelete = false;
    QString parentColumn; // child tables
    QString firstColumn;  // link tables
    QString secondColumn;

    // Compares member by member, so a field added here is checked by every comparison in the tests
    // without further work.
    bool operator==(const Registration&) const = default;
};

// GoogleTest uses this operator to print mismatches, and finds it because it sits in the namespace
// of Registration. A child prints as therapist_shifts/TherapistShift/hard/therapist_id; the two
// columns of a link run together without a separator.
std::ostream& operator<<(std::ostream& out, const Registration& r)
{
    return out << r.table.toStdString() << "/" << r.type.toStdString() << (r.hardDelete ? "/hard" : "") << "/"
               << r.parentColumn.toStdString() << r.firstColumn.toStdString() << r.secondColumn.toStdString();
}

// Reads through the common base of the three services, in the order the service lists its
// registrations. Column names are left empty here; childRegistration and linkRegistration read
// them from the concrete configuration types.
std::vector<Registration> registrationsOf(const BaseUniversalService& service)
{
    std::vector<Registration> found;
    for (const auto& ops : service.registrations())
        found.push_back(Registration{ops->tableName, ops->typeName(), ops->hardDelete, {}, {}, {}});
    return found;
}

// The child registration of T with its parent column (failing the cast when it is no child registration).
template<class T>
Registration childRegistration(const BaseUniversalService& service)
{
    // The cast is to a reference, so a configuration of another kind throws std::bad_cast and a
    // null pointer never arises.
    const auto& config = dynamic_cast<const OneToManyConfig<T>&>(service.getConfig<T>());
    return Registration{config.tableName, config.typeName(), config.hardDelete, config.parentColumn, {}, {}};
}

// A and B must be given in the order used at registration: AssociationConfig with the two swapped
// is a different type, and the cast below would throw.
template<class T, class A, class B>
Registration linkRegistration(const BaseUniversalService& service)
{
    const auto& config = dynamic_cast<const AssociationConfig<T, A, B>&>(service.getConfig<T>());
    return Registration{config.tableName, config.typeName(), config.hardDelete, {}, config.firstColumn,
                        config.secondColumn};
}

} // namespace

TEST(UniversalRegistry, ProvideFunctionsRegisterEveryTableInOrder)
{
    SyncWorld world;
    ServiceLocator& locator = world.locator;
    provideUniversalEntityService(locator);
    provideUniversalAssociationService(locator);
    provideUniversalOneToManyService(locator);

    // Vectors are compared element by element, so a table registered at another position fails
    // just like a missing one. Type names can't be derived from table names: pain_areas belongs to
    // Complaint.
    const std::vector<Registration> entities = {
        {u"treatment"_s, u"Treatment"_s},
        {u"health_insurer"_s, u"HealthInsurer"_s},
        {u"gkv_tariff"_s, u"GkvTariff"_s},
        {u"gkv_billing_run"_s, u"GkvBillingRun"_s},
        {u"therapist"_s, u"Therapist"_s},
        {u"room"_s, u"Room"_s},
        {u"accident_insurer"_s, u"AccidentInsurer"_s},
        {u"anamnesis_form"_s, u"AnamnesisForm"_s},
        {u"waitlist_entries"_s, u"WaitlistEntry"_s},
        {u"letter_dispatch"_s, u"LetterDispatch"_s},
        {u"patient_referral"_s, u"PatientReferral"_s},
        {u"heilpraktiker_service_block"_s, u"HeilpraktikerServiceBlock"_s},
        {u"office"_s, u"Office"_s},
        {u"user_profile"_s, u"UserProfile"_s},
        {u"patient"_s, u"Patient"_s},
        {u"pain_areas"_s, u"Complaint"_s},
        {u"prescription"_s, u"Prescription"_s},
        {u"appointment"_s, u"Appointment"_s},
        {u"patient_images"_s, u"PatientImage"_s},
        {u"sent_email"_s, u"SentEmail"_s},
        {u"invoice"_s, u"Invoice"_s},
        {u"office_invitation"_s, u"OfficeInvitation"_s},
        {u"email_templates"_s, u"EmailTemplate"_s},
        {u"bank_transaction"_s, u"BankTransaction"_s},
        {u"calendar_day_note"_s, u"CalendarDayNote"_s},
        {u"office_document"_s, u"OfficeDocument"_s},
        {u"patient_signature"_s, u"PatientSignature"_s},
    };
    // The values are table, type, hardDelete and parentColumn. Absences and meetings are the two
    // child tables expected without hard deletion.
    const std::vector<Registration> children = {
        {u"therapist_working_hours"_s, u"TherapistWorkingHour"_s, true, u"therapist_id"_s},
        {u"therapist_shifts"_s, u"TherapistShift"_s, true, u"therapist_id"_s},
        {u"therapist_absence"_s, u"TherapistAbsence"_s, false, u"therapist_id"_s},
        {u"therapist_meetings"_s, u"TherapistMeeting"_s, false, u"therapist_id"_s},
        {u"invoice_item"_s, u"InvoiceItem"_s, true, u"invoice_id"_s},
        {u"heilpraktiker_service_block_item"_s, u"HeilpraktikerServiceBlockItem"_s, true, u"block_id"_s},
        {u"appointment_heilpraktiker_item"_s, u"AppointmentHeilpraktikerItem"_s, true, u"appointment_id"_s},
    };
    // The empty braces skip parentColumn, so that the last two values land in firstColumn and
    // secondColumn.
    const std::vector<Registration> links = {
        {u"therapist_treatment"_s, u"TherapistTreatment"_s, true, {}, u"therapist_id"_s, u"treatment_id"_s},
        {u"prescription_treatment"_s, u"PrescriptionTreatment"_s, true, {}, u"prescription_id"_s, u"treatment_id"_s},
        {u"appointment_treatment"_s, u"AppointmentTreatment"_s, true, {}, u"appointment_id"_s, u"treatment_id"_s},
    };

    auto& entityService = locator.get<UniversalEntityService>();
    auto& childService = locator.get<UniversalOneToManyService>();
    auto& linkService = locator.get<UniversalAssociationService>();
    EXPECT_EQ(registrationsOf(entityService), entities);

    // Order, tables and flags; then the kind of configuration, which child and link operations rely on.
    auto withoutColumns = [](std::vector<Registration> list) {
        // The list was taken by value, so children and links keep their columns for the
        // comparisons further down.
        for (Registration& r : list)
            r.parentColumn = r.firstColumn = r.secondColumn = QString();
        return list;
    };
    EXPECT_EQ(registrationsOf(childService), withoutColumns(children));
    EXPECT_EQ(registrationsOf(linkService), withoutColumns(links));
    // The extra parentheses are needed because the preprocessor would otherwise split the braced
    // list at its commas into several macro arguments. Each entry is looked up by type, so the
    // order written here has to follow the expected list.
    EXPECT_EQ((std::vector<Registration>{childRegistration<TherapistWorkingHour>(childService),
                                         childRegistration<TherapistShift>(childService),
                                         childRegistration<TherapistAbsence>(childService),
                                         childRegistration<TherapistMeeting>(childService),
                                         childRegistration<InvoiceItem>(childService),
                                         childRegistration<HeilpraktikerServiceBlockItem>(childService),
                                         childRegistration<AppointmentHeilpraktikerItem>(childService)}),
              children);
    EXPECT_EQ((std::vector<Registration>{
                  linkRegistration<TherapistTreatment, Therapist, Treatment>(linkService),
                  linkRegistration<PrescriptionTreatment, Prescription, Treatment>(linkService),
                  linkRegistration<AppointmentTreatment, Appointment, Treatment>(linkService)}),
              links);

    // One reload action per registered table, on the service that registered it.
    for (auto [service, expected] : {std::pair{static_cast<BaseUniversalService*>(&entityService), &entities},
                                     std::pair{static_cast<BaseUniversalService*>(&childService), &children},
                                     std::pair{static_cast<BaseUniversalService*>(&linkService), &links}}) {
        // Both name lists are sorted before comparing, so reload order is left open. They remain
        // lists, not sets, so a name that is missing or appears twice still fails.
        QStringList tables;
        for (const Registration& r : *expected)
            tables << r.table;
        QStringList reloadable = service->tableReloaderNames();
        reloadable.sort();
        tables.sort();
        EXPECT_EQ(reloadable, tables);
    }

    EXPECT_TRUE(world.log.contains(u"Registered entity config for Room."_s));
}

TEST(UniversalRegistry, ProvideFailsWithoutBackendClient)
{
    SyncWorld world;
    // A second locator gets the data access objects and the sync state, both taken from the world,
    // but no backend client. The client is thus the dependency whose absence is tested.
    ServiceLocator locator;
    sync_test::registerDataAccessObjects(locator, world.database.db);
    locator.registerSingleton<SyncStateService>(world.syncState);
    EXPECT_THROW(provideUniversalEntityService(locator), StateError);
    // A failed provide call must not leave a service behind that later lookups would find.
    EXPECT_FALSE(locator.isRegistered<UniversalEntityService>());
}

TEST(UniversalRegistry, LookupOfUnregisteredTypeFails)
{
    SyncWorld world;
    // A registered type is looked up first, which shows that the failure below comes from the type
    // and not from the service.
    EXPECT_EQ(world.entities.getConfig<Room>().tableName, u"room"_s);
    try {
        world.entities.getConfig<InvoiceItem>();
        // Reached only when the lookup did not throw; FAIL records the failure and leaves the
        // test.
        FAIL() << "InvoiceItem is registered on the child service only";
    } catch (const StateError& error) {
        EXPECT_EQ(error.message(),
                  u"Entity type InvoiceItem is not registered. Call registerEntity<InvoiceItem>() first."_s);
    }
    // Every generic operation looks its type up first.
    EXPECT_THROW(world.run(world.entities.initialLoadFromRemote<InvoiceItem>()), StateError);
    // observe returns a stream and not a task, so the error has to come from the call itself,
    // without world.run.
    EXPECT_THROW(world.entities.observe<TherapistShift>(), StateError);
    // The reverse direction: Room is an entity, and the child service does not know it.
    EXPECT_THROW(world.run(world.children.add(Room{})), StateError);
}

TEST(UniversalRegistry, InsertAllFromJsonStoresOneBatchAndSkipsUnreadableRows)
{
    SyncWorld world;
    const EntityConfig<Room>& rooms = world.entities.getConfig<Room>();
    // Records SQL from here on, so it has to exist before the first insert; both the empty call
    // and the batch are judged by it.
    lumrik::test::StatementLog statements(world.database.handle());

    world.run(rooms.insertAllFromJson({}));
    // An empty list touches the database not at all, not even with an empty transaction.
    EXPECT_TRUE(statements.texts.isEmpty());

    // Row 2 has a null name and can't be read as a Room. It is skipped without aborting the batch,
    // so rows 1, 3 and 4 are stored, including those that come after it.
    world.run(rooms.insertAllFromJson({Row{{"id", 1}, {"name", "Raum 1"}, {"office_id", 1}},
                                       Row{{"id", 2}, {"name", nullptr}, {"office_id", 1}},
                                       Row{{"id", 3}, {"name", "Raum 3"}, {"office_id", 1}},
                                       Row{{"id", 4}, {"name", "Raum 4"}, {"office_id", 1}}}));
    // One batch: every row through one prepared insert inside one transaction.
    EXPECT_EQ(statements.count(u"BEGIN IMMEDIATE"_s), 1);
    EXPECT_EQ(world.localRoomIds(), (std::vector<qint64>{1, 3, 4}));
    EXPECT_EQ(world.linesStartingWith(u"⚠️ Skipped unreadable row of room (id 2): "_s).size(), 1);
    // Has to be an ASSERT, since front() on an empty list would be undefined. One unreadable row
    // gives one crash report, tagged with its table.
    ASSERT_EQ(world.crash.reports->events.size(), 1u);
    EXPECT_EQ(world.crash.reports->events.front().tags.at(u"table"_s), u"room"_s);
}
