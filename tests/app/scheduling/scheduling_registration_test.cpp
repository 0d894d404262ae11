/*
 * Checks that the scheduling services can be registered one after another and then resolved from
 * the service locator. The test world supplies the locator, clock, client and scheduler. The
 * entity and calendar data services are registered first, then the scheduling services, and only
 * after that is anything looked up. A registration that fails to provide its service shows up as
 * an empty pointer in the lookups.
 */
#include <gtest/gtest.h>

#include "app/data/services/appointmentfinder/appointment_finder_preview_service.h"
#include "app/data/services/appointmentfinder/appointment_suggestions_service.h"
#include "app/data/services/appointmentfinder/availability_service.h"
#include "app/data/services/appointmentfinder/availability_service_gemini.h"
#include "app/data/services/appointmentfinder/calendar_import_service.h"
#include "app/data/services/appointmentfinder/holiday_service.h"
#include "app/data/services/appointmentfinder/scheduling_registration.h"
#include "app/data/services/appointmentfinder/therapist_reassignment_service.h"
#include "tests/app/calendar/calendar_world.h"

using namespace Qt::StringLiterals;

TEST(SchedulingRegistration, EveryServiceResolvesInTheStartUpOrder)
{
    sync_test::SyncWorld world;
    world.locator.registerSingleton<UniversalEntityService>(sync_test::unowned(world.entities));
    world.locator.registerSingleton<UniversalOneToManyService>(sync_test::unowned(world.children));
    world.locator.registerSingleton<UniversalAssociationService>(sync_test::unowned(world.links));
    // Comes before the scheduling registrations, so that the calendar data services are already in
    // the locator when those run.
    calendar_test::registerCalendarDataServices(world, world.clock);

    registerTherapistReassignmentService(world.locator, world.clock);
    registerAvailabilityServices(world.locator, world.client, world.clock, world.scheduler);
    registerHolidayService(world.locator);
    registerAppointmentSuggestionsService(world.locator);
    registerAppointmentFinderPreviewService(world.locator, world.clock);
    registerCalendarImportService(world.locator, world.clock);

    EXPECT_TRUE(world.locator.getShared<TherapistReassignmentService>());
    EXPECT_TRUE(world.locator.getShared<AvailabilityServiceGemini>());
    EXPECT_TRUE(world.locator.getShared<AvailabilityService>());
    // Goes beyond resolving and asks the service a question: 20 November 2024 is Buß- und Bettag,
    // a holiday in Saxony only, where 01067 lies.
    EXPECT_TRUE(world.locator.get<HolidayService>().isHoliday(DateTime::local(2024, 11, 20), u"01067"_s));
    EXPECT_TRUE(world.locator.getShared<AppointmentSuggestionsService>());
    EXPECT_TRUE(world.locator.getShared<AppointmentFinderPreviewService>());
    EXPECT_TRUE(world.locator.getShared<CalendarImportService>());
}
