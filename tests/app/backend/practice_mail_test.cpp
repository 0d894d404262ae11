// Mails on a practice server: each device prepares its own (held for approval, then queued on release),
// only a device holding the mail server's password sends, each mail once however many devices try, through
// the mail server the practice's administrator set. Members who are no administrators cannot change it.
// Behind the practice server process, the server prepares and sends with the password only it holds.

#include <algorithm>

#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QTemporaryDir>

#include "app/data/crypto/entity_json_crypto.h"
#include "app/data/services/mail/practice_mail_delivery.h"
#include "app/data/services/mail/practice_mail_settings.h"
#include "app/data/services/mail/queued_mail_sender.h"
#include "platform/log/dev_log.h"
#include "platform/reactive/subjects.h"
#include "platform/secure/secure_store.h"
#include "tests/app/backend/conformance_world.h"
#include "tests/app/backend/postgres_test_server.h"
#include "server/server_command.h"
#include "tests/support/smtp_sink.h"

using namespace Qt::StringLiterals;
using namespace backend_test;

namespace {

// A PC of the practice: its own connection to the server, signed in, with or without the password.
struct Device {
    std::shared_ptr<PostgresBackend> backend;
    std::shared_ptr<InMemorySecureStore> secrets = std::make_shared<InMemorySecureStore>();
    std::shared_ptr<DeviceMailPassword> password;
};

// A practice's world on PostgreSQL (directly, or behind the practice server process) and its mail server.
class PracticeMailWorld : public ::testing::Test {
protected:
    PracticeMailWorld(BackendKind kind, lumrik::test::SmtpSink::Options mailServer) : world(kind), sink(mailServer) {}

    ConformanceWorld world;
    lumrik::test::SmtpSink sink;

    Device device(const QString& email, const QString& password, bool holdsMailPassword)
    {
        Device device;
        PostgresBackendOptions options;
        options.address = lumrik::test::PostgresTestServer::instance().appAddress(world.database());
        options.autoRefreshToken = false;
        device.backend = std::make_shared<PostgresBackend>(std::move(options));
        world.await(device.backend->signInWithPassword(email, password));
        if (holdsMailPassword)
            device.secrets->entries[u"mail_password"_s] = u"Postfach-Geheimnis"_s;
        device.password = std::make_shared<DeviceMailPassword>(QString(), device.secrets);
        world.await(device.password->refresh());
        registerPracticeMailFunctions(*device.backend, device.password);
        return device;
    }

    // A member of practice A with `role`, signed in on a device of its own.
    Device member(const QString& email, const char* role, bool holdsMailPassword)
    {
        const AuthUser user = world.createUser(email, u"geheim-M-123"_s);
        Row profile = ConformanceWorld::profile(user, world.officeA);
        profile["role"] = role;
        world.insert(*world.service, u"user_profile"_s, profile);
        return device(email, u"geheim-M-123"_s, holdsMailPassword);
    }

    FunctionResponse invoke(Device& on, const QString& name, Row body = Row::object())
    {
        return world.await(on.backend->invoke(name, std::move(body)));
    }

    std::vector<Row> mails()
    {
        std::vector<Row> rows;
        for (const Row& row : world.rowsOf(u"sent_email"_s))
            rows.push_back(decryptEntityJson(u"sent_email"_s, row));
        std::sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) { return a["id"] < b["id"]; });
        return rows;
    }

    PracticeMailSettings sinkSettings(const QString& userName = {}) const
    {
        return PracticeMailSettings{.server = u"127.0.0.1"_s, .port = sink.port(), .userName = userName,
                                    .sender = u"Praxis am See <praxis@example.de>"_s, .caFile = {}};
    }

    // Jörg with an address and one appointment in three days, in practice A unless named.
    Row bookedPatient(std::optional<qint64> office = std::nullopt)
    {
        const qint64 officeId = office.value_or(world.officeA);
        const Row patient = world.insert(*world.service, u"patient"_s,
                                         Row{{"office_id", officeId}, {"first_name", "Jörg"}, {"last_name", "Groß"},
                                             {"email", "joerg@example.org"}});
        const QDateTime start = QDateTime::currentDateTimeUtc().addDays(3);
        world.insert(*world.service, u"appointment"_s,
                     Row{{"office_id", officeId}, {"patient_id", patient["id"]},
                         {"start", start.toString(Qt::ISODateWithMs).toStdString()},
                         {"end", start.addSecs(1800).toString(Qt::ISODateWithMs).toStdString()},
                         {"status", "planned"}, {"type", "physiotherapie"}, {"deleted", false}});
        return patient;
    }

    // Runs until the mail server holds `count` messages or `limit` passed.
    void waitForMessages(int count, std::chrono::seconds limit = std::chrono::seconds(10))
    {
        lumrik::test::runUntil([&] { return sink.rawMessages().size() >= count; }, limit);
    }
};

