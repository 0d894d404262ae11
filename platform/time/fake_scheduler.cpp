/*
 * Keeps timers in a map sorted by due time, then id, and advance() takes them from the front while
 * moving the shared clock. Cancelling searches by id because re-arming gives a periodic timer a
 * new key. Callbacks may add or cancel timers, so the loop looks at the front afresh each round.
 */
#include "platform/time/fake_scheduler.h"

#include <algorithm>

#include <QCoreApplication>
#include <QEventLoop>

FakeScheduler::~FakeScheduler()
{
    // A Subscription may outlive the scheduler; its hook then returns before touching timers_.
    alive_.expire();
}

Subscription FakeScheduler::singleShot(Duration delay, std::function<void()> callback)
{
    return add(delay, std::move(callback), false);
}

Subscription FakeScheduler::periodic(Duration interval, std::function<void()> callback)
{
    // A zero interval would fire forever within one advance().
    return add(std::max(interval, Duration(1)), std::move(callback), true);
}

Subscription FakeScheduler::add(Duration delay, std::function<void()> callback, bool periodic)
{
    const quint64 id = nextId_++;
    const qint64 due = clock_.nowMicros() + std::max<qint64>(delay.count(), 0);
    timers_.emplace(Key{due, id}, Timer{std::move(callback), delay, periodic, id});
    return Subscription([this, id, alive = alive_.token()] {
        if (!alive)
            return;
        std::erase_if(timers_, [id](const auto& entry) { return entry.second.id == id; });
    });
}

void FakeScheduler::advance(Duration by)
{
    const qint64 target = clock_.nowMicros() + std::max<qint64>(by.count(), 0);
    drainQueuedEvents();
    while (!timers_.empty() && timers_.begin()->first.first <= target) {
        auto node = timers_.extract(timers_.begin());
        // A callback may already have moved the clock past this due time; it must not run
        // backwards.
        clock_.setMicros(std::max(clock_.nowMicros(), node.key().first));
        Timer& timer = node.mapped();
        if (timer.periodic) {
            // Re-armed before the call so that the callback can cancel it through its Subscription.
            auto callback = timer.callback;
            // Counted from the due time, not the clock: interval 10 from 0, advanced by 35, fires
            // at 10, 20 and 30.
            const qint64 nextDue = node.key().first + timer.interval.count();
            timers_.emplace(Key{nextDue, timer.id}, std::move(timer));
            callback();
        } else {
            timer.callback();
        }
        drainQueuedEvents();
    }
    clock_.setMicros(std::max(clock_.nowMicros(), target));
    drainQueuedEvents();
}

void FakeScheduler::drainQueuedEvents()
{
    if (!QCoreApplication::instance())
        return;
    // Handlers may post more events, so several rounds run, capped so that endless reposting
    // cannot hang.
    for (int round = 0; round < 20; ++round) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    }
}
