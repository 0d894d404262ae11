/*
 * Runs posted jobs one after another on a detached thread and hands functions back to a receiver's
 * thread. The worker and its thread share ownership of the queue, so it outlives whichever ends
 * first. A mutex guards the jobs and the closed flag.
 */
#include "runner/card_reader/pcsc_worker.h"

#include <thread>
#include <utility>

#include "runner/card_reader/pcsc_card_access.h"

void MainThreadMailbox::deliver(std::function<void()> function)
{
    // Held while posting, so close() cannot return halfway through a delivery.
    const std::lock_guard lock(mutex_);
    if (receiver_)
        QMetaObject::invokeMethod(receiver_, std::move(function), Qt::QueuedConnection);
}

void MainThreadMailbox::close()
{
    const std::lock_guard lock(mutex_);
    receiver_ = nullptr;
}

PcscWorker::PcscWorker() : queue_(std::make_shared<Queue>())
{
    std::thread(&PcscWorker::run, queue_).detach();
}

PcscWorker::~PcscWorker()
{
    {
        const std::lock_guard lock(queue_->mutex);
        queue_->closed = true;
        queue_->jobs.clear();
    }
    queue_->wake.notify_one();
}

void PcscWorker::post(Job job)
{
    {
        const std::lock_guard lock(queue_->mutex);
        queue_->jobs.push_back(std::move(job));
    }
    queue_->wake.notify_one();
}

void PcscWorker::run(std::shared_ptr<Queue> queue)
{
    PcscCardAccess access;
    for (;;) {
        Job job;
        {
            std::unique_lock lock(queue->mutex);
            queue->wake.wait(lock, [&queue] { return queue->closed || !queue->jobs.empty(); });
            if (queue->closed)
                return;
            job = std::move(queue->jobs.front());
            queue->jobs.pop_front();
        }
        // Outside the lock: a blocking job must not hold up post() or the destructor.
        job(access);
    }
}