class PracticeMailPostgres : public PracticeMailWorld {
protected:
    PracticeMailPostgres() : PracticeMailWorld(BackendKind::Postgres, {}) {}
};

// Devices behind the practice server process; the server runs the mail functions with the passwords in its
// data folder. The mail server takes only the right login.
class PracticeMailServerPostgres : public PracticeMailWorld {
protected:
    PracticeMailServerPostgres()
        : PracticeMailWorld(BackendKind::PostgresServer, {.auth = u"praxis@example.de:Postfach-Geheimnis"_s})
    {
        serverSettings.dataDir = dataDir.path();
        registerServerMailFunctions(world.server(), std::make_shared<ServerMailPasswords>(serverMailPasswordFolder(serverSettings)));
    }

    QTemporaryDir dataDir;
    PracticeServerSettings serverSettings;

    std::shared_ptr<ServerBackend> serverDevice(const QString& email, const QString& password)
    {
        std::shared_ptr<ServerBackend> device = world.newServerDevice();
        world.await(device->signInWithPassword(email, password));
        return device;
    }

    // `lumrik-server --set-mail-password --practice <office>` with `password` on standard input.
    int setMailPassword(qint64 office, QString password)
    {
        PracticeServerSettings settings = serverSettings;
        settings.setMailPassword = true;
        settings.practice = office;
        QString input = password + u"\n"_s;
        QTextStream in(&input);
        QString output;
        QTextStream out(&output);
        QTextStream errors(&output);
        return runSetServerMailPassword(settings, in, out, errors);
    }
};

} // namespace

TEST_F(PracticeMailPostgres, ABookingOnADeviceWithoutThePasswordWaitsAndADeviceWithItSendsItOnce)
{
    ASSERT_TRUE(sink.started());
    Device reception = member(u"empfang@praxis-a.de"_s, "receptionist", false);
    Device office = device(u"anna@praxis-a.de"_s, u"geheim-A-123"_s, true);
    Device secondOffice = device(u"anna@praxis-a.de"_s, u"geheim-A-123"_s, true);
    world.await(PracticeMailSettingsService(office.backend).save(world.officeA, sinkSettings()));
    const Row patient = bookedPatient();

    // The booking at the reception prepares the held mail, as on any device.
    const FunctionResponse held =
        invoke(reception, u"send_new_appointments_email"_s, Row{{"patient_id", patient["id"]}, {"hold", true}});
    ASSERT_EQ(held.status, 200) << held.data.dump();
    ASSERT_EQ(mails().size(), 1u);
    EXPECT_EQ(mails().front()["status"], "pending");

    // Released there: queued, and not sent from a device without the password.
    const FunctionResponse released =
        invoke(reception, u"send_pending_email"_s, Row{{"sent_email_id", mails().front()["id"]}});
    ASSERT_EQ(released.status, 200) << released.data.dump();
    EXPECT_EQ(released.data["queued"], 1);
    const FunctionResponse refused = invoke(reception, QString::fromLatin1(kSendQueuedEmailsFunction));
    EXPECT_EQ(refused.status, 503);
    EXPECT_TRUE(QString::fromStdString(refused.data.value("error", std::string())).contains(u"auf diesem Gerät nicht eingerichtet"_s))
        << refused.data.dump();
    EXPECT_EQ(mails().front()["status"], "queued");
    EXPECT_TRUE(sink.rawMessages().isEmpty());

    // Two devices with the password try at once, and once more after: it goes out once.
    QCoro::Task<FunctionResponse> first = office.backend->invoke(QString::fromLatin1(kSendQueuedEmailsFunction), Row::object());
    QCoro::Task<FunctionResponse> second =
        secondOffice.backend->invoke(QString::fromLatin1(kSendQueuedEmailsFunction), Row::object());
    const FunctionResponse firstAnswer = world.await(std::move(first));
    const FunctionResponse secondAnswer = world.await(std::move(second));
    EXPECT_EQ(firstAnswer.status, 200) << firstAnswer.data.dump();
    EXPECT_EQ(secondAnswer.status, 200) << secondAnswer.data.dump();
    EXPECT_EQ(firstAnswer.data["sent"].get<int>() + secondAnswer.data["sent"].get<int>(), 1);
    EXPECT_EQ(invoke(office, QString::fromLatin1(kSendQueuedEmailsFunction)).data["sent"], 0);
    // A second one would have arrived by now.
    waitForMessages(2, std::chrono::seconds(3));
    const QList<QJsonObject> received = sink.parsedMessages();
    ASSERT_EQ(received.size(), 1);
    EXPECT_EQ(received[0].value(u"rcpt_tos"_s).toArray(), QJsonArray{u"joerg@example.org"_s});
    EXPECT_EQ(received[0].value(u"mail_from"_s).toString(), u"praxis@example.de"_s);
    const Row sent = mails().front();
    EXPECT_EQ(sent["status"], "sent");
    EXPECT_EQ(sent["sender_email"], "praxis@example.de");
}

