#pragma once

#include <QCoro/QCoroTask>

// Resumes the awaiting coroutine from the event loop, after everything posted before it, queued stream
// deliveries among them. Without an application object it does not suspend.
QCoro::Task<void> yieldToEventLoop();
