/*
 * Merges the system's answers (probe events, the check at start, the polls) with the backend's own
 * word into one broadcast value. What is to be told passes through emitValue, which keeps the
 * system's word apart from the combined one, so that a change of the backend's half can be judged
 * without asking the probe again. Probe events are passed on even when nothing changed; polls and
 * backend reports speak up only when the combined value differs from the last one sent.
 */
#include "app/data/services/sync/connectivity_service_impl.h"

#include <algorithm>

#include "platform/async/detach.h"
#include "platform/errors/error_hook.h"
#include "platform/log/dev_log.h"

using namespace Qt::StringLiterals;

ConnectivityServiceImpl::ConnectivityServiceImpl(std::shared_ptr<ConnectivityProbe> probe, Scheduler& scheduler,
                                                 AppLifecycle& lifecycle, std::optional<Stream<bool>> backendReachability)
    : probe_(std::move(probe)), scheduler_(scheduler), lifecycle_(lifecycle), backendReachability_(std::move(backendReachability))
{
}

bool ConnectivityServiceImpl::isOnline(const std::vector<ConnectivityResult>& results)
{
    // An empty list counts as offline.
    return std::any_of(results.begin(), results.end(), [](ConnectivityResult r) { return r != ConnectivityResult::none; });
}

void ConnectivityServiceImpl::init()
{
    // A second call would double every poll and event.
    if (initialised_)
        return;
    initialised_ = true;
    // Listening begins before the first check is asked for, so a change that happens during the
    // check is still heard.
    changes_ = probe_->onConnectivityChanged().listen([this](const std::vector<ConnectivityResult>& results) { onChanged(results); });
    detach(initialCheck());
    pollTimer_ = scheduler_.periodic(kPollInterval, [this] { detach(poll()); });
    if (backendReachability_)
        backendChanges_ = backendReachability_->listen([this](bool reachable) { onBackendReachability(reachable); });
    lifecycleObserver_ = lifecycle_.addObserver([this](AppLifecycleState state) {
        if (state == AppLifecycleState::resumed)
            detach(poll());
    });
}

Stream<bool> ConnectivityServiceImpl::observeConnectivity()
{
    return controller_.stream();
}

void ConnectivityServiceImpl::onChanged(const std::vector<ConnectivityResult>& results)
{
    const bool online = isOnline(results);
    devLog(u"Connectivity changed: "_s + connectivityResultsText(results) + u" (connected: "_s
           + (online ? u"true"_s : u"false"_s) + u')');
    emitValue(online);
}

QCoro::Task<Outcome<bool>> ConnectivityServiceImpl::checkOnline()
{
    Outcome<bool> outcome;
    try {
        QCoro::Task<std::vector<ConnectivityResult>> checking = probe_->checkConnectivity();
        outcome.value = isOnline(co_await checking);
    } catch (...) {
        // The error travels as a value because the two callers read it differently: the first
        // check reports offline, a poll leaves the last value standing.
        outcome.error = std::current_exception();
    }
    co_return outcome;
}

QCoro::Task<void> ConnectivityServiceImpl::initialCheck()
{
    QCoro::Task<Outcome<bool>> checking = checkOnline();
    const Outcome<bool> checked = co_await checking;
    if (!checked.value) {
        devLog(u"Überprüfen der Verbindung fehlgeschlagen."_s);
        emitValue(false);
        co_return;
    }
    const bool online = *checked.value;
    emitValue(online);
    devLog(u"Initial connectivity: "_s + (online ? u"true"_s : u"false"_s));
}

QCoro::Task<void> ConnectivityServiceImpl::poll()
{
    QCoro::Task<Outcome<bool>> checking = checkOnline();
    const Outcome<bool> checked = co_await checking;
    if (!checked.value) {
        devLog(u"Connectivity poll failed: "_s + describeError(checked.error));
        co_return;
    }
    const bool online = *checked.value;
    // Example: backend away, system online. The combined value is false and equals the last one,
    // so nothing is sent, but the system's true is kept for the moment the backend answers again.
    // Before any value was sent the comparison fails, so the first successful poll does send.
    if (lastValue_ == combined(online)) {
        lastSystemValue_ = online;
        co_return;
    }
    devLog(u"Connectivity poll changed state: "_s + (online ? u"true"_s : u"false"_s));
    emitValue(online);
}

void ConnectivityServiceImpl::emitValue(bool online)
{
    lastSystemValue_ = online;
    controller_.add(combined(online));
    lastValue_ = combined(online);
}

// While the system is offline the combined value is false either way, so a backend that comes or
// goes is only recorded.
void ConnectivityServiceImpl::onBackendReachability(bool reachable)
{
    if (backendReachable_ == reachable)
        return;
    backendReachable_ = reachable;
    devLog(u"Practice server reachable: "_s + (reachable ? u"true"_s : u"false"_s));
    // Before the system's first answer nothing is known to tell.
    if (lastSystemValue_ && lastValue_ != combined(*lastSystemValue_))
        emitValue(*lastSystemValue_);
}
