// The practice server process in one program with its devices, on loopback TLS against the throw-away
// PostgreSQL cluster of the tests:
// - a page of 100 patients selected through the server against the same select by its engine directly
//   (the server's cost per request: framing, TLS, JSON both ways);
// - the load run: 50 devices signing in and writing appointments while 5 more read and listen, for
//   LUMRIK_SERVER_LOAD_SECONDS (default 10); counters give requests per second, p50 and p99 latency, and
//   how many writes a listener missed or heard twice (both must be 0).
#include <algorithm>
#include <map>
#include <memory>
#include <vector>

#include <QCoreApplication>
#include <QDate>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QTimer>
#include <benchmark/benchmark.h>

#include "backend/postgres/postgres_backend.h"
#include "backend/server/server_backend.h"
#include "platform/async/detach.h"
#include "platform/async/outcome.h"
#include "server/practice_server.h"
#include "server/server_command.h"
#include "server/server_tls.h"
#include "tests/app/backend/postgres_test_server.h"

namespace {

// The application object is left allocated until the process ends, so it outlives each
// ServerWorld. The arguments are static because Qt keeps referring to them.
void ensureCoreApplication()
{
    static int argc = 1;
    static char name[] = "server_bench";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance())
        new QCoreApplication(argc, argv);
}

// Lets plain code wait for a coroutine: the result lands in a shared Outcome while this function
// keeps the event loop turning. There is no timeout, so a task that does not complete holds the
// caller here.
template<class T>
T finish(QCoro::Task<T> task)
{
    auto outcome = std::make_shared<Outcome<T>>();
    // The task and the outcome are passed as parameters and not captured. Parameters live in the
    // coroutine's frame, while the lambda object is gone after this statement, possibly before the
    // coroutine resumes.
    [](QCoro::Task<T> t, std::shared_ptr<Outcome<T>> out) -> QCoro::Task<void> {
        *out = co_await outcomeOf(std::move(t));
    }(std::move(task), outcome);
    while (!outcome->isSet())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    return outcome->take();
}

// Waits without blocking: server and clients share this process, so a plain sleep would stop the
// work being waited for.
void runFor(int milliseconds)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < milliseconds)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

const QString kEmail = QStringLiteral("bench@praxis.de");
const QString kPassword = QStringLiteral("bench-passwort");

// A database with one practice and its user, the engine, and a practice server in this process.
struct ServerWorld {
    QString database;
    // The engine serves the practice server and, once signed in, the direct benchmark. The service
    // client made from it does the seeding.
    std::unique_ptr<PostgresBackend> engine;
    std::unique_ptr<PostgresBackend> service;
    std::unique_ptr<PracticeServer> server;
    // Id of the one practice; seeded rows must carry it.
    qint64 office = 0;

