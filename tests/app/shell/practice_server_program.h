#pragma once

// The running program as a device of a practice server: the program on its virtual time, its backend a
// device of the world's PostgreSQL server (the tests' throwaway cluster), which answers in real time —
// directly, or through the practice server process (lumrik-server, in this process).

#include <functional>
#include <utility>

#include <QCoreApplication>

#include "backend/server/server_backend.h"
#include "tests/app/backend/conformance_world.h"
#include "tests/app/backend/postgres_test_server.h"
#include "tests/app/shell/program_world.h"

namespace lumrik::test {

struct PracticeServerProgram : ProgramWorld {
    enum class Via { Database, ServerProcess };

    // `configure` changes the options of every device of the server process.
    explicit PracticeServerProgram(QSize window = QSize(1024, 768), Via via = Via::Database,
                                   std::function<void(ServerBackendOptions&)> configure = {})
        : ProgramWorld(window), via(via), configure_(std::move(configure))
    {
        device = newDevice();
        options.environment.backend = device;
    }
    ~PracticeServerProgram() override
    {
        // The program, its pages too, lets go of the device before the server's database goes: a page left
        // standing keeps services whose channels call on the server while the next test runs.
        delete std::exchange(start, nullptr);
        delete root.app();
        getIt().reset();
        options.environment.backend.reset();
        device.reset();
        drainEvents();
    }

    const Via via;

private:
    std::function<void(ServerBackendOptions&)> configure_;

public:
    backend_test::ConformanceWorld server{via == Via::Database ? backend_test::BackendKind::Postgres
                                                               : backend_test::BackendKind::PostgresServer};
    std::shared_ptr<BackendClient> device;

    // Another device of the server's practices, as a second PC would have it.
    std::shared_ptr<BackendClient> newDevice()
    {
        if (via == Via::ServerProcess)
            return std::shared_ptr<ServerBackend>(server.newServerDevice(configure_));
        PostgresBackendOptions o;
        o.address = PostgresTestServer::instance().appAddress(server.database());
        o.autoRefreshToken = false;
        return std::make_shared<PostgresBackend>(std::move(o));
    }

    // Whether the program's device waits for the server.
    bool deviceBusy() const
    {
        if (const auto* direct = dynamic_cast<const PostgresBackend*>(device.get()))
            return direct->isBusy();
        if (const auto* served = dynamic_cast<const ServerBackend*>(device.get()))
            return served->isBusy();
        return false;
    }

    // Steps of virtual time; while the server answers a request, real time passes instead.
    void settle(int rounds = 100) override
    {
        for (int i = 0; i < rounds; ++i) {
            drainEvents();
            while (deviceBusy())
                QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
            drainEvents();
            scheduler.advance(std::chrono::milliseconds(100));
        }
        drainEvents();
    }
    void startOnServer()
    {
        start = new AppStart(options, messenger, root);
        runOnFakeTime(scheduler, start->main(), std::chrono::seconds(30), [this] { return deviceBusy(); });
        settle();
    }
};

} // namespace lumrik::test
