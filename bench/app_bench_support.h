#pragma once

// What the application benchmarks share: the Qt application live queries post to, and running a task to
// its end on the real event loop.

#include <memory>

#include <QApplication>
#include <QCoreApplication>
#include <QCoro/QCoroTask>
#include <QString>

#include "platform/async/outcome.h"

namespace bench {

// A widget application (offscreen unless a platform is set), so that the widget benchmarks can run in the
// same process as the others.
inline void ensureApplication()
{
    static int argc = 1;
    static char name[] = "app_bench";
    static char* argv[] = {name, nullptr};
    if (QCoreApplication::instance())
        return;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    new QApplication(argc, argv); // lives for the whole run; live queries post to it
}

template<class T>
T finish(QCoro::Task<T> task)
{
    auto outcome = std::make_shared<Outcome<T>>();
    [](QCoro::Task<T> t, std::shared_ptr<Outcome<T>> out) -> QCoro::Task<void> {
        *out = co_await outcomeOf(std::move(t));
    }(std::move(task), outcome);
    while (!outcome->isSet())
        QCoreApplication::processEvents();
    return outcome->take();
}

} // namespace bench
