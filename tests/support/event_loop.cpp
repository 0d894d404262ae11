/*
 * Pumps the calling thread's Qt events for tests, either for a fixed number of rounds or until a
 * condition holds. Deferred deletions are sent explicitly, because processEvents() alone can leave
 * deleteLater() objects waiting.
 */
#include "tests/support/event_loop.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QThread>

namespace lumrik::test {

void drainEvents()
{
    // Deliveries can post further deliveries; a few rounds settle every chain the tests build.
    for (int round = 0; round < 100; ++round) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

bool runUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout)
{
    QDeadlineTimer deadline(timeout);
    while (!done() && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // Asked again so that a condition met in this round skips the sleep.
        if (!done())
            QThread::msleep(1);
    }
    return done();
}

} // namespace lumrik::test
