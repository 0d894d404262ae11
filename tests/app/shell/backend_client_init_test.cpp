// Which backend the program talks to: the embedded one without an address, the practice server for a
// postgresql:// address in the device's preferences, the practice server process for a lumrik-server://
// address, and a clear refusal for anything else.
#include <QDirIterator>
#include <QFile>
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

TEST(BackendClientInitPostgres, ALumrikServerAddressGoesThroughThePracticeServerAndTheDeviceKeepsNoDatabaseCredential)
{
    backend_test::ConformanceWorld world(backend_test::BackendKind::PostgresServer);
    world.insert(*world.service, u"room"_s, Row{{"name", "Raum A"}, {"office_id", world.officeA}});
    world.insert(*world.service, u"room"_s, Row{{"name", "Raum B"}, {"office_id", world.officeB}});

    InMemoryPreferences preferences;
    preferences.setString(QString::fromLatin1(kBackendAddressPreference), u"lumrik-server://127.0.0.1:%1"_s.arg(world.server().port()));
    // Confirmed at an earlier sign-in: without a window nobody could answer the question now.
    const std::unique_ptr<ServerBackend> earlier = world.newServerDevice();
    world.await(earlier->roundTrip());
    preferences.setString(QString::fromLatin1(kServerFingerprintPreference), earlier->serverFingerprint());
    auto keyring = std::make_shared<InMemorySecureStore>();
    QTemporaryDir folder;
    const std::shared_ptr<BackendClient> client
        = initBackendClient({}, {}, folder.path(), Clock::system(), Scheduler::system(), &preferences, keyring);
    auto* device = dynamic_cast<ServerBackend*>(client.get());
    ASSERT_TRUE(device);
    world.await(client->signInWithPassword(u"anna@praxis-a.de"_s, u"geheim-A-123"_s));
    const std::vector<Row> rooms = world.await(client->from(u"room"_s).select(u"name"_s).list());
    ASSERT_EQ(rooms.size(), 1u) << "only the rows of the user's own practice";
    EXPECT_EQ(rooms.front()["name"], "Raum A");
    world.settle();

    // What the device keeps: its address, the server's pinned fingerprint and its session; nothing that
    // opens the database.
    EXPECT_EQ(preferences.getString(QString::fromLatin1(kServerFingerprintPreference)), device->serverFingerprint());
    QStringList stored;
    for (const QString& key : preferences.keys())
        stored << key + u'=' + preferences.getString(key).value_or(QString());
    for (const auto& [key, value] : keyring->entries)
        stored << key + u'=' + value;
    QDirIterator files(folder.path(), QDir::Files, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        QFile file(files.next());
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        stored << QString::fromUtf8(file.readAll());
    }
    ASSERT_FALSE(stored.isEmpty());
    for (const QString& entry : stored) {
        for (const char* secret : {lumrik::test::PostgresTestServer::appPassword, lumrik::test::PostgresTestServer::ownerPassword,
                                   lumrik::test::PostgresTestServer::appRole, "postgresql:", "password"}) {
            EXPECT_FALSE(entry.contains(QString::fromLatin1(secret), Qt::CaseInsensitive)) << entry.toStdString();
        }
    }
    world.await(client->signOut(SignOutScope::Local));
}
