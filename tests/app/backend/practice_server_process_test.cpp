// The practice server process's own duties, beyond the backend contract the conformance suites check
// through it: what it refuses (a sign-in flood, an oversized request, a request of an ended session, an
// old device), that a device pins its certificate, and that a device that vanishes leaves nothing behind
// in the database.

#include <QRegularExpression>
#include <QSet>
#include <QThread>

#include "tests/app/backend/conformance_world.h"
#include "tests/app/backend/pg_raw_connection.h"
#include "tests/app/backend/postgres_test_server.h"

using namespace Qt::StringLiterals;

namespace backend_test {
namespace {

class PracticeServerPostgres : public ::testing::Test {
protected:
    ConformanceWorld world{BackendKind::PostgresServer};

    bool logged(const QString& fragment) const
    {
        return std::any_of(world.serverLog.begin(), world.serverLog.end(), [&](const QString& line) { return line.contains(fragment); });
    }
    RawConnection owner() const { return RawConnection(lumrik::test::PostgresTestServer::instance().ownerAddress(world.database())); }
};

TEST_F(PracticeServerPostgres, ASignInFloodIsRefusedEvenWithTheRightPasswordAndLogsNoAddressOfTheAccount)
{
    const std::unique_ptr<ServerBackend> device = world.newServerDevice();
    for (int attempt = 0; attempt < 10; ++attempt) {
        const std::optional<BackendError> wrong = world.errorOf(device->signInWithPassword(u"anna@praxis-a.de"_s, u"falsch-%1"_s.arg(attempt)));
        ASSERT_TRUE(wrong);
        EXPECT_NE(wrong->code, u"over_request_rate_limit"_s) << "attempt " << attempt;
    }
    const std::optional<BackendError> flood = world.errorOf(device->signInWithPassword(u"anna@praxis-a.de"_s, u"geheim-A-123"_s));
    ASSERT_TRUE(flood);
    EXPECT_EQ(flood->code, u"over_request_rate_limit"_s);
    EXPECT_TRUE(flood->message().startsWith(u"Zu viele fehlgeschlagene Anmeldungen"_s)) << flood->message().toStdString();
    EXPECT_FALSE(device->currentSession());
    EXPECT_TRUE(logged(u"event=sign_in_refused reason=rate_limit"_s));
    for (const QString& line : world.serverLog)
        EXPECT_FALSE(line.contains(u"anna"_s)) << line.toStdString();
    // Sessions made before the flood go on.
    EXPECT_NO_THROW(world.await(world.a.from(u"room"_s).select().list()));
}

TEST_F(PracticeServerPostgres, AnOversizedRequestIsRefusedAndTheConnectionServesOn)
{
    const std::string huge(std::size_t(5) << 20, 'x'); // 5 MB in one name
    const std::optional<BackendError> refused
        = world.errorOf(world.a.from(u"room"_s).insert(Row{{"name", huge}, {"office_id", world.officeA}}).single());
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->code, u"payload_too_large"_s);
    EXPECT_TRUE(logged(u"event=limit_hit limit=request_size op=table"_s));
    EXPECT_TRUE(world.rowsOf(u"room"_s).empty());
    EXPECT_EQ(world.insert(world.a, u"room"_s, Row{{"name", "Raum 1"}, {"office_id", world.officeA}})["name"], "Raum 1");

