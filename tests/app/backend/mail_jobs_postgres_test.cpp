// The mailing jobs over one PostgreSQL database shared by two runners with pools of their own, as two
// server processes (or two devices) run them: started at the same moment, they prepare each mail once. On a
// practice server they run under the practice's own account for them, with no device signed in.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include <QDateTime>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTimeZone>

#include "app/data/crypto/entity_json_crypto.h"
#include "app/data/services/mail/mail_functions.h"
#include "app/data/services/mail/practice_mail_delivery.h"
#include "app/data/services/mail/practice_mail_settings.h"
#include "platform/backend/server_function_host.h"
#include "tests/app/backend/conformance_world.h"
#include "server/mail_job_secrets.h"
#include "server/practice_server.h"
#include "server/server_command.h"
#include "tests/app/backend/pg_raw_connection.h"
#include "tests/app/backend/postgres_test_server.h"
#include "tests/support/smtp_sink.h"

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

namespace {

// What the practice's server account for the jobs finds to do today: Jörg's birthday (held for approval by
// default), Lena's appointment tomorrow and her payment short of her invoice (both go out without
// approval), and Bea's birthday in practice B, which that account must never see.
struct JobsDay {
    explicit JobsDay(ConformanceWorld& world) : world(world)
    {
        const QTimeZone berlin("Europe/Berlin");
        const QDate today = QDateTime::currentDateTimeUtc().toTimeZone(berlin).date();
        const std::string birthDate = QDate(1984, today.month(), today.day()).toString(Qt::ISODate).toStdString();
        world.insert(*world.service, u"patient"_s,
                     Row{{"office_id", world.officeA}, {"first_name", "Jörg"}, {"last_name", "Groß"},
                         {"email", "joerg@example.org"}, {"birth_date", birthDate}});
        const Row lena = world.insert(*world.service, u"patient"_s,
                                      Row{{"office_id", world.officeA}, {"first_name", "Lena"}, {"last_name", "Lind"},
                                          {"email", "lena@example.org"}, {"birth_date", "1990-01-02"}});
        const QDateTime start(today.addDays(1), QTime(10, 0), berlin);
        world.insert(*world.service, u"appointment"_s,
                     Row{{"office_id", world.officeA}, {"patient_id", lena["id"]},
                         {"start", start.toUTC().toString(Qt::ISODateWithMs).toStdString()},
                         {"end", start.addSecs(1800).toUTC().toString(Qt::ISODateWithMs).toStdString()},
                         {"status", "planned"}, {"type", "physiotherapie"}, {"deleted", false}});
        world.insert(*world.service, u"patient"_s,
                     Row{{"office_id", world.officeB}, {"first_name", "Bea"}, {"last_name", "Berg"},
                         {"email", "bea@example.org"}, {"birth_date", birthDate}});
        // Lena paid 100,00 € of an invoice of 120,00 € yesterday; the bank data is fresh.
        const Row invoice = world.insert(*world.service, u"invoice"_s,
                                         Row{{"office_id", world.officeA}, {"patient_id", lena["id"]},
                                             {"public_invoice_number", "R2703-00017"}, {"type", "invoice"},
                                             {"status", "open"}, {"total_cents", 12000}, {"deleted", false}});
        world.insert(*world.service, u"bank_transaction"_s,
                     Row{{"office_id", world.officeA}, {"matched_invoice_id", invoice["id"]}, {"matching_status", "amount_mismatch"},
                         {"amount", 100.0}, {"booking_date", today.addDays(-1).toString(Qt::ISODate).toStdString()},
                         {"deleted", false}});
        world.insert(*world.service, u"bank_sync_state"_s,
                     Row{{"office_id", world.officeA},
                         {"last_fetched_at", QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs).toStdString()}});
    }

