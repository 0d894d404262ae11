#pragma once

// The running program as a device of a practice server: the program on its virtual time, its backend a
// device of the world's PostgreSQL server (the tests' throwaway cluster), which answers in real time.

#include <utility>

#include <QCoreApplication>

#include "tests/app/backend/conformance_world.h"
#include "tests/app/backend/postgres_test_server.h"
#include "tests/app/shell/program_world.h"

namespace lumrik::test {

struct PracticeServerProgram : ProgramWorld {
    backend_test::ConformanceWorld server{backend_test::BackendKind::Postgres};
    std::shared_ptr<PostgresBackend> device;

    explicit PracticeServerProgram(QSize window = QSize(1024, 768)) : ProgramWorld(window)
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

    // Another device of the server's practices, as a second PC would have it.
    std::shared_ptr<PostgresBackend> newDevice() const
    {
        PostgresBackendOptions o;
        o.address = PostgresTestServer::instance().appAddress(server.database());
        o.autoRefreshToken = false;
        return std::make_shared<PostgresBackend>(std::move(o));
    }

    // Steps of virtual time; while the server answers a request, real time passes instead.
    void settle(int rounds = 100) override
    {
        for (int i = 0; i < rounds; ++i) {
            drainEvents();
            while (device->isBusy())
                QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
            drainEvents();
            scheduler.advance(std::chrono::milliseconds(100));
        }
        drainEvents();
    }
    void startOnServer()
    {
        start = new AppStart(options, messenger, root);
        runOnFakeTime(scheduler, start->main(), std::chrono::seconds(30), [this] { return device->isBusy(); });
        settle();
    }
};

} // namespace lumrik::test
