#include <QFile>
#include <QTemporaryDir>
#include <QUrl>
#include <QUrlQuery>

#include <gtest/gtest.h>

#include "platform/log/dev_log.h"
#include "tests/app/backend/backend_world.h"

using namespace Qt::StringLiterals;
using namespace backend_test;

namespace {

const QString password = u"Sehr-Geheim-2024"_s;

QByteArray fileBytes(const QString& path)
{
    QByteArray all;
    for (const QString& file : {path, path + u"-wal"_s}) {
        QFile in(file);
        if (in.open(QIODevice::ReadOnly))
            all += in.readAll();
    }
    return all;
}

struct Fixture {
    FakeClock clock{1'700'000'000'000'000};
    FakeScheduler scheduler{clock};
};

} // namespace

TEST(LocalBackendAuth, PasswordsAndTokensAreNeverStoredLoggedOrRecordedInClear)
{
    Fixture f;
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString databasePath = dir.filePath(u"backend.db"_s);
    DevLogCapture log;
    QStringList secrets{password, password + u"-neu"_s};
    {
        LocalBackend backend(optionsFor(f.clock, f.scheduler, databasePath));
        backend.createUser(u"anna@praxis-a.de"_s, password);
        const AuthSession first = await(f.scheduler, backend.signInWithPassword(u"anna@praxis-a.de"_s, password));
        await(f.scheduler, backend.updatePassword(password + u"-neu"_s));
        const AuthSession refreshed = await(f.scheduler, backend.refreshSession());
        errorOf(f.scheduler, backend.signInWithPassword(u"anna@praxis-a.de"_s, u"falsch-"_s + password));
        await(f.scheduler, backend.signInWithOtp(u"anna@praxis-a.de"_s, QString()));
        const QString link = backend.outbox().back().link;
        const QString linkToken = QUrlQuery(QUrl(link)).queryItemValue(u"token"_s);
        ASSERT_FALSE(linkToken.isEmpty());
        await(f.scheduler, backend.sessionFromLink(link));
        secrets << first.accessToken << first.refreshToken << refreshed.accessToken << refreshed.refreshToken
                << backend.currentSession()->accessToken << backend.currentSession()->refreshToken;
        for (const LoggedRequest& request : backend.controls().requests()) {
            const QString recorded = QString::fromStdString(request.params.dump()) + request.target;
            for (const QString& secret : secrets + QStringList{linkToken})
                EXPECT_FALSE(recorded.contains(secret)) << request.operation.toStdString();
        }
    }
    const QByteArray stored = fileBytes(databasePath);
    ASSERT_FALSE(stored.isEmpty());
    for (const QString& secret : secrets)
        EXPECT_FALSE(stored.contains(secret.toUtf8())) << "stored in clear";
    EXPECT_TRUE(stored.contains("pbkdf2_sha256$1000$")) << "salted hashes with their iteration count";
    for (const QString& line : log.lines()) {
        for (const QString& secret : secrets)
            EXPECT_FALSE(line.contains(secret));
    }
}

TEST(LocalBackendAuth, WrongPasswordsUnknownAddressesAndEndedSessionsAreRefused)
{
    Fixture f;
    LocalBackend backend(optionsFor(f.clock, f.scheduler));
    backend.createUser(u"anna@praxis-a.de"_s, password);
    struct Case {
        const char* name;
        QString email;
        QString password;
    };
    const Case cases[] = {
        {"wrong password", u"anna@praxis-a.de"_s, u"Sehr-Geheim-2025"_s},
        {"unknown address", u"nobody@praxis-a.de"_s, password},
        {"empty password", u"anna@praxis-a.de"_s, QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto error = errorOf(f.scheduler, backend.signInWithPassword(c.email, c.password));
        ASSERT_TRUE(error);
        EXPECT_EQ(error->code, u"invalid_credentials"_s);
        EXPECT_FALSE(backend.currentSession());
    }

    // Address case and blanks do not matter.
    const AuthSession session = await(f.scheduler, backend.signInWithPassword(u"  Anna@Praxis-A.de"_s, password));
    EXPECT_EQ(session.expiresAtMicros, f.clock.nowMicros() + 3600LL * 1'000'000);
    EXPECT_FALSE(errorOf(f.scheduler, backend.from(u"room"_s).select().execute()));

    f.clock.advanceMicros(3600LL * 1'000'000);
    const auto expired = errorOf(f.scheduler, backend.from(u"room"_s).select().execute());
    ASSERT_TRUE(expired);
    EXPECT_EQ(expired->code, u"PGRST301"_s);
    const AuthSession refreshed = await(f.scheduler, backend.refreshSession());
    EXPECT_NE(refreshed.accessToken, session.accessToken);
    EXPECT_FALSE(errorOf(f.scheduler, backend.from(u"room"_s).select().execute()));
}

TEST(LocalBackendAuth, SignOutScopesEndTheRightSessions)
{
    struct Case {
        const char* name;
        SignOutScope scope;
        bool thisSignedIn;  // afterwards
        bool otherWorks;
    };
    const Case cases[] = {
        {"local", SignOutScope::Local, false, true},
        {"global", SignOutScope::Global, false, false},
        {"others", SignOutScope::Others, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        LocalBackend backend(optionsFor(f.clock, f.scheduler));
        std::unique_ptr<LocalBackend> otherDevice = backend.newClient();
        backend.createUser(u"anna@praxis-a.de"_s, password);
        await(f.scheduler, backend.signInWithPassword(u"anna@praxis-a.de"_s, password));
        await(f.scheduler, otherDevice->signInWithPassword(u"anna@praxis-a.de"_s, password));
        lumrik::test::drainEvents(); // the sign-in's own event has gone out
        std::vector<AuthChangeEvent> events;
        Subscription listening = backend.authStateChanges().listen([&](const AuthChange& change) { events.push_back(change.event); });

        await(f.scheduler, backend.signOut(c.scope));
        lumrik::test::drainEvents();
        EXPECT_EQ(backend.currentSession().has_value(), c.thisSignedIn);
        EXPECT_EQ(events, c.thisSignedIn ? std::vector<AuthChangeEvent>{} : std::vector<AuthChangeEvent>{AuthChangeEvent::SignedOut});
        if (c.thisSignedIn) {
            EXPECT_FALSE(errorOf(f.scheduler, backend.from(u"room"_s).select().execute()));
        }
        const auto other = errorOf(f.scheduler, otherDevice->from(u"room"_s).select().execute());
        EXPECT_EQ(!other, c.otherWorks);
        if (other) {
            EXPECT_EQ(other->code, u"session_not_found"_s);
        }
    }
}

TEST(LocalBackendAuth, MagicLinkGoesToTheOutboxAndSignsInOnce)
{
    Fixture f;
    LocalBackend backend(optionsFor(f.clock, f.scheduler));
    std::vector<AuthChangeEvent> events;
    Subscription listening = backend.authStateChanges().listen([&](const AuthChange& change) { events.push_back(change.event); });

    await(f.scheduler, backend.signInWithOtp(u"neu@praxis-a.de"_s, u"de.lumrik.praxis://login-callback"_s));
    const std::vector<OutboxMail> mails = backend.outbox();
    ASSERT_EQ(mails.size(), 1u);
    EXPECT_EQ(mails[0].recipient, u"neu@praxis-a.de"_s);
    EXPECT_TRUE(mails[0].link.startsWith(u"de.lumrik.praxis://login-callback?token="_s)) << mails[0].link.toStdString();
    EXPECT_TRUE(mails[0].body.contains(mails[0].link));

    const AuthSession session = await(f.scheduler, backend.sessionFromLink(mails[0].link));
    EXPECT_EQ(session.user.email, u"neu@praxis-a.de"_s);
    lumrik::test::drainEvents();
    EXPECT_EQ(events, std::vector<AuthChangeEvent>{AuthChangeEvent::SignedIn});

    const auto reused = errorOf(f.scheduler, backend.newClient()->sessionFromLink(mails[0].link));
    ASSERT_TRUE(reused);
    EXPECT_EQ(reused->code, u"otp_expired"_s);

    await(f.scheduler, backend.signInWithOtp(u"neu@praxis-a.de"_s, u"de.lumrik.praxis://login-callback"_s));
    f.clock.advanceMicros(3601LL * 1'000'000);
    const auto late = errorOf(f.scheduler, backend.newClient()->sessionFromLink(backend.outbox().back().link));
    ASSERT_TRUE(late);
    EXPECT_EQ(late->code, u"otp_expired"_s);
}

TEST(LocalBackendAuth, UpdatedPasswordReplacesTheOldOneAndTheSessionSurvivesARestart)
{
    Fixture f;
    QTemporaryDir dir;
    const QString databasePath = dir.filePath(u"backend.db"_s);
    QString userId;
    {
        LocalBackend backend(optionsFor(f.clock, f.scheduler, databasePath));
        userId = backend.createUser(u"anna@praxis-a.de"_s, password).id;
        await(f.scheduler, backend.signInWithPassword(u"anna@praxis-a.de"_s, password));
        EXPECT_EQ(errorOf(f.scheduler, backend.updatePassword(u"kurz"_s))->code, u"weak_password"_s);
        await(f.scheduler, backend.updatePassword(u"Ganz-Neu-2025"_s));
    }
    LocalBackend reopened(optionsFor(f.clock, f.scheduler, databasePath));
    ASSERT_TRUE(reopened.currentSession());
    EXPECT_EQ(reopened.currentSession()->user.id, userId);
    EXPECT_FALSE(errorOf(f.scheduler, reopened.from(u"room"_s).select().execute()));

    std::unique_ptr<LocalBackend> device = reopened.newClient();
    EXPECT_EQ(errorOf(f.scheduler, device->signInWithPassword(u"anna@praxis-a.de"_s, password))->code, u"invalid_credentials"_s);
    EXPECT_FALSE(errorOf(f.scheduler, device->signInWithPassword(u"anna@praxis-a.de"_s, u"Ganz-Neu-2025"_s)));
}

TEST(LocalBackendAuth, SessionsNameTheUsersPracticeInTheirAppMetadataOnceTheUserBelongsToOne)
{
    Fixture f;
    QTemporaryDir dir;
    const QString databasePath = dir.filePath(u"backend.db"_s);
    {
        LocalBackend backend(optionsFor(f.clock, f.scheduler, databasePath));
        std::unique_ptr<LocalBackend> service = backend.newServiceClient();
        const AuthUser user = backend.createUser(u"anna@praxis-a.de"_s, password);
        const AuthSession before = await(f.scheduler, backend.signInWithPassword(u"anna@praxis-a.de"_s, password));
        EXPECT_EQ(before.user.appMetadata, Row::object()) << "no practice yet";

        const Row office = await(f.scheduler, service->from(u"office"_s).insert(Row{{"name", "Praxis A"}}).single());
        await(f.scheduler, service->from(u"user_profile"_s)
                               .insert(Row{{"uuid", user.id.toStdString()}, {"office_id", office["id"]}, {"role", "admin"}})
                               .single());
        EXPECT_EQ(backend.currentSession()->user.appMetadata, Row::object()) << "changes with the next session only";

        const AuthSession refreshed = await(f.scheduler, backend.refreshSession());
        EXPECT_EQ(refreshed.user.appMetadata, (Row{{"office_id", office["id"]}}));
        EXPECT_EQ(backend.currentSession()->user.appMetadata, refreshed.user.appMetadata);
    }
    LocalBackend reopened(optionsFor(f.clock, f.scheduler, databasePath));
    ASSERT_TRUE(reopened.currentSession());
    EXPECT_TRUE(reopened.currentSession()->user.appMetadata.contains("office_id")) << "a restored session too";
}
