// The practice server's host names are looked up before libpq connects (libpq would look them up on the
// UI thread): the names keep their place for TLS and the password file, their addresses go beside them.
#include <gtest/gtest.h>

#include "backend/postgres/pg_connection.h"
#include "platform/async/outcome.h"
#include "tests/support/event_loop.h"

using namespace Qt::StringLiterals;

TEST(PgHostTargets, NamesGetTheirAddressesBesideThemAndEverythingElseIsLeftToLibpq)
{
    const QHash<QString, QList<QHostAddress>> addresses{
        {u"praxis-server"_s, {QHostAddress(u"192.168.1.20"_s)}},
        {u"praxis.example"_s, {QHostAddress(u"10.0.0.5"_s), QHostAddress(u"fd00::5"_s)}},
    };
    struct Case {
        const char* name;
        QByteArray conninfo;
        QStringList lookedUp;
        std::optional<PgHostTargets> targets;
    };
    const Case cases[] = {
        {"a socket folder", "host=/run/postgresql dbname=lumrik", {}, std::nullopt},
        {"an address", "host=192.168.1.20 port=5433", {}, std::nullopt},
        {"an address given by the caller", "host=praxis-server hostaddr=192.168.1.20", {}, std::nullopt},
        {"a name", "host=praxis-server port=5432 dbname=lumrik user=lumrik_app", {u"praxis-server"_s},
         PgHostTargets{"praxis-server", "192.168.1.20", std::nullopt}},
        {"a name with two addresses", "postgresql://lumrik_app@praxis.example/lumrik", {u"praxis.example"_s},
         PgHostTargets{"praxis.example,praxis.example", "10.0.0.5,fd00::5", std::nullopt}},
        {"a list with a port each", "host=praxis.example,/run/postgresql port=5432,5433", {u"praxis.example"_s},
         PgHostTargets{"praxis.example,praxis.example,/run/postgresql", "10.0.0.5,fd00::5,", QByteArray("5432,5432,5433")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(pgHostNamesToLookUp(c.conninfo), c.lookedUp);
        const std::optional<PgHostTargets> targets = pgHostTargets(c.conninfo, addresses);
        ASSERT_EQ(targets.has_value(), c.targets.has_value());
        if (targets) {
            EXPECT_EQ(targets->host, c.targets->host);
            EXPECT_EQ(targets->hostaddr, c.targets->hostaddr);
            EXPECT_EQ(targets->port, c.targets->port);
        }
    }
    try {
        pgHostTargets("host=unbekannt.invalid", addresses);
        ADD_FAILURE() << "a name without an address was accepted";
    } catch (const BackendError& error) {
        EXPECT_EQ(error.code, u"08001"_s);
        EXPECT_TRUE(error.message().contains(u"unbekannt.invalid"_s));
    }
    EXPECT_THROW(pgHostNamesToLookUp("host='unclosed"), BackendError);
}

TEST(PgHostTargets, ANameIsLookedUpAndConnectedToByItsAddress)
{
    // Nothing listens on port 1: libpq reports the refusal at the address the look-up found.
    QCoro::Task<Outcome<std::shared_ptr<PgConnection>>> opening
        = outcomeOf(PgConnection::open("host=localhost port=1 dbname=lumrik connect_timeout=5", {}, std::chrono::seconds(10)));
    ASSERT_TRUE(lumrik::test::runUntil([&] { return opening.isReady(); }, std::chrono::seconds(30)));
    Outcome<std::shared_ptr<PgConnection>> outcome = QCoro::waitFor(std::move(opening));
    try {
        outcome.take();
        ADD_FAILURE() << "connected to port 1";
    } catch (const BackendError& error) {
        EXPECT_EQ(error.code, u"08001"_s);
        // libpq names the address it was given; had it looked the name up itself, it would name both.
        const QString message = error.message();
        EXPECT_TRUE(message.contains(u"at \"127.0.0.1\", port 1"_s) || message.contains(u"at \"::1\", port 1"_s))
            << message.toStdString();
        EXPECT_FALSE(message.contains(u"\"localhost\" ("_s)) << message.toStdString();
    }
}
