/*
 * Turns a widget into the router that serves it and passes navigation requests on to that router.
 * The forwarding functions all go through routerOf(), which throws when it finds no router. The
 * two by-id functions are coroutines: they wait for the first value of a live query, check that
 * the widget still exists, build the route's arguments and then call navigate(). A failed wait
 * ends them quietly.
 */
#include "app/ui/office/navigation/navigation_utils.h"

#include <chrono>
#include <memory>
#include <vector>

#include <QPointer>
#include <QWidget>

#include "app/data/di/service_locator.h"
#include "app/data/services/patients/patient_service.h"
#include "app/data/services/therapists/therapist_service.h"
#include "app/ui/office/navigation/app_router.h"
#include "app/ui/office/navigation/routes.h"
#include "platform/async/with_timeout.h"
#include "platform/errors/errors.h"
#include "platform/reactive/first.h"
#include "platform/time/scheduler.h"

using namespace Qt::StringLiterals;

namespace {

constexpr auto kOpenByIdWait = std::chrono::seconds(5);

// The timeout runs on the scheduler registered with the locator, so registering another one
// changes the clock of both by-id functions; without one the system scheduler is used.
Scheduler& schedulerOf(ServiceLocator& locator)
{
    const std::shared_ptr<Scheduler> scheduler = locator.getSharedIfRegistered<Scheduler>();
    return scheduler ? *scheduler : Scheduler::system();
}

} // namespace

AppRouter& routerOf(const QWidget* context)
{
    if (AppRouter* router = AppRouter::of(context))
        return *router;
    if (AppRouter* router = AppRouter::root())
        return *router;
    throw StateError(QStringLiteral("No router is there to navigate with."));
}

void navigate(const QWidget* context, PageRouteInfo route)
{
    routerOf(context).navigate(std::move(route));
}

// Not a coroutine itself, so a missing router throws at the call and not when the task is awaited.
QCoro::Task<std::optional<QVariant>> pushRoute(const QWidget* context, PageRouteInfo route)
{
    return routerOf(context).push(std::move(route));
}

void popOnce(const QWidget* context, std::optional<QVariant> result)
{
    routerOf(context).pop(std::move(result));
}

QCoro::Task<std::optional<QVariant>> pushPage(const QWidget* context, QString name, std::function<QWidget*()> build)
{
    return routerOf(context).pushPage(std::move(name), std::move(build));
}

QCoro::Task<void> openPatientDetailById(const QWidget* context, qint64 patientId)
{
    // Taken before the first suspension, because the raw pointer may dangle by the time the query
    // answers. A null context reads as a widget that is gone and ends without navigation.
    const QPointer<const QWidget> alive(context);
    std::optional<PatientWithDetails> patient;
    try {
        ServiceLocator& locator = getIt();
        Stream<std::optional<PatientWithDetails>> query =
            locator.get<PatientService>().observePatientWithDetailsById(patientId);
        // Named before the await: g++ 12 mishandles temporaries inside a co_await expression.
        QCoro::Task<std::optional<PatientWithDetails>> waiting =
            withTimeout(first(std::move(query)), kOpenByIdWait, schedulerOf(locator));
        // The catch below covers the service lookup, a failing stream and the timeout alike; all
        // of them end the task normally.
        patient = co_await std::move(waiting);
    } catch (...) {
        co_return;
    }
    if (!patient || !alive)
        co_return;
    // A new shared copy on every call: records compare such pointers by identity, so two calls for
    // the same patient build unequal records.
    navigate(alive, PatientDetailRoute({.patientWithDetails = std::make_shared<const PatientWithDetails>(*patient)}));
}

QCoro::Task<void> openTherapistDetailById(const QWidget* context, qint64 therapistId, int initialTab)
{
    const QPointer<const QWidget> alive(context);
    std::vector<TherapistWithDetails> all;
    try {
        ServiceLocator& locator = getIt();
        Stream<std::vector<TherapistWithDetails>> list = locator.get<TherapistService>().observeTherapistsWithDetails();
        QCoro::Task<std::vector<TherapistWithDetails>> waiting =
            withTimeout(first(std::move(list)), kOpenByIdWait, schedulerOf(locator));
        all = co_await std::move(waiting);
    } catch (...) {
        co_return;
    }
    if (!alive)
        co_return;
    QList<RouteObject<TherapistWithDetails>> existing;
    RouteObject<TherapistWithDetails> chosen;
    for (const TherapistWithDetails& entry : all) {
        existing.append(std::make_shared<const TherapistWithDetails>(entry));
        // The first match wins if an id occurs twice. `chosen` is the very pointer stored in the
        // list, not a second copy, so the two also match under the identity comparison of the
        // records.
        if (!chosen && entry.therapist.id == therapistId)
            chosen = existing.back();
    }
    if (!chosen)
        co_return;
    // For therapist 7 the key is "therapist_7".
    navigate(alive, TherapistDetailRoute({.key = u"therapist_"_s + QString::number(therapistId),
                                          .therapist = chosen,
                                          .existingTherapists = existing,
                                          .initialTab = initialTab}));
}