    explicit ServerWorld(int poolSize = 10)
    {
        ensureCoreApplication();
        lumrik::test::PostgresTestServer& pg = lumrik::test::PostgresTestServer::instance();
        database = pg.createDatabase();
        PostgresBackendOptions options;
        options.address = pg.appAddress(database);
        options.address.conninfo = limitedConninfo(options.address.conninfo, 15'000, 5'000);
        options.serviceAddress = pg.ownerAddress(database);
        // Applies to the engine's session; device() sets the same for the clients, so no refresh
        // request mixes with the measured ones.
        options.autoRefreshToken = false;
        options.poolSize = poolSize;
        engine = std::make_unique<PostgresBackend>(options);
        service = engine->newServiceClient();
        // The office comes first, since the profile below ties the new account to its id.
        office = finish(service->from(QStringLiteral("office")).insert(Row{{"name", "Praxis"}}).single())["id"].get<qint64>();
        const AuthUser account = finish(service->createUser(kEmail, kPassword));
        finish(service->from(QStringLiteral("user_profile"))
                   .insert(Row{{"uuid", account.id.toStdString()}, {"office_id", office}, {"email", kEmail.toStdString()}})
                   .execute());
        PracticeServerOptions serverOptions;
        // A bare pointer, so the engine has to outlive the server; the destructor keeps that
        // order.
        serverOptions.engine = engine.get();
        serverOptions.tls = serverTlsConfiguration(makeSelfSignedCertificate(QStringLiteral("localhost")));
        serverOptions.limits.requestsPerSecond = 10'000; // the load is the point here
        serverOptions.limits.requestBurst = 10'000;
        serverOptions.limits.accountRequestsPerSecond = 100'000; // every simulated device signs in as one account
        serverOptions.limits.accountRequestBurst = 100'000;
        serverOptions.log = [](const QString&) {};
        server = std::make_unique<PracticeServer>(std::move(serverOptions));
        // Port 0 lets the system choose a free port, which device() reads back from the server.
        server->listen(QHostAddress::LocalHost, 0);
        // The engine needs a user of its own, because BM_PatientPageThroughEngine selects through
        // it without a device.
        finish(engine->signInWithPassword(kEmail, kPassword));
    }
    // Takes things down in reverse order of use: the server that points at the engine, then the
    // service client, then the engine.
    ~ServerWorld()
    {
        server.reset();
        service.reset();
        engine.reset();
        // Gives pending disconnects and deferred deletions time to run before the drop, as
        // PostgreSQL refuses a plain DROP DATABASE while sessions are still open.
        runFor(50);
        lumrik::test::PostgresTestServer::instance().dropDatabase(database);
    }

    // A new client that is not signed in yet; the caller does that. Callers declare it after the
    // world, so it is destroyed before the server it talks to.
    std::unique_ptr<ServerBackend> device()
    {
        ServerBackendOptions options;
        options.address = QUrl(QStringLiteral("lumrik-server://127.0.0.1:%1").arg(server->port()));
        options.autoRefreshToken = false;
        return std::make_unique<ServerBackend>(std::move(options));
    }
};

// Inserts the patients as one batch in one request, named "Erika 0", "Erika 1" and so on.
void seedPatients(ServerWorld& world, int count)
{
    Row batch = Row::array();
    for (int i = 0; i < count; ++i)
        batch.push_back(Row{{"office_id", world.office}, {"first_name", "Erika " + std::to_string(i)}, {"last_name", "Mustermann"}});
    finish(world.service->from(QStringLiteral("patient")).insert(std::move(batch)).execute());
    // Statistics for the fresh rows before the first page, not when the server's own analyse gets to them.
    lumrik::test::PostgresTestServer::instance().adminStatement(QStringLiteral("ANALYZE"), world.database);
}

void BM_PatientPageThroughEngine(benchmark::State& state)
{
    ServerWorld world;
    seedPatients(world, 1000);
    for (auto _ : state) {
        // Both ends of the range count, so 0 to 99 gives 100 of the 1,000 patients.
        // BM_PatientPageThroughServer must keep the same query, or the two times cannot be
        // compared.
        const std::vector<Row> rows = finish(world.engine->from(QStringLiteral("patient")).select().order(QStringLiteral("id")).range(0, 99).list());
        benchmark::DoNotOptimize(rows.size());
    }
}
BENCHMARK(BM_PatientPageThroughEngine)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PatientPageThroughServer(benchmark::State& state)
{
    ServerWorld world;
    seedPatients(world, 1000);
    const std::unique_ptr<ServerBackend> device = world.device();
    // Signing in happens before the loop, so the times hold the page request alone.
    finish(device->signInWithPassword(kEmail, kPassword));
    for (auto _ : state) {
        const std::vector<Row> rows = finish(device->from(QStringLiteral("patient")).select().order(QStringLiteral("id")).range(0, 99).list());
        benchmark::DoNotOptimize(rows.size());
    }
}
BENCHMARK(BM_PatientPageThroughServer)->Unit(benchmark::kMillisecond)->UseRealTime();

