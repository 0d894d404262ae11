// The mailing jobs over one PostgreSQL database shared by two runners with pools of their own, as two
// server processes (or two devices) run them: started at the same moment, they prepare each mail once.

#include <gtest/gtest.h>

#include <QDateTime>
#include <QTimeZone>

#include "app/data/crypto/entity_json_crypto.h"
#include "app/data/services/mail/mail_functions.h"
#include "platform/backend/server_function_host.h"
#include "tests/app/backend/conformance_world.h"
#include "tests/app/backend/postgres_test_server.h"

using namespace Qt::StringLiterals;
using namespace backend_test;

TEST(MailJobsPostgres, TwoRunnersStartedTogetherPrepareEachMailOnce)
{
    ConformanceWorld world(BackendKind::Postgres);
    PostgresBackendOptions options;
    options.address = lumrik::test::PostgresTestServer::instance().appAddress(world.database());
    options.autoRefreshToken = false;
    PostgresBackend other(std::move(options));
    world.await(other.signInWithPassword(u"anna@praxis-a.de"_s, u"geheim-A-123"_s));
    registerQueuingMailFunctions(*functionHostOf(world.a));
    registerQueuingMailFunctions(other);

    // Two patients whose birthday is today in the practice's time, greeted without approval.
    world.await(world.service->from(u"office"_s)
                    .update(Row{{"auto_send_birthday_mails", true}})
                    .eq(u"id"_s, Row(world.officeA))
                    .execute());
    const QDate today = QDateTime::currentDateTimeUtc().toTimeZone(QTimeZone("Europe/Berlin")).date();
    const QString birthDate = QDate(1984, today.month(), today.day()).toString(Qt::ISODate);
    for (const char* email : {"joerg@example.org", "lena@example.org"}) {
        world.insert(world.a, u"patient"_s,
                     Row{{"office_id", world.officeA}, {"first_name", "Jörg"}, {"last_name", "Groß"}, {"email", email},
                         {"birth_date", birthDate.toStdString()}});
    }
    const Row patientB = world.insert(*world.b, u"patient"_s,
                                      Row{{"office_id", world.officeB}, {"first_name", "Bea"}, {"last_name", "Berg"},
                                          {"email", "bea@example.org"}, {"birth_date", birthDate.toStdString()}});

    // Both at once: the second waits for the first's turn on the practice and then finds its mails.
    QCoro::Task<FunctionResponse> first = world.a.invoke(u"run_mail_jobs"_s, Row::object());
    QCoro::Task<FunctionResponse> second = other.invoke(u"run_mail_jobs"_s, Row::object());
    const FunctionResponse one = world.await(std::move(first));
    const FunctionResponse two = world.await(std::move(second));
    ASSERT_EQ(one.status, 200) << one.data.dump();
    ASSERT_EQ(two.status, 200) << two.data.dump();
    EXPECT_EQ(one.data["prepared"].get<int>() + two.data["prepared"].get<int>(), 2);
    EXPECT_EQ(world.await(world.a.invoke(u"run_mail_jobs"_s, Row::object())).data["prepared"], 0);

    std::vector<Row> rows;
    for (const Row& row : world.rowsOf(u"sent_email"_s))
        rows.push_back(decryptEntityJson(u"sent_email"_s, row));
    ASSERT_EQ(rows.size(), 2u) << "one greeting each, none for practice B whose people ran nothing";
    QStringList keys;
    for (const Row& row : rows) {
        EXPECT_EQ(row["status"], "queued") << "left for the delivery step of the practice server";
        EXPECT_EQ(row["template_identifier"], "birthday");
        EXPECT_NE(row["patient_id"], patientB["id"]);
        keys << QString::fromStdString(row["job_key"].get<std::string>());
    }
    keys.removeDuplicates();
    EXPECT_EQ(keys.size(), 2);

    // The database itself refuses a second mail of an occasion.
    Row copy = rows.front();
    copy.erase("id");
    copy.erase("created_at");
    copy.erase("updated_at");
    const std::optional<BackendError> refused =
        world.errorOf(world.a.from(u"sent_email"_s).insert(encryptEntityJson(u"sent_email"_s, copy)).select().list());
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->code, u"23505"_s);
}

// The practice server process runs them on its timer under the session of each signed-in person's device
// (the database shows a run only that person's practices); with no mail function on this server each run
// is answered as not available, and the log says how many ran.
TEST(MailJobsPostgres, ThePracticeServerRunsTheJobsOncePerSignedInPerson)
{
    ConformanceWorld world(BackendKind::PostgresServer);
    std::unique_ptr<BackendClient> secondDevice = world.newClient();
    world.await(secondDevice->signInWithPassword(u"anna@praxis-a.de"_s, u"geheim-A-123"_s));
    ASSERT_TRUE(world.server().runMailJobs());
    EXPECT_FALSE(world.server().runMailJobs()) << "one run at a time";
    const auto logged = [&] {
        for (const QString& line : world.serverLog)
            if (line.contains(u"event=mail_jobs"_s))
                return line;
        return QString();
    };
    ASSERT_TRUE(lumrik::test::runUntil([&] { return !logged().isEmpty(); }, std::chrono::seconds(30)));
    EXPECT_TRUE(logged().contains(u"runs=2 prepared=0 failed=2"_s)) << qPrintable(logged());
}
