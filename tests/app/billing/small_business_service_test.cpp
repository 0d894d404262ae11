/*
 * Runs the small-business revenue count on rows that took the whole way from the seeded remote
 * side into the local database. The test seeds one practice with visits, an invoice and its item,
 * loads each entity type, and builds the service from the world's own data services. The result is
 * compared with a hand-computed sum and with the pure function over the same rows. At the end the
 * clock is moved to another year to show that the year is taken anew on each call.
 */
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "app/data/billing/small_business_service.h"
#include "app/data/services/appointmentfinder/scheduling_data_source.h"
#include "tests/app/calendar/calendar_world.h"

using namespace Qt::StringLiterals;

namespace {

// Takes the id of the first returned row, so at least one row must have been seeded.
qint64 idOf(const std::vector<Row>& rows)
{
    return rows.front()["id"].get<qint64>();
}

} // namespace

// The service reads what the generic services mirrored, through the appointment data service as the
// reassignment does, and gives what the pure rule gives over those rows.
TEST(SmallBusinessServiceRead, CountsTheCurrentLocalYearOfTheMirroredRows)
{
    calendar_test::CalendarWorld world;
    const qint64 office = world.officeA;
    const qint64 therapist = idOf(world.seed(u"therapist"_s, Row{{"office_id", office}, {"first_name", "Tina"},
                                                                 {"last_name", "T"}, {"color", 1}}));
    const qint64 patient = idOf(world.seed(u"patient"_s, Row{{"office_id", office}, {"first_name", "Anna"},
                                                             {"last_name", "Berg"}, {"insurance_type", "private"}}));
    // The self-pay price is a Row so that it can be left empty. KG has none and falls back to its
    // 4000 cents, while MT is charged at 3500 instead of 3000.
    const auto treatment = [&](const char* name, qint64 price, Row selfPay) {
        return idOf(world.seed(u"treatment"_s, Row{{"office_id", office}, {"name", name}, {"duration", 30},
                                                   {"without_therapist", false}, {"price_cents", price},
                                                   {"self_pay_price_cents", std::move(selfPay)}}));
    };
    const qint64 kg = treatment("KG", 4000, Row());
    const qint64 mt = treatment("MT", 3000, 3500);
    // The type "orphan" marks a placeholder for visits without a real prescription, and only those
    // visits count. Its insured type makes the self-pay prices apply.
    const qint64 placeholder = idOf(world.seed(u"prescription"_s, Row{{"office_id", office}, {"patient_id", patient},
                                                                      {"type", "orphan"}, {"insured_type", "selfPayer"}}));
    const qint64 real = idOf(world.seed(u"prescription"_s, Row{{"office_id", office}, {"patient_id", patient}}));
    // Gives each visit both treatments, so an uninvoiced one on the placeholder is worth 4000 +
    // 3500 = 7500 cents. Start and end are equal because the length plays no part in the sum.
    const auto appointment = [&](qint64 prescription, const char* start, const char* status) {
        const qint64 id = idOf(world.seed(u"appointment"_s, Row{{"office_id", office},
                                                                {"patient_id", patient},
                                                                {"therapist_id", therapist},
                                                                {"prescription_id", prescription},
                                                                {"start", start},
                                                                {"end", start},
                                                                {"status", status}}));
        // The links need the appointment's id, so they can be seeded only after it.
        world.seed(u"appointment_treatment"_s,
                   Row::array({Row{{"office_id", office}, {"appointment_id", id}, {"treatment_id", kg}},
                               Row{{"office_id", office}, {"appointment_id", id}, {"treatment_id", mt}}}));
        return id;
    };
    appointment(placeholder, "2025-03-03T09:00:00", "completed");                  // 4000 + 3500
    // Same visit as the one before, but its id is kept for the invoice item below. That makes it
    // count with the invoiced 6000 cents and not with the estimated 7500.
    const qint64 invoiced = appointment(placeholder, "2025-03-10T09:00:00", "completed");
    appointment(placeholder, "2025-03-17T09:00:00", "canceledByPatient");          // nothing
    appointment(placeholder, "2024-12-30T09:00:00", "completed");                  // another year
    appointment(real, "2025-03-04T09:00:00", "completed");                         // a real prescription
    const qint64 paid = idOf(world.seed(u"invoice"_s, Row{{"office_id", office}, {"patient_id", patient},
                                                          {"status", "paid"}, {"total_cents", 6000}}));
    world.seed(u"invoice_item"_s, Row{{"office_id", office}, {"invoice_id", paid}, {"appointment_id", invoiced},
                                      {"description", "KG"}, {"quantity", 1}, {"unit_price_cents", 6000},
                                      {"total_cents", 6000}});

    // Seeding fills the remote side; these calls bring the rows into the local database that the
    // service reads. The order goes from the practice to the rows that refer to it, with items and
    // treatment links last. An entity type left out here would be missing from the sum without any
    // error from the service.
    ASSERT_TRUE(world.run(world.entities.initialLoadFromRemote<Office>()));
    ASSERT_TRUE(world.run(world.entities.initialLoadFromRemote<Therapist>()));
    ASSERT_TRUE(world.run(world.entities.initialLoadFromRemote<Patient>()));
    ASSERT_TRUE(world.run(world.entities.initialLoadFromRemote<Treatment>()));
    ASSERT_TRUE(world.run(world.entities.initialLoadFromRemote<Prescription>()));
    ASSERT_TRUE(world.run(world.entities.initialLoadFromRemote<Appointment>()));
    ASSERT_TRUE(world.run(world.entities.initialLoadFromRemote<Invoice>()));
    ASSERT_TRUE(world.run(world.children.initialLoadFromRemote<InvoiceItem>()));
    ASSERT_TRUE(world.run(world.links.initialLoadFromRemote<AppointmentTreatment>()));
    world.settle();

    // Noon local time in the middle of the year, so the year is 2025 in any time zone. The service
    // gets a pointer to this clock, which therefore must outlive it.
    FakeClock clock(DateTime::local(2025, 6, 1, 12).microsecondsSinceEpoch());
    const auto entities = sync_test::unowned(world.entities);
    const auto invoiceItems = sync_test::daoOf(world.database.db, &AppDatabase::invoiceItemDao);
    SmallBusinessService::Dependencies dependencies;
    dependencies.entities = entities;
    dependencies.invoiceItems = invoiceItems;
    dependencies.appointments = std::make_shared<ServiceSchedulingDataSource>(world.therapists, world.appointments, entities);
    dependencies.clock = &clock;
    SmallBusinessService service(dependencies);

    const SmallBusinessUsage usage = world.run(service.usageForYear());
    // 7500 for the estimated visit of 3 March plus 6000 for the invoiced one of 10 March. The
    // cancelled visit, the one from 2024 and the one with a real prescription add nothing.
    EXPECT_EQ(usage, (SmallBusinessUsage{7500 + 6000, 2025}));

    const std::vector<AppointmentWithDetails> appointments = world.run(dependencies.appointments->appointmentsWithDetails());
    // All five visits come back, including those that do not count: the data source does not
    // filter them, the rule does.
    EXPECT_EQ(appointments.size(), 5u);
    EXPECT_EQ(usage, smallBusinessUsageForYear(appointments, world.run(invoiceItems->getAll()),
                                               world.run(world.entities.getAll<Invoice>()),
                                               world.run(world.entities.getAll<Prescription>()), 2025));

    // One hour before the new year in local time. West of Greenwich it is already 2025 in UTC, so
    // the expected 2024 depends on using the local year. What remains is the visit of 30 December
    // at 4000 + 3500.
    clock.setMicros(DateTime::local(2024, 12, 31, 23).microsecondsSinceEpoch());
    EXPECT_EQ(world.run(service.usageForYear()), (SmallBusinessUsage{7500, 2024}));
}
