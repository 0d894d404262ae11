#pragma once

// What the application benchmarks share: the Qt application live queries post to, and running a task to
// its end on the real event loop.

#include <ctime>
#include <memory>
#include <string>

#include <QApplication>
#include <QCoreApplication>
#include <QCoro/QCoroTask>
#include <QString>

#include "app/data/services/notify/toast_service.h"
#include "platform/async/outcome.h"
#include "platform/values/row.h"

namespace bench {

// Toasts go nowhere.
class SilentToasts final : public ToastService {
public:
    void logInfo(QWidget*, const QString&, std::optional<QColor>) override {}
    void logWarning(QWidget*, const QString&) override {}
    void logError(QWidget*, const QString&) override {}
    void logBlocked(QWidget*, const QString&) override {}
    void logInfoWithAction(QWidget*, const QString&, const QString&, std::function<void()>, std::optional<QString>,
                           std::function<void()>) override
    {
    }
};

// This thread's CPU time in milliseconds: other processes on a busy machine do not count.
inline double cpuMilliseconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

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

// Patient row `i` of practice `office`, as the backend benchmarks write it (no id: the backend draws it).
inline Row patientRow(int i, qint64 office)
{
    return Row{{"office_id", office},
               {"first_name", "Erika " + std::to_string(i)},
               {"last_name", "Mustermann-Schmidt"},
               {"street", "Hauptstraße"},
               {"house_number", std::to_string(i % 200)},
               {"zip", "10115"},
               {"city", "Berlin"},
               {"phone_number", "+49 30 " + std::to_string(1'000'000 + i)},
               {"email", "patient" + std::to_string(i) + "@example.de"},
               {"insurance_type", "law"},
               {"insurer_id", i % 7},
               {"co_payment_exempt", false},
               {"birthday_greetings_enabled", true}};
}

} // namespace bench