// The tally that writers and readers share. It has no locks, so the coroutines must all resume on
// the event loop's thread.
struct LoadRun {
    // The moment after which no new request starts; one already under way still finishes and is
    // counted.
    qint64 endMicros = 0;
    // Holds reads and writes together, failed ones included.
    std::vector<qint64> latencies; // microseconds
    std::vector<qint64> written;   // appointment ids
    int failures = 0;
    // Coroutines that have not finished yet; BM_ServerLoad waits for 0 before it uses the results.
    int running = 0;
};

qint64 nowMicros()
{
    return Clock::system().nowMicros();
}

// One device writing appointments one after another, with the next insert starting after the last
// answer. The device is a bare pointer and must live until running is back to 0; the shared run is
// kept alive by the coroutine itself.
QCoro::Task<void> writer(std::shared_ptr<LoadRun> run, ServerBackend* device, qint64 office, qint64 patient, qint64 therapist)
{
    ++run->running;
    for (int k = 0; nowMicros() < run->endMicros; ++k) {
        // 20 half-hour slots a day from 08:00. k = 45 lands two days on, 3 January 2031, in slot
        // 5: 10:30 to 10:55. Lasting 25 minutes, a device's appointments do not overlap, and each
        // device writes for a patient and therapist of its own.
        const QDate day = QDate(2031, 1, 1).addDays(k / 20);
        const QTime start = QTime(8, 0).addSecs(30 * 60 * (k % 20));
        Row row{{"office_id", office},
                {"patient_id", patient},
                {"therapist_id", therapist},
                {"start", (day.toString(Qt::ISODate) + u'T' + start.toString(u"HH:mm:ss")).toStdString()},
                {"end", (day.toString(Qt::ISODate) + u'T' + start.addSecs(25 * 60).toString(u"HH:mm:ss")).toStdString()},
                {"status", "planned"}};
        const qint64 began = nowMicros();
        // outcomeOf hands an error back as a value, so a failed insert is counted and the loop
        // goes on instead of leaving running too high.
        Outcome<Row> outcome = co_await outcomeOf(device->from(QStringLiteral("appointment")).insert(std::move(row)).single());
        run->latencies.push_back(nowMicros() - began);
        // A failed write stays out of the written list, so it does not count as a missed delivery
        // later.
        if (outcome.error)
            ++run->failures;
        else
            run->written.push_back(outcome.take()["id"].get<qint64>());
    }
    --run->running;
}

// The reading side: up to 50 appointments per request, again one request at a time. Its latencies
// go into the same list as the writers'.
QCoro::Task<void> reader(std::shared_ptr<LoadRun> run, ServerBackend* device)
{
    ++run->running;
    while (nowMicros() < run->endMicros) {
        const qint64 began = nowMicros();
        Outcome<std::vector<Row>> outcome
            = co_await outcomeOf(device->from(QStringLiteral("appointment")).select().order(QStringLiteral("id"), false).limit(50).list());
        run->latencies.push_back(nowMicros() - began);
        if (outcome.error)
            ++run->failures;
    }
    --run->running;
}

