// Which backend the program talks to: the embedded one without an address, the practice server for a
// postgresql:// address in the device's preferences, and a clear refusal for anything else.
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QUrl>
#include <QUrlQuery>
#include <gtest/gtest.h>

#include "app/ui/office/main/backend_client_init.h"
#include "backend/local_backend.h"
#include "platform/prefs/in_memory_preferences.h"
#include "tests/app/backend/conformance_world.h"
#include "tests/app/backend/postgres_test_server.h"

using namespace Qt::StringLiterals;

TEST(BackendClientInit, WithoutAnAddressTheEmbeddedBackendRunsAndOtherAddressesAreRefused)
{
    QTemporaryDir folder;
    InMemoryPreferences preferences;
    EXPECT_TRUE(dynamic_cast<LocalBackend*>(initBackendClient({}, {}, folder.path(), Clock::system(), Scheduler::system(),
                                                              &preferences)
                                                .get()));
    preferences.setString(QString::fromLatin1(kBackendAddressPreference), u"  "_s);
    EXPECT_TRUE(dynamic_cast<LocalBackend*>(initBackendClient({}, {}, folder.path(), Clock::system(), Scheduler::system(),
                                                              &preferences)
                                                .get()))
        << "a blank setting counts as none";

    const char* refused[] = {
        "https://backend.example.org",
        "postgresql://lumrik_app:geheim@praxis-server/lumrik", // a password never goes into the address
        "postgresql://lumrik_app@praxis-server/lumrik?password=geheim",
    };
    for (const char* address : refused) {
        SCOPED_TRACE(address);
        preferences.setString(QString::fromLatin1(kBackendAddressPreference), QString::fromLatin1(address));
        try {
            initBackendClient({}, {}, folder.path(), Clock::system(), Scheduler::system(), &preferences);
            ADD_FAILURE() << "accepted";
        } catch (const StateError& error) {
            EXPECT_FALSE(error.message().contains(u"geheim"_s)) << "the refusal does not repeat the password";
        }
    }
}

TEST(BackendClientInitPostgres, APostgresqlAddressInThePreferencesSignsInOnThePracticeServer)
{
    backend_test::ConformanceWorld world(backend_test::BackendKind::Postgres);
    world.insert(*world.service, u"room"_s, Row{{"name", "Raum A"}, {"office_id", world.officeA}});
    world.insert(*world.service, u"room"_s, Row{{"name", "Raum B"}, {"office_id", world.officeB}});

    // The address as a practice writes it (the README's form), here to the test server's port; the password
    // comes from the password file.
    QUrl address(u"postgresql://127.0.0.1/"_s + world.database());
    address.setPort(lumrik::test::PostgresTestServer::instance().port());
    QUrlQuery query;
    query.addQueryItem(u"user"_s, QString::fromLatin1(lumrik::test::PostgresTestServer::appRole));
    address.setQuery(query);
    InMemoryPreferences preferences;
    preferences.setString(QString::fromLatin1(kBackendAddressPreference), address.toString());

    QTemporaryDir folder;
    const std::shared_ptr<BackendClient> client
        = initBackendClient({}, {}, folder.path(), Clock::system(), Scheduler::system(), &preferences);
    ASSERT_TRUE(dynamic_cast<PostgresBackend*>(client.get()));
    world.await(client->signInWithPassword(u"anna@praxis-a.de"_s, u"geheim-A-123"_s));
    const std::vector<Row> rooms = world.await(client->from(u"room"_s).select(u"name"_s).list());
    ASSERT_EQ(rooms.size(), 1u) << "only the rows of the user's own practice";
    EXPECT_EQ(rooms.front()["name"], "Raum A");
    world.await(client->signOut(SignOutScope::Local));
}
