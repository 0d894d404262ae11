/*
 * Suspends a coroutine and resumes it through a queued call on the application object.
 */
#include "platform/async/yield.h"

#include <coroutine>

#include <QCoreApplication>
#include <QMetaObject>

namespace {

struct YieldAwaiter {
    bool await_ready() const noexcept { return QCoreApplication::instance() == nullptr; }
    void await_suspend(std::coroutine_handle<> handle) const
    {
        // Queued even on the same thread; a direct call would resume the coroutine inside
        // await_suspend.
        QMetaObject::invokeMethod(QCoreApplication::instance(), [handle] { handle.resume(); }, Qt::QueuedConnection);
    }
    void await_resume() const noexcept {}
};

} // namespace

QCoro::Task<void> yieldToEventLoop()
{
    co_await YieldAwaiter{};
}