    // The prepared rows as "template:status", in the order written.
    QStringList mails() const
    {
        std::vector<Row> rows;
        for (const Row& row : world.rowsOf(u"sent_email"_s))
            rows.push_back(decryptEntityJson(u"sent_email"_s, row));
        std::sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) { return a["id"] < b["id"]; });
        QStringList list;
        for (const Row& row : rows) {
            EXPECT_EQ(row["office_id"], world.officeA);
            list << QString::fromStdString(row["template_identifier"].get<std::string>() + ":" + row["status"].get<std::string>());
        }
        return list;
    }

    ConformanceWorld& world;
};

PostgresBackendOptions appOptions(const ConformanceWorld& world)
{
    PostgresBackendOptions options;
    options.address = lumrik::test::PostgresTestServer::instance().appAddress(world.database());
    options.autoRefreshToken = false;
    return options;
}

} // namespace

// The practice server's own account for one practice's jobs: made by that practice's administrator only,
// signed in only through its own door, it runs the jobs of its practice (and the delivery of what they
// queued) and is refused everything else, by the server and by the database's policies alike.
TEST(MailJobsPostgres, ThePracticesAccountForTheJobsRunsThemAndIsRefusedEverythingElse)
{
    ConformanceWorld world(BackendKind::Postgres);
    auto& anna = static_cast<PostgresBackend&>(world.a);
    const QString secret = u"zufaelliges-Geheimnis-des-Servers-1"_s;
    std::optional<BackendError> refused = world.errorOf(anna.setMailJobAccount(world.officeB, secret));
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->code, u"admin_required"_s) << "anna administers practice A only";
    world.await(anna.setMailJobAccount(world.officeA, secret));
    const JobsDay day(world);

    PostgresBackend jobs(appOptions(world));
    registerQueuingMailFunctions(jobs);
    struct Door {
        const char* name;
        std::function<QCoro::Task<AuthSession>()> signIn;
    } const wrongDoors[] = {
        {"a person's sign-in with the account's name", [&] { return jobs.signInWithPassword(u"mail-jobs-%1"_s.arg(world.officeA), secret); }},
        {"another secret", [&] { return jobs.signInForMailJobs(world.officeA, u"geraten-123456"_s); }},
        {"another practice", [&] { return jobs.signInForMailJobs(world.officeB, secret); }},
    };
    for (const Door& door : wrongDoors) {
        SCOPED_TRACE(door.name);
        refused = world.errorOf(door.signIn());
        ASSERT_TRUE(refused);
        EXPECT_EQ(refused->code, u"invalid_credentials"_s);
    }
    const AuthSession session = world.await(jobs.signInForMailJobs(world.officeA, secret));

    const FunctionResponse first = world.await(jobs.invoke(u"run_mail_jobs"_s, Row::object()));
    ASSERT_EQ(first.status, 200) << first.data.dump();
    EXPECT_EQ(first.data["prepared"], 3);
    EXPECT_EQ(day.mails(), (QStringList{u"appointment_reminder:queued"_s, u"birthday:pending"_s, u"invoice_wrong_amount:queued"_s}))
        << "the reminder's calendar file was stored in the practice's folder too";
    EXPECT_EQ(world.await(jobs.invoke(u"run_mail_jobs"_s, Row::object())).data["prepared"], 0);

    // The server refuses its session every other request, before it reaches a table.
    const FunctionResponse other = world.await(jobs.invoke(u"send_selection_email"_s, Row::object()));
    EXPECT_EQ(other.status, 403) << other.data.dump();
    for (const std::optional<BackendError>& error :
         {world.errorOf(jobs.from(u"patient"_s).select().list()),
          world.errorOf(jobs.download(u"documents"_s, u"%1/mail/1/termin.ics"_s.arg(world.officeA)))}) {
        ASSERT_TRUE(error);
        EXPECT_EQ(error->code, u"42501"_s) << error->message().toStdString();
    }

    // A client going round the server with its token still sees only what the jobs read, in its practice,
    // and writes nothing else.
    RawConnection raw(lumrik::test::PostgresTestServer::instance().appAddress(world.database()));
    raw.run(u"SELECT set_config('lumrik.access_token', $1, false)"_s, {session.accessToken.toUtf8()});
    EXPECT_EQ(raw.run(u"SELECT count(*) FROM public.patient"_s).value(), u"2"_s) << "practice A's two, not Bea";
    EXPECT_EQ(raw.run(u"SELECT count(*) FROM public.sent_email"_s).value(), u"3"_s);
    EXPECT_EQ(raw.run(u"SELECT count(*) FROM public.user_profile"_s).value(), u"0"_s);
    EXPECT_EQ(raw.run(u"SELECT count(*) FROM public.audit_log"_s).value(), u"0"_s);
    EXPECT_EQ(raw.run(u"UPDATE public.patient SET last_name = 'X'"_s).affected, 0);
    EXPECT_EQ(raw.run(u"INSERT INTO public.patient (office_id, first_name) VALUES ($1, 'Eva')"_s,
                      {QByteArray::number(world.officeA)}).sqlState, u"42501"_s);

    // Made again: a new secret, and the old one's session has ended.
    world.await(anna.setMailJobAccount(world.officeA, u"neues-Geheimnis-des-Servers-2"_s));
    EXPECT_EQ(world.await(jobs.invoke(u"run_mail_jobs"_s, Row::object())).status, 401);
}