TEST_F(PracticeMailPostgres, TheQueueWaitsForTheSettingsAndTheSenderOfADeviceWithThePasswordEmptiesIt)
{
    ASSERT_TRUE(sink.started());
    Device reception = member(u"empfang@praxis-a.de"_s, "receptionist", false);
    Device office = device(u"anna@praxis-a.de"_s, u"geheim-A-123"_s, true);
    const Row patient = bookedPatient();
    // Sent at once where the practice sends without approval: queued on this device.
    const FunctionResponse booked = invoke(reception, u"send_new_appointments_email"_s, Row{{"patient_id", patient["id"]}});
    ASSERT_EQ(booked.status, 200) << booked.data.dump();
    ASSERT_EQ(mails().size(), 1u);
    EXPECT_EQ(mails().front()["status"], "queued");

    // No mail server set yet: nothing is claimed, the mail keeps waiting.
    QueuedMailSender sender(office.backend, office.password);
    EXPECT_EQ(world.await(sender.runNow()), 0);
    EXPECT_EQ(mails().front()["status"], "queued");

    // Once they are set, a queued mail in the device's mirror starts the run that sends it.
    world.await(PracticeMailSettingsService(office.backend).save(world.officeA, sinkSettings()));
    BehaviorSubject<std::vector<SentEmail>> mirror;
    sender.watch(mirror);
    SentEmail queued;
    queued.status = u"queued"_s;
    mirror.add({queued});
    waitForMessages(1);
    lumrik::test::runUntil([&] { return !sender.isRunning(); }, std::chrono::seconds(10));
    EXPECT_EQ(sink.rawMessages().size(), 1);
    EXPECT_EQ(mails().front()["status"], "sent");

    // The reception's sender has no password: a new booking's mail waits, and the log says why.
    const QDateTime start = QDateTime::currentDateTimeUtc().addDays(5);
    world.insert(*world.service, u"appointment"_s,
                 Row{{"office_id", world.officeA}, {"patient_id", patient["id"]},
                     {"start", start.toString(Qt::ISODateWithMs).toStdString()},
                     {"end", start.addSecs(1800).toString(Qt::ISODateWithMs).toStdString()},
                     {"status", "planned"}, {"type", "physiotherapie"}, {"deleted", false}});
    ASSERT_EQ(invoke(reception, u"send_new_appointments_email"_s, Row{{"patient_id", patient["id"]}}).status, 200);
    DevLogCapture log;
    QueuedMailSender receptionSender(reception.backend, reception.password);
    EXPECT_EQ(world.await(receptionSender.runNow()), 0);
    EXPECT_EQ(mails().back()["status"], "queued");
    EXPECT_TRUE(log.contains(u"auf diesem Gerät nicht eingerichtet"_s)) << log.lines().join(u'\n').toStdString();
    EXPECT_EQ(sink.rawMessages().size(), 1);
}