void BM_ServerLoad(benchmark::State& state)
{
    // A value that is set but not a number reads as 0. The deadline then passes almost at once and
    // few or no requests are made.
    const int seconds = qEnvironmentVariableIsSet("LUMRIK_SERVER_LOAD_SECONDS") ? qEnvironmentVariableIntValue("LUMRIK_SERVER_LOAD_SECONDS") : 10;
    constexpr int kWriters = 50;
    constexpr int kListeners = 5;
    for (auto _ : state) {
        // Declared first and so destroyed last, after the devices connected to its server.
        ServerWorld world;
        std::vector<std::unique_ptr<ServerBackend>> writers;
        std::vector<std::pair<qint64, qint64>> people;
        for (int i = 0; i < kWriters; ++i) {
            writers.push_back(world.device());
            finish(writers.back()->signInWithPassword(kEmail, kPassword));
            const qint64 patient = finish(world.service->from(QStringLiteral("patient"))
                                              .insert(Row{{"office_id", world.office}, {"first_name", "P"}, {"last_name", std::to_string(i)}})
                                              .single())["id"].get<qint64>();
            const qint64 therapist = finish(world.service->from(QStringLiteral("therapist"))
                                                .insert(Row{{"office_id", world.office}, {"first_name", "T"}, {"last_name", std::to_string(i)}})
                                                .single())["id"].get<qint64>();
            people.emplace_back(patient, therapist);
        }
        std::vector<std::unique_ptr<ServerBackend>> listeners;
        // For each listener, how often it heard an appointment id. The callbacks hold a reference
        // and an index into this vector, so its size is fixed up front.
        std::vector<std::map<qint64, int>> heard(kListeners);
        std::vector<std::shared_ptr<RealtimeChannel>> channels;
        int joined = 0;
        for (int i = 0; i < kListeners; ++i) {
            listeners.push_back(world.device());
            finish(listeners.back()->signInWithPassword(kEmail, kPassword));
            auto channel = listeners.back()->channel(QStringLiteral("public:appointment"));
            channel->onPostgresChanges(ChangeEventFilter::Insert, QStringLiteral("appointment"), std::nullopt,
                                       [&heard, i](const ChangeEvent& change) { ++heard[i][change.newRow["id"].get<qint64>()]; });
            channel->subscribe([&joined](ChannelStatus status, const std::optional<QString>&) {
                if (status == ChannelStatus::Subscribed)
                    ++joined;
            });
            channels.push_back(channel);
        }
        // Writing must not begin before all listeners have joined, or early inserts would look
        // like missed deliveries.
        while (joined < kListeners)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);

        auto run = std::make_shared<LoadRun>();
        run->endMicros = nowMicros() + qint64(seconds) * 1'000'000;
        const qint64 began = nowMicros();
        for (int i = 0; i < kWriters; ++i)
            detach(writer(run, writers[i].get(), world.office, people[i].first, people[i].second));
        for (int i = 0; i < kListeners; ++i)
            detach(reader(run, listeners[i].get()));
        // The wait below would end at once if no coroutine had raised running yet; this gives them
        // time to start.
        runFor(100);
        while (run->running > 0)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        // Includes the requests that finished after the deadline, matching the latencies they
        // added.
        const double elapsed = double(nowMicros() - began) / 1e6;
        // Every change on its way reaches the listeners.
        finish(world.engine->realtimeSettled());
        // A request and its answer on the listener's own connection, made once the engine has
        // settled.
        for (const auto& listener : listeners)
            finish(listener->roundTrip());
        // Leaves time for stragglers and repeats, which would otherwise escape the two delivery
        // counts.
        runFor(500);

        std::sort(run->latencies.begin(), run->latencies.end());
        // Needs the sorted list. With 1,000 latencies, p = 0.99 gives 0.99 * 999 = 989.01, so
        // index 989, turned from microseconds into milliseconds. An empty list gives 0.
        const auto percentile = [&](double p) {
            return run->latencies.empty() ? 0.0 : double(run->latencies[std::size_t(p * double(run->latencies.size() - 1))]) / 1000.0;
        };
        // Counted per listener and write: an insert that none of the 5 listeners heard adds 5. An
        // id heard three times still adds 1 to twice.
        int missing = 0;
        int twice = 0;
        for (const auto& listener : heard) {
            for (qint64 id : run->written) {
                const auto found = listener.find(id);
                if (found == listener.end())
                    ++missing;
                else if (found->second > 1)
                    ++twice;
            }
        }
        // Reads, writes and failures all count as requests here.
        state.counters["requests_per_s"] = double(run->latencies.size()) / elapsed;
        state.counters["writes"] = double(run->written.size());
        state.counters["p50_ms"] = percentile(0.50);
        state.counters["p99_ms"] = percentile(0.99);
        state.counters["failed"] = run->failures;
        state.counters["missed_deliveries"] = missing;
        state.counters["double_deliveries"] = twice;
        for (const auto& channel : channels)
            channel.get();
    }
}
// One iteration is a complete load run with a world of its own, and the counters describe that
// single run.
BENCHMARK(BM_ServerLoad)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

} // namespace

// This main creates no Qt application object, which is why ServerWorld makes sure of one itself.
BENCHMARK_MAIN();
