/*
 * Assembles the report page from the route's arguments and the services in the locator. The view
 * model is built first and the page around it, yet the view model needs a way to close that page,
 * so both share a holder that is filled last. Optional services replace the defaults of the
 * dependencies only when they are registered.
 */
#include "app/ui/office/screens/appointments/report/report_factory.h"

#include <QPointer>

#include "app/data/di/service_locator.h"
#include "app/data/entities/appointment_status.h"
#include "app/data/services/appointments/report_draft_service.h"
#include "app/data/services/appointments/report_improver_helper.h"
#include "app/data/services/universal/universal_entity_service.h"
#include "app/ui/office/navigation/navigation_utils.h"
#include "app/ui/office/navigation/routes.h"
#include "app/ui/office/screens/appointments/report/report_screen.h"
#include "app/ui/office/screens/appointments/report/report_view_model.h"
#include "app/ui/shared/main/tracking_service.h"
#include "app/utils/date_time_formatting.h"
#include "platform/backend/backend_client.h"

QWidget* createReportScreen(ServiceLocator& locator, const PageRouteInfo& route)
{
    const ReportRouteArgs* args = route.argsAs<ReportRouteArgs>();
    // A route without report arguments falls back to this empty set instead of dereferencing null.
    const ReportRouteArgs none;
    const ReportRouteArgs& a = args ? *args : none;
    // The close callback is created before the page exists. It captures this shared holder, and
    // the QPointer inside turns null by itself once the page is deleted.
    const auto screen = std::make_shared<QPointer<ReportScreen>>();
    ReportViewModel::Dependencies d{
        .toasts = locator.getShared<ToastService>(),
        .entities = locator.getShared<UniversalEntityService>(),
        .drafts = locator.getShared<ReportDraftService>(),
        .improver = std::make_shared<ReportImproverHelper>(locator.getShared<BackendClient>()),
        .tracking = locator.getSharedIfRegistered<TrackingService>(),
        .close =
            [screen](std::optional<QString> result) {
                if (!*screen)
                    return;
                // A result, even an empty text after saving an empty report, is passed back to the
                // opener; a cancel pops without a value.
                if (result)
                    popOnce(screen->data(), QVariant(*result));
                else
                    popOnce(screen->data());
            },
    };
    // The view model keeps only a raw pointer here, so the registered clock has to outlive it; the
    // same holds for the scheduler below.
    if (const auto clock = locator.getSharedIfRegistered<Clock>())
        d.clock = clock.get();
    if (locator.isRegistered<Scheduler>())
        d.scheduler = &locator.get<Scheduler>();
    // With no arguments the appointment counts as planned with an unknown start, and saving then
    // leaves its status untouched.
    ReportViewModel::Arguments arguments{
        .appointmentId = a.appointmentId.value_or(0),
        .initialReport = a.initialReport,
        .previousReport = a.previousReport,
        .finding = a.finding,
        .appointmentStatus = a.appointmentStatus ? dbValue(*a.appointmentStatus) : QStringLiteral("planned"),
        .appointmentStart = a.appointmentDate,
    };
    const QString appointmentDate = a.appointmentDate ? DateTimeFormatting::formattedDateTime(a.appointmentDate->toLocal()) : QString();
    const QString prescriptionDate = a.prescriptionDate ? DateTimeFormatting::formattedDate(a.prescriptionDate->toLocal()) : QString();
    auto* page = new ReportScreen(std::make_shared<ReportViewModel>(std::move(d), std::move(arguments)), appointmentDate,
                                  prescriptionDate);
    *screen = page;
    return page;
}