// The practice server process, with no device signed in, runs the jobs of each practice whose administrator
// gave it the account (lumrik-server --enable-mail-jobs) on its timer: the reminder goes out once with the
// practice's mail server and the password only the server holds, the birthday greeting waits for approval,
// whether one server ticks twice or two servers over the database tick together.
TEST(MailJobsPostgres, TheServerRunsThePracticesJobsWithNoDeviceSignedInOnceAcrossTicksAndServers)
{
    ConformanceWorld world(BackendKind::Postgres);
    lumrik::test::SmtpSink sink({.auth = u"praxis@example.de:Postfach-Geheimnis"_s});
    ASSERT_TRUE(sink.started());
    QTemporaryDir dataDir;
    PracticeServerSettings settings;
    settings.dataDir = dataDir.path();
    settings.conninfo = lumrik::test::PostgresTestServer::instance().appAddress(world.database()).conninfo;
    settings.passwordFile = dataDir.filePath(u"db-password"_s);
    {
        QFile file(settings.passwordFile);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(lumrik::test::PostgresTestServer::appPassword) + '\n');
        file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    }
    const auto command = [&](PracticeServerSettings given, const QString& typed, QString& said) {
        QString input = typed + u"\n"_s;
        QTextStream in(&input);
        QTextStream out(&said);
        if (given.setMailPassword)
            return runSetServerMailPassword(given, in, out, out);
        return runEnableMailJobs(given, in, out, out);
    };
    const auto adminSays = [&] {
        return PracticeMailSettings{.server = u"127.0.0.1"_s, .port = sink.port(), .userName = u"praxis@example.de"_s,
                                    .sender = u"Praxis am See <praxis@example.de>"_s, .caFile = {}};
    };
    {
        auto admin = std::make_shared<PostgresBackend>(appOptions(world));
        world.await(admin->signInWithPassword(u"anna@praxis-a.de"_s, u"geheim-A-123"_s));
        world.await(PracticeMailSettingsService(admin).save(world.officeA, adminSays()));
        world.await(admin->signOut());
    }
    PracticeServerSettings password = settings;
    password.setMailPassword = true;
    password.practice = world.officeA;
    QString said;
    ASSERT_EQ(command(password, u"Postfach-Geheimnis"_s, said), 0) << said.toStdString();

    // The administrator's step; a wrong password or another practice's administrator makes nothing.
    PracticeServerSettings enable = settings;
    enable.enableMailJobs = true;
    enable.admin = u"bernd@praxis-b.de"_s;
    enable.practice = world.officeA;
    said.clear();
    EXPECT_EQ(command(enable, u"geheim-B-456"_s, said), 1);
    EXPECT_TRUE(said.contains(u"verwaltet diese Praxis nicht"_s)) << said.toStdString();
    enable.admin = u"anna@praxis-a.de"_s;
    enable.practice = 0; // her practice
    said.clear();
    EXPECT_EQ(command(enable, u"falsch-123"_s, said), 1);
    const QString file = MailJobSecrets(serverMailJobsFolder(settings)).fileOf(world.officeA);
    EXPECT_FALSE(QFile::exists(file));
    said.clear();
    ASSERT_EQ(command(enable, u"geheim-A-123"_s, said), 0) << said.toStdString();
    EXPECT_TRUE(QFile::exists(file));
    EXPECT_EQ(QFile::permissions(file) & ~(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser | QFileDevice::WriteUser),
              QFileDevice::Permissions());
    QStringList problems;
    const QString secret = MailJobSecrets(serverMailJobsFolder(settings)).read(problems).at(world.officeA);
    EXPECT_TRUE(problems.isEmpty()) << problems.join(u'\n').toStdString();
    EXPECT_GE(secret.size(), 40);
    EXPECT_FALSE(said.contains(secret));

    const JobsDay day(world);
    world.await(world.a.signOut());
    world.await(world.b->signOut());

    // Two server processes over the one database, each with its own connections and the same data folder.
    struct Server {
        std::unique_ptr<PostgresBackend> engine;
        std::unique_ptr<PracticeServer> server;
        std::vector<QString> log;
    };
    std::vector<std::unique_ptr<Server>> servers;
    for (int i = 0; i < 2; ++i) {
        auto one = std::make_unique<Server>();
        one->engine = std::make_unique<PostgresBackend>(appOptions(world));
        PracticeServerOptions options;
        options.engine = one->engine.get();
        options.mailJobsInterval = std::chrono::milliseconds(0); // ticked below
        options.log = [log = &one->log](const QString& line) { log->push_back(line); };
        options.mailJobSecrets = [folder = serverMailJobsFolder(settings)](QStringList& problems) {
            return MailJobSecrets(folder).read(problems);
        };
        one->server = std::make_unique<PracticeServer>(std::move(options));
        registerServerMailFunctions(*one->server, std::make_shared<ServerMailPasswords>(serverMailPasswordFolder(settings)));
        servers.push_back(std::move(one));
    }
    const auto tick = [&](std::vector<Server*> ticking) {
        for (Server* server : ticking)
            EXPECT_TRUE(server->server->runMailJobs());
        ASSERT_TRUE(lumrik::test::runUntil(
            [&] { return std::none_of(ticking.begin(), ticking.end(), [](Server* s) { return s->server->runningMailJobs(); }); },
            std::chrono::seconds(60)));
    };

    tick({servers[0].get()});
    EXPECT_EQ(day.mails(), (QStringList{u"appointment_reminder:sent"_s, u"birthday:pending"_s, u"invoice_wrong_amount:sent"_s}));
    ASSERT_EQ(sink.parsedMessages().size(), 2);
    for (const QJsonObject& message : sink.parsedMessages())
        EXPECT_EQ(message.value(u"rcpt_tos"_s).toArray(), QJsonArray{u"lena@example.org"_s});
    // Its access token ran out meanwhile: renewed, and the run goes on.
    world.expireAccessTokens();
    tick({servers[0].get()});
    tick({servers[0].get(), servers[1].get()});
    EXPECT_EQ(day.mails(), (QStringList{u"appointment_reminder:sent"_s, u"birthday:pending"_s, u"invoice_wrong_amount:sent"_s}));
    EXPECT_EQ(sink.parsedMessages().size(), 2);
    for (const auto& server : servers) {
        for (const QString& line : server->log) {
            EXPECT_FALSE(line.contains(secret)) << line.toStdString();
            EXPECT_FALSE(line.contains(u"mail_jobs_failed"_s) || line.contains(u"mail_jobs_refused"_s)) << line.toStdString();
        }
    }
}
