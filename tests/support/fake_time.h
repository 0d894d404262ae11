#pragma once

#include <chrono>
#include <functional>
#include <optional>

#include <QCoreApplication>
#include <QDeadlineTimer>

#include <QCoro/QCoroTask>
#include <QString>

#include "platform/async/outcome.h"
#include "platform/errors/errors.h"
#include "platform/time/fake_scheduler.h"
#include "tests/support/event_loop.h"

namespace lumrik::test {

// Runs a task to its end on virtual time: queued events first, then the fake clock in steps of 100 ms. Its
// error is rethrown here (QCoro::waitFor would wait forever for a task that ends with one); a task still
// open after `limit` of virtual time (10 000 s when none is given) fails the call. With a limit of 0 the
// task must end from the queued events alone. While `busy` says that real input and output is under way (a
// database server answering), the clock stands and the loop waits for it instead, for at most two minutes
// of real time at a stretch.
template<class T>
T runOnFakeTime(FakeScheduler& scheduler, QCoro::Task<T> task,
                std::optional<std::chrono::milliseconds> limit = std::nullopt, const std::function<bool()>& busy = {})
{
    using namespace std::chrono_literals;
    const std::chrono::milliseconds allowed = limit.value_or(10'000'000ms);
    QCoro::Task<Outcome<T>> ended = outcomeOf(std::move(task));
    // A task done at once leaves the queued events to the caller.
    for (auto passed = 0ms; !ended.isReady(); passed += 100ms) {
        drainEvents();
        if (busy) {
            const QDeadlineTimer deadline(120s);
            while (!ended.isReady() && busy() && !deadline.hasExpired()) {
                QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
                drainEvents();
            }
        }
        if (ended.isReady() || passed >= allowed)
            break;
        scheduler.advance(100ms);
    }
    if (!ended.isReady())
        throw StateError(QStringLiteral("the task never finished"));
    return QCoro::waitFor(std::move(ended)).take();
}

} // namespace lumrik::test
