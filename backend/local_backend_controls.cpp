/*
 * Keeps the failures, delays and event faults set up in advance, and uses them up as requests,
 * channel joins and change events come in. The setters only store counts and answers; admit() and
 * the take functions are asked once per request, join or event, and count them down. They return a
 * verdict and neither wait nor throw, so the caller has to apply it. Ending channels and marking a
 * test practice go straight to the engine instead.
 */
#include "backend/local_backend_controls.h"

#include "backend/access_functions.h"
#include "backend/local_backend_engine.h"

namespace {

// An unset kind or an empty string in the match accepts anything, so a default RequestMatch fits
// every request.
bool matches(const RequestMatch& match, const LoggedRequest& request)
{
    if (match.kind && *match.kind != request.kind)
        return false;
    if (!match.operation.isEmpty() && match.operation != request.operation)
        return false;
    return match.target.isEmpty() || match.target == request.target;
}

} // namespace

void LocalBackendControls::failNext(int count, BackendError error, RequestMatch match)
{
    if (count > 0)
        failures_.push_back(Failure{count, std::move(match), std::move(error), Duration{0}});
}

void LocalBackendControls::timeOutNext(int count, Duration after, RequestMatch match)
{
    // The missing error is what marks this entry as a time-out for admit().
    if (count > 0)
        failures_.push_back(Failure{count, std::move(match), std::nullopt, after});
}

void LocalBackendControls::markTestPractice(qint64 officeId)
{
    engine_.runAsService([officeId](FunctionContext& context) { setUpTestPractice(context, officeId); });
}

std::vector<Row> LocalBackendControls::serverFunctionBodies(const QString& function) const
{
    std::vector<Row> bodies;
    for (const LoggedRequest& request : log_) {
        if (request.kind == RequestKind::ServerFunction && request.target == function)
            bodies.push_back(request.params);
    }
    return bodies;
}

void LocalBackendControls::setRequestLogLimit(std::size_t limit)
{
    logLimit_ = limit;
    while (log_.size() > logLimit_)
        log_.pop_front();
}

void LocalBackendControls::refuseNextJoins(int count, ChannelStatus status, QString error)
{
    // Replaces an earlier refusal that is not used up, whereas failNext() and timeOutNext() queue
    // behind earlier entries.
    refusedJoins_ = count;
    refusalStatus_ = status;
    refusalError_ = std::move(error);
}

void LocalBackendControls::closeChannel(const QString& name)
{
    engine_.failChannels(name, ChannelStatus::Closed, std::nullopt);
}

void LocalBackendControls::errorChannel(const QString& name, const QString& error)
{
    engine_.failChannels(name, ChannelStatus::ChannelError, error);
}

void LocalBackendControls::timeOutChannel(const QString& name)
{
    engine_.failChannels(name, ChannelStatus::TimedOut, std::nullopt);
}

void LocalBackendControls::dropNextEvents(int count, QString table)
{
    droppedEvents_ = EventBudget{count, std::move(table)};
}

void LocalBackendControls::repeatNextEvents(int count, QString table)
{
    repeatedEvents_ = EventBudget{count, std::move(table)};
}

void LocalBackendControls::stopAfterWrites(int count, BackendError error)
{
    stop_ = Stop{count, std::move(error)};
}

LocalBackendControls::Admission LocalBackendControls::admit(LoggedRequest request)
{
    Admission admission;
    admission.delay = answerDelay_;
    if (stop_) {
        const bool write = request.kind == RequestKind::DatabaseFunction || request.kind == RequestKind::ServerFunction
                           || (request.kind == RequestKind::Table && request.operation != u"select")
                           || (request.kind == RequestKind::Storage && (request.operation == u"upload" || request.operation == u"remove"));
        // Tested before the countdown: with a count of 2, two writes pass and bring it to 0, then
        // every request gets the error, reads included. This return comes before the queue and the
        // log, so such a request uses up no queued failure and is not logged.
        if (stop_->writesLeft == 0) {
            admission.error = stop_->error;
            return admission;
        }
        if (write)
            --stop_->writesLeft;
    }
    // The oldest matching entry decides: after failNext(2) and timeOutNext(1) for the same
    // requests, two fail and the third times out.
    for (auto it = failures_.begin(); it != failures_.end(); ++it) {
        if (!matches(it->match, request))
            continue;
        if (it->error) {
            admission.error = *it->error;
        } else {
            admission.timedOut = true;
            // Replaces the general answer delay rather than adding to it: 50 ms general and 200 ms
            // here give 200 ms.
            admission.delay = it->after;
        }
        if (--it->remaining == 0)
            failures_.erase(it);
        // One request uses up one failure at most, and after the erase the iterator may no longer
        // be advanced.
        break;
    }
    if (logLimit_ > 0) {
        log_.push_back(std::move(request));
        while (log_.size() > logLimit_)
            log_.pop_front();
    }
    return admission;
}

std::optional<std::pair<ChannelStatus, QString>> LocalBackendControls::takeJoinRefusal()
{
    if (refusedJoins_ <= 0)
        return std::nullopt;
    --refusedJoins_;
    return std::make_pair(refusalStatus_, refusalError_);
}

bool LocalBackendControls::EventBudget::take(const QString& eventTable)
{
    // An event of another table leaves the budget as it is, so a count of 2 for one table waits
    // for two events of that table.
    if (remaining <= 0 || (!table.isEmpty() && table != eventTable))
        return false;
    --remaining;
    return true;
}

bool LocalBackendControls::takeEventDrop(const QString& table)
{
    return droppedEvents_.take(table);
}

bool LocalBackendControls::takeEventRepeat(const QString& table)
{
    return repeatedEvents_.take(table);
}