TEST_F(PracticeMailPostgres, OnlyAdministratorsChangeThePracticesMailServer)
{
    Device admin = device(u"anna@praxis-a.de"_s, u"geheim-A-123"_s, false);
    PracticeMailSettingsService byAdmin(admin.backend);
    world.await(byAdmin.save(world.officeA, sinkSettings()));
    struct Case {
        const char* role;
    } const cases[] = {{"receptionist"}, {"therapist"}};
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.role);
        Device someone = member(u"mitglied%1@praxis-a.de"_s.arg(++n), c.role, false);
        PracticeMailSettingsService bySomeone(someone.backend);
        // Every member's device reads them: it prepares mails with them.
        const std::optional<PracticeMailSettings> read = world.await(bySomeone.load(world.officeA));
        ASSERT_TRUE(read.has_value());
        EXPECT_EQ(read->server, u"127.0.0.1"_s);
        PracticeMailSettings changed = sinkSettings();
        changed.server = u"mail.fremd.example"_s;
        const std::optional<BackendError> refused = world.errorOf(bySomeone.save(world.officeA, changed));
        ASSERT_TRUE(refused.has_value());
        EXPECT_EQ(refused->code, u"42501"_s);
        // A table write past the service changes nothing either.
        world.await(someone.backend->from(u"office_mail_settings"_s)
                        .update(Row{{"server", "mail.fremd.example"}})
                        .eq(u"office_id"_s, Row(world.officeA))
                        .execute());
        EXPECT_EQ(world.await(byAdmin.load(world.officeA))->server, u"127.0.0.1"_s);
    }
    // Bad input is refused before it reaches the server, with the reason.
    PracticeMailSettings bad = sinkSettings();
    bad.sender = u"keine Adresse"_s;
    try {
        world.await(byAdmin.save(world.officeA, bad));
        ADD_FAILURE() << "saved";
    } catch (const ArgumentError& error) {
        EXPECT_TRUE(error.message().contains(u"Absender"_s)) << error.what();
    }
}