    const std::optional<BackendError> upload
        = world.errorOf(world.a.upload(u"images"_s, u"patients/%1/1/gross.jpg"_s.arg(world.officeA), QByteArray(21 << 20, 'j'), UploadOptions{}));
    ASSERT_TRUE(upload);
    EXPECT_EQ(upload->code, u"payload_too_large"_s);
}

TEST_F(PracticeServerPostgres, ARequestAfterItsSessionEndedIsRefusedAndTheDeviceIsSignedOut)
{
    std::vector<AuthChangeEvent> events;
    Subscription listening = world.a.authStateChanges().listen([&](const AuthChange& change) { events.push_back(change.event); });
    // Anna signs out everywhere from a second device: the first one's session ends with it.
    const std::unique_ptr<ServerBackend> other = world.newServerDevice();
    world.await(other->signInWithPassword(u"anna@praxis-a.de"_s, u"geheim-A-123"_s));
    world.await(other->signOut(SignOutScope::Global));

    for (int twice = 0; twice < 2; ++twice) {
        const std::optional<BackendError> refused = world.errorOf(world.a.from(u"room"_s).select().list());
        ASSERT_TRUE(refused) << "request " << twice;
        EXPECT_EQ(refused->code, u"session_not_found"_s);
    }
    world.settle();
    EXPECT_FALSE(world.a.currentSession());
    EXPECT_EQ(events, std::vector<AuthChangeEvent>{AuthChangeEvent::SignedOut});
    // Signing in again serves the device again.
    world.await(world.a.signInWithPassword(u"anna@praxis-a.de"_s, u"geheim-A-123"_s));
    EXPECT_NO_THROW(world.await(world.a.from(u"room"_s).select().list()));
}

TEST_F(PracticeServerPostgres, RefreshesStartedTogetherAmidRequestsLeaveTheDeviceSignedInAndEveryRequestAnswered)
{
    std::vector<AuthChangeEvent> events;
    Subscription listening = world.a.authStateChanges().listen([&](const AuthChange& change) { events.push_back(change.event); });
    // As after a sign-in: the program loads its tables while it renews the token, twice at once.
    std::vector<QCoro::Task<std::vector<Row>>> before;
    for (int i = 0; i < 8; ++i)
        before.push_back(world.a.from(u"room"_s).select().list());
    QCoro::Task<AuthSession> first = world.a.refreshSession();
    QCoro::Task<AuthSession> second = world.a.refreshSession();
    std::vector<QCoro::Task<std::vector<Row>>> after;
    for (int i = 0; i < 8; ++i)
        after.push_back(world.a.from(u"room"_s).select().list());

    const AuthSession one = world.await(std::move(first));
    const AuthSession two = world.await(std::move(second));
    EXPECT_EQ(one.refreshToken, two.refreshToken) << "one refresh, one new token";
    for (auto* tasks : {&before, &after})
        for (QCoro::Task<std::vector<Row>>& task : *tasks)
            EXPECT_FALSE(world.errorOf(std::move(task))) << "a request ran into the refresh";
    world.settle();
    ASSERT_TRUE(world.a.currentSession());
    EXPECT_EQ(world.a.currentSession()->refreshToken, one.refreshToken);
    EXPECT_EQ(events, std::vector<AuthChangeEvent>{AuthChangeEvent::TokenRefreshed});
    EXPECT_NO_THROW(world.await(world.a.from(u"room"_s).select().list()));
}

TEST_F(PracticeServerPostgres, AKilledDeviceLeavesNoLockAndNoDatabaseConnectionBehind)
{
    RawConnection database = owner();
    const auto appBackends = [&] {
        QSet<QString> pids;
        for (const QStringList& row : database.run(u"SELECT pid FROM pg_stat_activity WHERE datname = current_database() "
                                                   "AND usename <> current_user AND backend_type = 'client backend'"_s).rows)
            pids.insert(row.front());
        return pids;
    };

    std::unique_ptr<ServerBackend> device = world.newServerDevice();
    world.await(device->signInWithPassword(u"anna@praxis-a.de"_s, u"geheim-A-123"_s));
    world.await(device->from(u"room"_s).select().list());
    const QSet<QString> pooled = appBackends();
    std::shared_ptr<RealtimeChannel> channel = device->channel(u"public:room"_s);
    std::optional<ChannelStatus> status;
    channel->onPostgresChanges(ChangeEventFilter::All, u"room"_s, std::nullopt, [](const ChangeEvent&) {});
    channel->subscribe([&](ChannelStatus s, const std::optional<QString>&) { status = s; });
    ASSERT_TRUE(lumrik::test::runUntil([&] { return status.has_value(); }));
    ASSERT_EQ(status, ChannelStatus::Subscribed);
    const QSet<QString> listening = appBackends() - pooled; // its channel listens on a connection of its own
    ASSERT_FALSE(listening.isEmpty());

    // Gone with a write on its way: nothing of the device stays in the database.
    QCoro::Task<Row> write = device->from(u"room"_s).insert(Row{{"name", "Raum 9"}, {"office_id", world.officeA}}).single();
    device->dropConnection();
    EXPECT_TRUE(world.errorOf(std::move(write)));
    ASSERT_TRUE(lumrik::test::runUntil([&] { return world.server().deviceCount() == 2 && world.server().requestsInFlight() == 0; }));
    ASSERT_TRUE(lumrik::test::runUntil([&] { return !appBackends().intersects(listening); }));

    const RawConnection::Answer held = database.run(
        u"SELECT l.locktype || ' ' || a.state FROM pg_locks l JOIN pg_stat_activity a ON a.pid = l.pid "
        "WHERE a.datname = current_database() AND a.usename <> current_user "
        "AND (l.locktype IN ('relation', 'tuple', 'transactionid', 'advisory') OR a.state LIKE 'idle in%')"_s);
    EXPECT_TRUE(held.rows.empty()) << held.rows.front().join(u", "_s).toStdString();
    // The other devices go on.
    EXPECT_NO_THROW(world.await(world.a.from(u"room"_s).select().list()));
}

TEST_F(PracticeServerPostgres, TheDevicePinsTheServersFingerprintAndRefusesAnother)
{
    QString pinned;
    const std::unique_ptr<ServerBackend> first = world.newServerDevice([&](ServerBackendOptions& options) {
        options.onPinned = [&](const QString& fingerprint) { pinned = fingerprint; };
    });
    world.await(first->roundTrip());
    static const QRegularExpression sha256(u"^([0-9A-F]{2}:){31}[0-9A-F]{2}$"_s);
    EXPECT_TRUE(sha256.match(pinned).hasMatch()) << pinned.toStdString();
    EXPECT_EQ(first->serverFingerprint(), pinned);

    const QString other = u"00:"_s.repeated(31) + u"00"_s;
    const std::unique_ptr<ServerBackend> pinnedElsewhere = world.newServerDevice([&](ServerBackendOptions& options) {
        options.pinnedFingerprint = other;
    });
    const std::optional<BackendError> refused
        = world.errorOf(pinnedElsewhere->signInWithPassword(u"anna@praxis-a.de"_s, u"geheim-A-123"_s));
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->code, u"server_fingerprint_changed"_s);
    EXPECT_TRUE(refused->message().contains(u"anderen Fingerabdruck"_s));
    EXPECT_TRUE(refused->message().contains(pinned)) << refused->message().toStdString();
    EXPECT_FALSE(pinnedElsewhere->currentSession());
}

