#pragma once

#include <chrono>

#include <QCoro/QCoroTask>
#include <QString>

#include "platform/async/outcome.h"
#include "platform/errors/errors.h"
#include "platform/time/fake_scheduler.h"
#include "tests/support/event_loop.h"

namespace lumrik::test {

// Runs a task to its end on virtual time: queued events first, then the fake clock in steps of 100 ms. Its
// error is rethrown here (QCoro::waitFor would wait forever for a task that ends with one); a task still
// open after 10 000 s of virtual time fails the call.
template<class T>
T runOnFakeTime(FakeScheduler& scheduler, QCoro::Task<T> task)
{
    QCoro::Task<async_detail::Outcome<T>> ended = async_detail::outcomeOf(std::move(task));
    for (int step = 0; step < 100'000 && !ended.isReady(); ++step) {
        drainEvents();
        if (!ended.isReady())
            scheduler.advance(std::chrono::milliseconds(100));
    }
    if (!ended.isReady())
        throw StateError(QStringLiteral("the task never finished"));
    return QCoro::waitFor(std::move(ended)).take();
}

} // namespace lumrik::test
