#pragma once

// The one thread that makes every PC/SC call, and the way its results come back to the main thread.
//
// Decided: PC/SC calls block (a connect may wait as long as another program holds the card), and nothing
// can interrupt them. So the owner never waits for the thread: destroying the worker closes its queue, and
// the thread ends by itself after its current call, releasing the context on its way out. Results are
// posted to a main-thread object through a mailbox that the owner closes first, so that nothing arrives
// once the owner is gone.

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

#include <QObject>

class PcscCardAccess;

// Hands functions to the main thread, as long as it is open.
class MainThreadMailbox {
public:
    explicit MainThreadMailbox(QObject* receiver) : receiver_(receiver) {}

    // Any thread: queues `function` to run on the receiver's thread, unless the mailbox was closed.
    void deliver(std::function<void()> function);
    // The receiver's thread, before the receiver goes: nothing is delivered afterwards.
    void close();

private:
    std::mutex mutex_;
    QObject* receiver_;
};

class PcscWorker {
public:
    using Job = std::function<void(PcscCardAccess& access)>;

    PcscWorker();
    PcscWorker(const PcscWorker&) = delete;
    PcscWorker& operator=(const PcscWorker&) = delete;
    ~PcscWorker();

    // Runs `job` on the worker thread after every job posted before it.
    void post(Job job);

private:
    struct Queue {
        std::mutex mutex;
        std::condition_variable wake;
        std::deque<Job> jobs;
        bool closed = false;
    };

    static void run(std::shared_ptr<Queue> queue);

    std::shared_ptr<Queue> queue_;
};
