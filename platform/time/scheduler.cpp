#include "platform/time/scheduler.h"

#include <coroutine>
#include <memory>

#include <QTimer>

namespace {

// Awaiter that resumes the coroutine from a scheduler callback. The timer Subscription lives in the
// awaiter, i.e. in the coroutine frame: if the frame is destroyed while suspended, the timer goes with it.
struct DelayAwaiter {
    // A real constructor, not aggregate initialisation: g++ 12 destroys the members of a braced co_await
    // operand once too often.
    DelayAwaiter(Scheduler& s, Scheduler::Duration d) : scheduler(s), duration(d) {}

    Scheduler& scheduler;
    Scheduler::Duration duration;
    Subscription timer;

    bool await_ready() const noexcept { return duration.count() <= 0; }
    void await_suspend(std::coroutine_handle<> handle)
    {
        timer = scheduler.singleShot(duration, [handle] { handle.resume(); });
    }
    void await_resume() noexcept {}
};

class QtScheduler final : public Scheduler {
public:
    Subscription singleShot(Duration delay, std::function<void()> callback) override
    {
        return start(delay, std::move(callback), true);
    }
    Subscription periodic(Duration interval, std::function<void()> callback) override
    {
        return start(interval, std::move(callback), false);
    }

private:
    static Subscription start(Duration d, std::function<void()> callback, bool single)
    {
        auto* timer = new QTimer;
        timer->setSingleShot(single);
        timer->setTimerType(Qt::PreciseTimer);
        const auto ms = std::chrono::ceil<std::chrono::milliseconds>(d);
        timer->setInterval(ms.count() < 0 ? std::chrono::milliseconds(0) : ms);
        auto alive = std::make_shared<bool>(true);
        QObject::connect(timer, &QTimer::timeout, timer, [timer, callback = std::move(callback), single, alive] {
            if (single) {
                *alive = false;
                timer->deleteLater();
            }
            callback();
        });
        timer->start();
        return Subscription([timer, alive] {
            if (*alive) {
                *alive = false;
                timer->stop();
                timer->deleteLater();
            }
        });
    }
};

} // namespace

QCoro::Task<void> Scheduler::delay(Duration duration)
{
    co_await DelayAwaiter(*this, duration);
}

Scheduler& Scheduler::system()
{
    static QtScheduler scheduler;
    return scheduler;
}
