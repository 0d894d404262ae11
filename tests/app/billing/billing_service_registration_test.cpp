#include <memory>

#include <gtest/gtest.h>

#include "app/data/billing/billing_service_registration.h"
#include "app/data/billing/invoice_cancellation_service.h"
#include "app/data/billing/invoice_number_service.h"
#include "app/data/billing/small_business_service.h"
#include "tests/app/billing/gkv_world.h"
#include "tests/app/sync/sync_world.h"
#include "tests/app/calendar/calendar_world.h"

using namespace Qt::StringLiterals;

// What the start-up has registered by then (the backend client, the data-access objects, the generic
// services and, by the first use of the small-business service, the calendar's data services) is all the
// billing services need.
TEST(BillingServiceRegistration, BuildsTheServicesFromTheLocator)
{
    sync_test::SyncWorld world;
    world.locator.registerSingleton<UniversalEntityService>(sync_test::unowned(world.entities));
    world.locator.registerSingleton<UniversalOneToManyService>(sync_test::unowned(world.children));
    world.locator.registerSingleton<UniversalAssociationService>(sync_test::unowned(world.links));
    FakeClock clock(DateTime::local(2025, 6, 1, 12).microsecondsSinceEpoch());

    // In the start-up's order: the small-business service's place comes first, and it is made on first use.
    registerSmallBusinessService(world.locator, clock);
    registerInvoiceNumberService(world.locator);
    registerInvoiceCancellationService(world.locator, clock);
    calendar_test::registerCalendarDataServices(world, clock);

    EXPECT_EQ(world.run(world.locator.get<InvoiceNumberService>().assign(4711)), std::nullopt)
        << "asks the locator's backend, which knows no such invoice";
    Invoice draft;
    draft.id = 1;
    draft.status = u"draft"_s;
    EXPECT_FALSE(world.run(world.locator.get<InvoiceCancellationService>().cancel(draft)).succeeded());
    EXPECT_EQ(world.run(world.locator.get<SmallBusinessService>().usageForYear()), (SmallBusinessUsage{0, 2025}));
}

// The statutory billing services find everything they need in the locator once the practice service is there.
TEST(BillingServiceRegistration, BuildsTheStatutoryServicesOnFirstUse)
{
    gkv_test::GkvWorld world;
    world.locator.registerSingleton<UniversalEntityService>(sync_test::unowned(world.entities));
    world.locator.registerSingleton<OfficeService>(world.office);

    registerGkvStammdatenImportService(world.locator);
    registerGkvBillingService(world.locator, world.clock);

    EXPECT_EQ(world.run(world.locator.get<GkvStammdatenImportService>().importInsurers(u"ik;name\n1;AOK\n"_s)),
              (GkvImportResult{1, 0}));
    EXPECT_TRUE(world.run(world.locator.get<GkvBillingService>().loadRuns()).empty());
    EXPECT_TRUE(world.run(world.locator.get<GkvBillingService>().computeBillable()).empty());
}