TEST_F(PracticeMailServerPostgres, TheServerSendsWithThePasswordOnlyItHoldsAndTheDevicesShowWhatItReports)
{
    ASSERT_TRUE(sink.started());
    const std::shared_ptr<ServerBackend> anna = serverDevice(u"anna@praxis-a.de"_s, u"geheim-A-123"_s);
    const std::shared_ptr<ServerBackend> bernd = serverDevice(u"bernd@praxis-b.de"_s, u"geheim-B-456"_s);
    world.await(PracticeMailSettingsService(anna).save(world.officeA, sinkSettings(u"praxis@example.de"_s)));
    world.await(PracticeMailSettingsService(bernd).save(world.officeB, sinkSettings(u"praxis@example.de"_s)));
    const Row joerg = bookedPatient();

    // The booking's mail is prepared on the server and waits: the server holds no password yet, and the
    // device's sender logs what the server answers.
    const FunctionResponse booked = world.await(anna->invoke(u"send_new_appointments_email"_s, Row{{"patient_id", joerg["id"]}}));
    ASSERT_EQ(booked.status, 200) << booked.data.dump();
    EXPECT_EQ(booked.data["queued"], 1);
    QueuedMailSender annasSender(anna, nullptr);
    {
        DevLogCapture log;
        EXPECT_EQ(world.await(annasSender.runNow()), 0);
        EXPECT_TRUE(log.contains(u"auf dem Praxisserver nicht eingerichtet (lumrik-server --set-mail-password --practice %1)"_s.arg(world.officeA)))
            << log.lines().join(u'\n').toStdString();
    }
    ASSERT_EQ(mails().size(), 1u);
    EXPECT_EQ(mails().front()["status"], "queued");

    // Set on the server for practice A only, readable by the server's user alone.
    ASSERT_EQ(setMailPassword(world.officeA, u"Postfach-Geheimnis"_s), 0);
    const QString file = ServerMailPasswords(serverMailPasswordFolder(serverSettings)).fileOf(world.officeA);
    const QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup
                                            | QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;
    EXPECT_TRUE(QFile::exists(file));
    EXPECT_EQ(QFile::permissions(file) & others, QFileDevice::Permissions());
    EXPECT_EQ(QFile::permissions(serverMailPasswordFolder(serverSettings)) & others, QFileDevice::Permissions());

    // A queued mail the device sees asks the server to send: it goes out once, with the practice's login.
    BehaviorSubject<std::vector<SentEmail>> mirror;
    annasSender.watch(mirror);
    SentEmail queued;
    queued.status = u"queued"_s;
    mirror.add({queued});
    waitForMessages(1);
    lumrik::test::runUntil([&] { return !annasSender.isRunning(); }, std::chrono::seconds(10));
    const QList<QJsonObject> received = sink.parsedMessages();
    ASSERT_EQ(received.size(), 1);
    EXPECT_EQ(received[0].value(u"rcpt_tos"_s).toArray(), QJsonArray{u"joerg@example.org"_s});
    EXPECT_EQ(received[0].value(u"mail_from"_s).toString(), u"praxis@example.de"_s);
    EXPECT_EQ(mails().front()["status"], "sent");
    EXPECT_EQ(mails().front()["sender_email"], "praxis@example.de");

    // Practice B's mail waits: its password was not set, whatever practice A's is.
    const Row berndsPatient = bookedPatient(world.officeB);
    ASSERT_EQ(world.await(bernd->invoke(u"send_new_appointments_email"_s, Row{{"patient_id", berndsPatient["id"]}})).status, 200);
    const FunctionResponse waiting = world.await(bernd->invoke(QString::fromLatin1(kSendQueuedEmailsFunction), Row::object()));
    EXPECT_EQ(waiting.status, 503);
    EXPECT_TRUE(QString::fromStdString(waiting.data.value("error", std::string()))
                    .contains(u"--practice %1"_s.arg(world.officeB))) << waiting.data.dump();
    EXPECT_EQ(mails().back()["status"], "queued");
    EXPECT_EQ(sink.rawMessages().size(), 1);

    // The password is in no row and no log line.
    for (const char* table : {"office_mail_settings", "sent_email"})
        for (const Row& row : world.rowsOf(QString::fromLatin1(table)))
            EXPECT_EQ(row.dump().find("Postfach-Geheimnis"), std::string::npos) << table;
    for (const QString& line : world.serverLog)
        EXPECT_FALSE(line.contains(u"Postfach-Geheimnis"_s)) << line.toStdString();

    // An empty line removes it again.
    ASSERT_EQ(setMailPassword(world.officeA, QString()), 0);
    EXPECT_FALSE(QFile::exists(file));
}

TEST(ServerMailPasswordCommand, RefusesAMissingPracticeOrAPasswordFileOthersCanRead)
{
    QTemporaryDir folder;
    const QString open = folder.filePath(u"offen.txt"_s);
    {
        QFile file(open);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("Postfach-Geheimnis\n");
    }
    QFile::setPermissions(open, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadOther);
    struct Case {
        const char* name;
        QStringList arguments;
        bool parses;
        int exitCode;
        const char* says;
    } const cases[] = {
        {"no practice", {u"--set-mail-password"_s}, false, 2, "--practice"},
        {"practice not a number", {u"--set-mail-password"_s, u"--practice"_s, u"A"_s}, false, 2, "--practice braucht"},
        {"practice zero", {u"--set-mail-password"_s, u"--practice"_s, u"0"_s}, false, 2, "--practice braucht"},
        {"file readable by others",
         {u"--set-mail-password"_s, u"--practice"_s, u"3"_s, u"--mail-password-file"_s, open, u"--data-dir"_s, folder.path()},
         true, 2, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PracticeServerSettings settings;
        QString problem;
        ASSERT_EQ(parsePracticeServerSettings(c.arguments, settings, problem), c.parses) << problem.toStdString();
        if (!c.parses) {
            EXPECT_TRUE(problem.contains(QString::fromUtf8(c.says))) << problem.toStdString();
            continue;
        }
        QString input;
        QTextStream in(&input);
        QString output;
        QString errors;
        QTextStream out(&output);
        QTextStream err(&errors);
        EXPECT_EQ(runSetServerMailPassword(settings, in, out, err), c.exitCode);
        EXPECT_FALSE(errors.isEmpty());
        // Nothing was kept.
        EXPECT_FALSE(QFile::exists(ServerMailPasswords(serverMailPasswordFolder(settings)).fileOf(3)));
    }
}
