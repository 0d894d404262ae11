/*
 * Runs an in-process LocalBackend on a fake clock and scheduler, and turns its coroutines into
 * plain blocking calls for test bodies. The free helpers drive a task on a given scheduler and
 * hand back either its result or the BackendError it threw; BackendWorld offers the same helpers
 * bound to its own scheduler. Its constructor stores offices, then users, then the profiles
 * joining the two, and ends with both clients signed in.
 */
#pragma once

// A small world for the embedded backend's tests: two practices with one user each, on a fake clock.
// Practice A (office 1) is used through `a`, practice B (office 2) through `b`; `service` acts as the
// backend itself and seeds data.

#include <chrono>
#include <memory>
#include <optional>

#include <gtest/gtest.h>

#include <QCoro/QCoroTask>
#include <QString>

#include "backend/local_backend.h"
#include "platform/async/outcome.h"
#include "platform/errors/errors.h"
#include "platform/time/fake_scheduler.h"
#include "tests/support/event_loop.h"
#include "tests/support/fake_time.h"
#include "tests/support/qt_printers.h"

namespace backend_test {

// The options keep raw pointers to the clock and scheduler, so both must outlive every backend
// built from them. An empty databasePath leaves the default of LocalBackendOptions in place.
inline LocalBackendOptions optionsFor(FakeClock& clock, FakeScheduler& scheduler, QString databasePath = {})
{
    LocalBackendOptions options;
    if (!databasePath.isEmpty())
        options.databasePath = std::move(databasePath);
    options.clock = &clock;
    options.scheduler = &scheduler;
    options.auth.passwordHashIterations = 1000; // fast in tests; the format records the count
    options.autoRefreshToken = false;
    return options;
}

template<class T>
T await(FakeScheduler& scheduler, QCoro::Task<T> task)
{
    return lumrik::test::runOnFakeTime(scheduler, std::move(task));
}

// The BackendError a task ends with; nullopt when it succeeds.
template<class T>
std::optional<BackendError> errorOf(FakeScheduler& scheduler, QCoro::Task<T> task)
{
    // Only BackendError is turned into a value. Any other exception leaves this function and fails
    // the test, and a successful result is discarded.
    try {
        await(scheduler, std::move(task));
    } catch (const BackendError& error) {
        return error;
    }
    return std::nullopt;
}

// Member order matters: the scheduler is built on the clock, `a` on both, and the other two
// clients come from `a`. Destruction runs in reverse, so the clients go before what they were made
// from.
struct BackendWorld {
    FakeClock clock{1'700'000'000'000'000};
    FakeScheduler scheduler{clock};
    LocalBackend a{optionsFor(clock, scheduler)};
    std::unique_ptr<LocalBackend> service = a.newServiceClient();
    std::unique_ptr<LocalBackend> b = a.newClient();
    AuthUser userA;
    AuthUser userB;
    qint64 officeA = 0;
    qint64 officeB = 0;

    BackendWorld()
    {
        officeA = insert(*service, QStringLiteral("office"), Row{{"name", "Praxis A"}})["id"].get<qint64>();
        officeB = insert(*service, QStringLiteral("office"), Row{{"name", "Praxis B"}})["id"].get<qint64>();
        userA = a.createUser(QStringLiteral("anna@praxis-a.de"), QStringLiteral("geheim-A-123"));
        userB = a.createUser(QStringLiteral("bernd@praxis-b.de"), QStringLiteral("geheim-B-456"));
        // A profile needs the generated ids of both its user and its office, so it can only be
        // written after both exist.
        insert(*service, QStringLiteral("user_profile"), profile(userA, officeA));
        insert(*service, QStringLiteral("user_profile"), profile(userB, officeB));
        // The namespace is spelled out because the member template await hides the free function
        // of the same name.
        backend_test::await(scheduler, a.signInWithPassword(QStringLiteral("anna@praxis-a.de"), QStringLiteral("geheim-A-123")));
        backend_test::await(scheduler, b->signInWithPassword(QStringLiteral("bernd@praxis-b.de"), QStringLiteral("geheim-B-456")));
        lumrik::test::drainEvents();
    }

    // Static, so that ConformanceWorld can build the same row without creating a BackendWorld.
    static Row profile(const AuthUser& user, qint64 office)
    {
        return Row{{"uuid", user.id.toStdString()}, {"office_id", office}, {"email", user.email.toStdString()},
                   {"role", "admin"}};
    }

    Row insert(BackendClient& client, const QString& table, Row row)
    {
        return backend_test::await(scheduler, client.from(table).insert(std::move(row)).single());
    }

    // Reads through the service client, so the result does not depend on who is signed in on `a`
    // or `b`.
    std::vector<Row> rowsOf(const QString& table)
    {
        return backend_test::await(scheduler, service->from(table).select().list());
    }

    template<class T>
    T await(QCoro::Task<T> task)
    {
        return backend_test::await(scheduler, std::move(task));
    }

    template<class T>
    std::optional<BackendError> errorOf(QCoro::Task<T> task)
    {
        return backend_test::errorOf(scheduler, std::move(task));
    }
};

} // namespace backend_test
