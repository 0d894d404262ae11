#include "platform/reactive/stream.h"

#include <algorithm>
#include <deque>

#include <QCoreApplication>
#include <QMetaObject>


namespace reactive_detail {

namespace {

// One FIFO for every source of the GUI thread, so that events reach listeners in the order they were
// added, also across sources (a status set after a data update never overtakes it). It stores runs, not
// events: consecutive events of one source are one entry, and the events themselves stay in their source.
struct Run {
    std::weak_ptr<Deliverable> target;
    const Deliverable* key;
    std::size_t count;
};

struct DeliveryQueue {
    std::deque<Run> runs;
    std::size_t queuedEvents = 0;
    bool posted = false;
};

DeliveryQueue& deliveryQueue()
{
    static DeliveryQueue queue;
    return queue;
}

void deliverPosted();

void post(DeliveryQueue& queue)
{
    QObject* const context = QCoreApplication::instance();
    Q_ASSERT_X(context, "Stream", "streams deliver on the Qt event loop: create the application object first");
    queue.posted = true;
    QMetaObject::invokeMethod(context, [] { deliverPosted(); }, Qt::QueuedConnection);
}

void deliverPosted()
{
    DeliveryQueue& queue = deliveryQueue();
    queue.posted = false;
    // Only what was queued before this call.
    std::size_t budget = queue.queuedEvents;
    while (budget > 0 && !queue.runs.empty()) {
        Run& front = queue.runs.front();
        const std::size_t take = std::min(front.count, budget);
        const auto target = front.target.lock();
        // Taken off the queue before delivery: listeners may add (a new run) or run a nested event loop.
        front.count -= take;
        if (front.count == 0)
            queue.runs.pop_front();
        budget -= take;
        queue.queuedEvents -= take;
        if (target)
            target->deliverQueued(take);
    }
    if (!queue.runs.empty() && !queue.posted)
        post(queue);
}

} // namespace

void queueDelivery(Deliverable& target)
{
    DeliveryQueue& queue = deliveryQueue();
    // The address identifies the target only while it lives; a dead one may share it with a new one.
    if (!queue.runs.empty() && queue.runs.back().key == &target && !queue.runs.back().target.expired())
        ++queue.runs.back().count;
    else
        queue.runs.push_back(Run{target.weak_from_this(), &target, 1});
    ++queue.queuedEvents;
    if (!queue.posted)
        post(queue);
}

} // namespace reactive_detail
