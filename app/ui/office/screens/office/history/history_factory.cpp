/*
 * Connects the history section to the services registered in the locator by wrapping them in
 * functions: one fetches a page of audit entries, the other loads therapist names by id. A
 * function whose service is not registered is not assigned here, so the section has to cope
 * without it.
 */
#include "app/ui/office/screens/office/history/history_factory.h"

#include <chrono>

#include "app/data/di/service_locator.h"
#include "app/data/services/therapists/therapist_service.h"
#include "platform/async/with_timeout.h"
#include "platform/reactive/first.h"
#include "platform/time/scheduler.h"

namespace {

QCoro::Task<QHash<qint64, QString>> therapistNamesOf(std::shared_ptr<TherapistService> therapists, Scheduler* scheduler)
{
    // Takes the first list the stream delivers and waits at most five seconds for it, so the names
    // are a snapshot.
    const std::vector<TherapistWithDetails> all =
        co_await withTimeout(first(therapists->observeTherapistsWithDetails()), std::chrono::seconds(5), *scheduler);
    QHash<qint64, QString> names;
    for (const TherapistWithDetails& entry : all) {
        if (entry.therapist.id)
            names.insert(*entry.therapist.id, (entry.therapist.firstName + QStringLiteral(" ") + entry.therapist.lastName).trimmed());
    }
    co_return names;
}

} // namespace

HistorySection::Dependencies historySectionDependencies(ServiceLocator& locator)
{
    HistorySection::Dependencies d;
    if (const auto audit = locator.getSharedIfRegistered<AuditService>())
        d.fetchPage = [audit](int offset, AuditService::Filter filter) { return audit->fetchPage(offset, std::move(filter)); };
    Scheduler* scheduler = locator.isRegistered<Scheduler>() ? &locator.get<Scheduler>() : &Scheduler::system();
    if (const auto therapists = locator.getSharedIfRegistered<TherapistService>())
        d.therapistNames = [therapists, scheduler] { return therapistNamesOf(therapists, scheduler); };
    return d;
}