TEST(PracticeServerLimitsPostgres, OneAccountOverTwoConnectionsHitsItsLimitAndTheLogNamesNoPersonalData)
{
    PracticeServerLimits limits;
    limits.accountRequestsPerSecond = 0.01; // nothing comes back within the test
    limits.accountRequestBurst = 8;
    ConformanceWorld world(BackendKind::PostgresServer, limits);
    world.insert(*world.service, u"patient"_s, Row{{"office_id", world.officeA}, {"first_name", "Jörg"}, {"last_name", "Groß"}});
    const std::unique_ptr<ServerBackend> second = world.newServerDevice();
    world.await(second->signInWithPassword(u"anna@praxis-a.de"_s, u"geheim-A-123"_s));

    // Each connection stays far below its own limit; together they spend the account's.
    int served = 0;
    std::optional<BackendError> refused;
    for (int i = 0; i < 20 && !refused; ++i) {
        BackendClient& device = i % 2 == 0 ? world.a : *second;
        refused = world.errorOf(device.from(u"patient"_s).select().list());
        if (!refused)
            ++served;
    }
    ASSERT_TRUE(refused) << "served " << served;
    EXPECT_EQ(refused->code, u"rate_limited"_s);
    EXPECT_LE(served, 8);
    EXPECT_GE(served, 4) << "each connection got requests through";
    // Another account goes on.
    EXPECT_NO_THROW(world.await(world.b->from(u"room"_s).select().list()));

    const auto hit = std::find_if(world.serverLog.begin(), world.serverLog.end(),
                                  [](const QString& line) { return line.contains(u"event=limit_hit limit=account_rate"_s); });
    ASSERT_NE(hit, world.serverLog.end());
    EXPECT_TRUE(hit->contains(u"user=%1"_s.arg(world.userA.id))) << hit->toStdString();
    for (const QString& line : world.serverLog) {
        for (const char* personal : {"anna", "Jörg", "Groß", "patient"})
            EXPECT_FALSE(line.contains(QString::fromUtf8(personal))) << line.toStdString();
    }
}

TEST_F(PracticeServerPostgres, AnOlderDeviceIsRefusedWithTheUpdateMessage)
{
    const std::unique_ptr<ServerBackend> old = world.newServerDevice([](ServerBackendOptions& options) { options.protocolVersion = 0; });
    const std::optional<BackendError> refused = world.errorOf(old->from(u"room"_s).select().list());
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->code, u"update_required"_s);
    EXPECT_TRUE(refused->message().startsWith(u"Diese Version von lumrik wird nicht mehr unterstützt."_s)) << refused->message().toStdString();
    EXPECT_TRUE(logged(u"event=device_refused reason=version"_s));
}

TEST_F(PracticeServerPostgres, AStopLetsTheRequestInFlightFinishThenTheDevicesSeeTheServerGone)
{
    world.registerDatabaseFunction(u"test_slow_answer"_s, [](FunctionContext&, const Row&) {
        QThread::msleep(400);
        return Row("fertig");
    });
    std::vector<bool> reachable;
    Subscription watching = world.a.reachabilityChanges()->listen([&](bool now) { reachable.push_back(now); });
    QCoro::Task<Row> slow = world.a.rpc(u"test_slow_answer"_s, Row::object());
    ASSERT_TRUE(lumrik::test::runUntil([&] { return world.server().requestsInFlight() == 1; }));
    QCoro::Task<void> stopping = world.server().shutdown();

    EXPECT_EQ(world.await(std::move(slow)), Row("fertig"));
    world.await(std::move(stopping));
    EXPECT_TRUE(logged(u"event=stopped requests_unfinished=0"_s));
    ASSERT_TRUE(lumrik::test::runUntil([&] { return world.a.serverUnreachable() && !reachable.empty(); }));
    EXPECT_EQ(reachable, std::vector<bool>{false}) << "the offline strip shows";
    const std::optional<BackendError> refused = world.errorOf(world.a.from(u"room"_s).select().list());
    ASSERT_TRUE(refused);
    EXPECT_TRUE(refused->code.startsWith(u"08"_s)) << refused->code.toStdString();
}

} // namespace
} // namespace backend_test
