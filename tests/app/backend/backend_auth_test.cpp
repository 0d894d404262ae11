/*
 * Checks signing in and out, mail links, password changes and session refreshes through the
 * BackendClient interface, and what the embedded backend leaves in its file, log and request
 * record. The BackendAuth cases take their clients from the conformance world, wait on it for
 * results or errors, and branch on isPostgres() where the two backends differ in clock or set-up.
 * The two LocalBackendAuth cases do without that world and drive a LocalBackend on a temporary
 * database file with a fake clock and scheduler. Within a test the order of calls matters, because
 * later steps build on the session the earlier ones left behind.
 */
#include <QFile>
#include <QTemporaryDir>
#include <QUrl>
#include <QUrlQuery>

#include <gtest/gtest.h>

#include "platform/log/dev_log.h"
#include "tests/app/backend/backend_world.h"
#include "tests/app/backend/conformance_world.h"

using namespace Qt::StringLiterals;
using namespace backend_test;

namespace {

// Other test passwords are built around this one, so a text search for it finds those as well.
const QString password = u"Sehr-Geheim-2024"_s;

// Appends the write-ahead log to the database file, because SQLite can keep recent commits there
// until a checkpoint and a search of the main file alone could miss them. A file that cannot be
// opened adds nothing, so a wrong path yields an empty array, in which no secret would ever be
// found; callers must check for that.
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

// The clock has to stay declared before the scheduler: members are initialised in declaration
// order, and the scheduler is built from the clock.
struct Fixture {
    FakeClock clock{1'700'000'000'000'000};
    FakeScheduler scheduler{clock};
};

class BackendAuth : public ConformanceTest {
protected:
    // A device of a new account, not signed in yet.
    std::unique_ptr<BackendClient> device(const QString& email)
    {
        // Only the first request for an address creates the account; later ones just get another
        // client. The comparison is exact, so the same address in other letter case would count as
        // a new account.
        if (!accounts.contains(email)) {
            world.createUser(email, password);
            accounts << email;
        }
        return world.newClient();
    }

    // Addresses already created in the running test. GoogleTest builds a new fixture object for
    // every test, so the list starts empty each time.
    QStringList accounts;
};

} // namespace

LUMRIK_BACKEND_CONFORMANCE(BackendAuth);

TEST_P(BackendAuth, WrongPasswordsUnknownAddressesAndEndedSessionsAreRefused)
{
    // Creates Anna's account first, so that the wrong and the empty password fail on the password
    // and not on a missing account.
    std::unique_ptr<BackendClient> backend = device(u"anna@praxis-c.de"_s);
    struct Case {
        const char* name;
        QString email;
        QString password;
    };
    const Case cases[] = {
        {"wrong password", u"anna@praxis-c.de"_s, u"Sehr-Geheim-2025"_s},
        {"unknown address", u"nobody@praxis-c.de"_s, password},
        {"empty password", u"anna@praxis-c.de"_s, QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto error = world.errorOf(backend->signInWithPassword(c.email, c.password));
        ASSERT_TRUE(error);
        // A wrong password and an unknown address give the same code, so the answer does not
        // reveal whether an account exists.
        EXPECT_EQ(error->code, u"invalid_credentials"_s);
        EXPECT_FALSE(backend->currentSession());
    }

    // Address case and blanks do not matter.
    const qint64 signInStarted = Clock::system().nowMicros();
    const AuthSession session = world.await(backend->signInWithPassword(u"  Anna@Praxis-C.de"_s, password));
    const qint64 signInEnded = Clock::system().nowMicros();
    if (world.isPostgres()) {
        // The server's clock, not the test's, sets the expiry: an hour after a moment within the call, in
        // whole seconds. Bounded by the call itself, however long a busy machine makes it.
        constexpr qint64 hour = 3600LL * 1'000'000;
        // Whole seconds can fall just outside the exact bounds. A sign-in starting at 10.7 s and
        // cut to 10 s expires at 3610 s; the bound without slack would be 3610.7 s and fail, with
        // it the bound is 3609.7 s.
        constexpr qint64 second = 1'000'000;
        EXPECT_GE(session.expiresAtMicros, signInStarted + hour - second);
        EXPECT_LE(session.expiresAtMicros, signInEnded + hour + second);
    } else {
        // The embedded backend reads the world's fake clock, which stands still during the call,
        // so the expiry is exact. The LL matters: 3'600'000'000 microseconds do not fit a 32-bit
        // int.
        EXPECT_EQ(session.expiresAtMicros, world.clock.nowMicros() + 3600LL * 1'000'000);
    }
    EXPECT_FALSE(world.errorOf(backend->from(u"room"_s).select().execute()));

    // Ends the access token but leaves the refresh token usable. The next select is refused, not
    // silently renewed, and works again only after refreshSession().
    world.expireAccessTokens();
    const auto expired = world.errorOf(backend->from(u"room"_s).select().execute());
    ASSERT_TRUE(expired);
    EXPECT_EQ(expired->code, u"PGRST301"_s);
    const AuthSession refreshed = world.await(backend->refreshSession());
    EXPECT_NE(refreshed.accessToken, session.accessToken);
    EXPECT_FALSE(world.errorOf(backend->from(u"room"_s).select().execute()));
}

TEST_P(BackendAuth, SignOutScopesEndTheRightSessions)
{
    struct Case {
        const char* name;
        SignOutScope scope;
        bool thisSignedIn; // afterwards
        bool otherWorks;
    };
    const Case cases[] = {
        {"local", SignOutScope::Local, false, true},
        {"global", SignOutScope::Global, false, false},
        {"others", SignOutScope::Others, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case gets an address of its own, such as local@praxis-c.de, so sessions ended in
        // one case cannot affect the next.
        const QString email = u"%1@praxis-c.de"_s.arg(QString::fromLatin1(c.name));
        std::unique_ptr<BackendClient> backend = device(email);
        std::unique_ptr<BackendClient> otherDevice = world.newClient();
        world.await(backend->signInWithPassword(email, password));
        world.await(otherDevice->signInWithPassword(email, password));
        world.settle(); // the sign-in's own event has gone out
        std::vector<AuthChangeEvent> events;
        // Listening starts only after the sign-in has settled, so the list holds nothing but what
        // signOut() causes. The list is declared before the subscription and therefore outlives
        // it, as the callback writes to it by reference.
        Subscription listening = backend->authStateChanges().listen([&](const AuthChange& change) { events.push_back(change.event); });

        world.await(backend->signOut(c.scope));
        world.settle();
        EXPECT_EQ(backend->currentSession().has_value(), c.thisSignedIn);
        // With "others" this device keeps its session, so no event is expected at all.
        EXPECT_EQ(events, c.thisSignedIn ? std::vector<AuthChangeEvent>{} : std::vector<AuthChangeEvent>{AuthChangeEvent::SignedOut});
        if (c.thisSignedIn) {
            EXPECT_FALSE(world.errorOf(backend->from(u"room"_s).select().execute()));
        }
        const auto other = world.errorOf(otherDevice->from(u"room"_s).select().execute());
        EXPECT_EQ(!other, c.otherWorks);
        if (other) {
            // The other device's access token has not run out; the refusal comes from its ended
            // session, hence a different code from the one for expired tokens.
            EXPECT_EQ(other->code, u"session_not_found"_s);
        }
    }
}

TEST_P(BackendAuth, MagicLinkGoesToTheOutboxAndSignsInOnce)
{
    std::unique_ptr<BackendClient> backend = world.newClient();
    std::vector<AuthChangeEvent> events;
    Subscription listening = backend->authStateChanges().listen([&](const AuthChange& change) { events.push_back(change.event); });
    // The practice server creates no account for a link (an administrator does); the embedded backend does.
    if (world.isPostgres())
        world.createUser(u"neu@praxis-a.de"_s, u"geheim-N-123"_s);

    world.await(backend->signInWithOtp(u"neu@praxis-a.de"_s, u"de.lumrik.praxis://login-callback"_s));
    const std::vector<OutboxMail> mails = world.outbox();
    // Stops the test here on a wrong count, because the lines below index the first mail.
    ASSERT_EQ(mails.size(), 1u);
    EXPECT_EQ(mails[0].recipient, u"neu@praxis-a.de"_s);
    EXPECT_TRUE(mails[0].link.startsWith(u"de.lumrik.praxis://login-callback?token="_s)) << mails[0].link.toStdString();
    EXPECT_TRUE(mails[0].body.contains(mails[0].link));

    const AuthSession session = world.await(backend->sessionFromLink(mails[0].link));
    EXPECT_EQ(session.user.email, u"neu@praxis-a.de"_s);
    world.settle();
    // Asking for the mail raises no event; only redeeming the link does.
    EXPECT_EQ(events, std::vector<AuthChangeEvent>{AuthChangeEvent::SignedIn});

    // A fresh client redeems the link again, so the refusal is due to the spent link and not to a
    // session the client already holds.
    const auto reused = world.errorOf(world.newClient()->sessionFromLink(mails[0].link));
    ASSERT_TRUE(reused);
    EXPECT_EQ(reused->code, u"otp_expired"_s);

    if (world.isPostgres()) // past the cooldown of the address
        world.ownerStatement(u"DELETE FROM lumrik_private.link_requests"_s);
    world.await(backend->signInWithOtp(u"neu@praxis-a.de"_s, u"de.lumrik.praxis://login-callback"_s));
    // The server's link is aged by moving its stored expiry into the past, the embedded one by
    // moving the fake clock 3601 s, one second more than an hour.
    if (world.isPostgres())
        world.ownerStatement(u"UPDATE lumrik_private.links SET expires_at = now() - interval '1 second'"_s);
    else
        world.clock.advanceMicros(3601LL * 1'000'000);
    // Takes the mail sent last, whose link is still unused, so age alone explains the refusal.
    // Spent and outdated links share one code.
    const auto late = world.errorOf(world.newClient()->sessionFromLink(world.outbox().back().link));
    ASSERT_TRUE(late);
    EXPECT_EQ(late->code, u"otp_expired"_s);
}

TEST_P(BackendAuth, UpdatedPasswordReplacesTheOldOne)
{
    std::unique_ptr<BackendClient> backend = device(u"anna@praxis-c.de"_s);
    world.await(backend->signInWithPassword(u"anna@praxis-c.de"_s, password));
    EXPECT_EQ(world.errorOf(backend->updatePassword(u"kurz"_s))->code, u"weak_password"_s);
    world.await(backend->updatePassword(u"Ganz-Neu-2025"_s));

    // A second client without a session shows that the stored password itself has changed.
    std::unique_ptr<BackendClient> other = world.newClient();
    EXPECT_EQ(world.errorOf(other->signInWithPassword(u"anna@praxis-c.de"_s, password))->code, u"invalid_credentials"_s);
    EXPECT_FALSE(world.errorOf(other->signInWithPassword(u"anna@praxis-c.de"_s, u"Ganz-Neu-2025"_s)));
}

TEST_P(BackendAuth, SessionsNameTheUsersPracticeInTheirAppMetadataOnceTheUserBelongsToOne)
{
    std::unique_ptr<BackendClient> backend = world.newClient();
    // Calls createUser() directly instead of device(), because the profile row below needs the
    // user's id.
    const AuthUser user = world.createUser(u"carla@praxis-c.de"_s, password);
    const AuthSession before = world.await(backend->signInWithPassword(u"carla@praxis-c.de"_s, password));
    EXPECT_EQ(before.user.appMetadata, Row::object()) << "no practice yet";

    const Row office = world.insert(*world.service, u"office"_s, Row{{"name", "Praxis C"}});
    world.insert(*world.service, u"user_profile"_s, Row{{"uuid", user.id.toStdString()}, {"office_id", office["id"]}, {"role", "admin"}});
    EXPECT_EQ(backend->currentSession()->user.appMetadata, Row::object()) << "changes with the next session only";

    // The metadata is fixed when a session is issued, so the new profile shows up only after a
    // refresh. The exact comparison also shows that the profile's role is not carried along.
    const AuthSession refreshed = world.await(backend->refreshSession());
    EXPECT_EQ(refreshed.user.appMetadata, (Row{{"office_id", office["id"]}}));
    EXPECT_EQ(backend->currentSession()->user.appMetadata, refreshed.user.appMetadata);
}

TEST(LocalBackendAuth, PasswordsAndTokensAreNeverStoredLoggedOrRecordedInClear)
{
    Fixture f;
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString databasePath = dir.filePath(u"backend.db"_s);
    DevLogCapture log;
    QStringList secrets{password, password + u"-neu"_s};
    {
        // The backend lives in this inner block so that it is destroyed, and its file closed,
        // before the bytes are read below.
        LocalBackend backend(optionsFor(f.clock, f.scheduler, databasePath));
        backend.createUser(u"anna@praxis-a.de"_s, password);
        const AuthSession first = await(f.scheduler, backend.signInWithPassword(u"anna@praxis-a.de"_s, password));
        await(f.scheduler, backend.updatePassword(password + u"-neu"_s));
        const AuthSession refreshed = await(f.scheduler, backend.refreshSession());
        // The wrong password contains the real one, so a log line quoting this failed attempt
        // would be caught by the search too.
        errorOf(f.scheduler, backend.signInWithPassword(u"anna@praxis-a.de"_s, u"falsch-"_s + password));
        await(f.scheduler, backend.signInWithOtp(u"anna@praxis-a.de"_s, QString()));
        const QString link = backend.outbox().back().link;
        const QString linkToken = QUrlQuery(QUrl(link)).queryItemValue(u"token"_s);
        // An empty token is contained in every string and would make each search below fail for
        // the wrong reason.
        ASSERT_FALSE(linkToken.isEmpty());
        await(f.scheduler, backend.sessionFromLink(link));
        // Collects the tokens of all three sessions: from the password, from the refresh and from
        // the link.
        secrets << first.accessToken << first.refreshToken << refreshed.accessToken << refreshed.refreshToken
                << backend.currentSession()->accessToken << backend.currentSession()->refreshToken;
        for (const LoggedRequest& request : backend.controls().requests()) {
            const QString recorded = QString::fromStdString(request.params.dump()) + request.target;
            // The link's token is added for this search of recorded requests only; the file and
            // log searches below use the other secrets.
            for (const QString& secret : secrets + QStringList{linkToken})
                EXPECT_FALSE(recorded.contains(secret)) << request.operation.toStdString();
        }
    }
    const QByteArray stored = fileBytes(databasePath);
    ASSERT_FALSE(stored.isEmpty());
    for (const QString& secret : secrets)
        EXPECT_FALSE(stored.contains(secret.toUtf8())) << "stored in clear";
    // Shows that password records did reach the bytes searched, so the missing secrets are not
    // just missing data.
    EXPECT_TRUE(stored.contains("pbkdf2_sha256$1000$")) << "salted hashes with their iteration count";
    for (const QString& line : log.lines()) {
        for (const QString& secret : secrets)
            EXPECT_FALSE(line.contains(secret));
    }
}

TEST(LocalBackendAuth, TheSessionSurvivesARestartAndSaysWhichPracticeItIsIn)
{
    Fixture f;
    QTemporaryDir dir;
    const QString databasePath = dir.filePath(u"backend.db"_s);
    QString userId;
    qint64 officeId = 0;
    {
        // The first backend, with its service client, is gone at the end of this block, so the
        // second one opens the same path alone.
        LocalBackend backend(optionsFor(f.clock, f.scheduler, databasePath));
        std::unique_ptr<LocalBackend> service = backend.newServiceClient();
        userId = backend.createUser(u"anna@praxis-a.de"_s, password).id;
        officeId = await(f.scheduler, service->from(u"office"_s).insert(Row{{"name", "Praxis A"}}).single())["id"].get<qint64>();
        await(f.scheduler, service->from(u"user_profile"_s)
                               .insert(Row{{"uuid", userId.toStdString()}, {"office_id", officeId}, {"role", "admin"}})
                               .single());
        // Signs in after the office and profile exist; a session issued earlier would carry no
        // office_id.
        await(f.scheduler, backend.signInWithPassword(u"anna@praxis-a.de"_s, password));
    }
    LocalBackend reopened(optionsFor(f.clock, f.scheduler, databasePath));
    // Nobody signs in on this instance, so the session can only come from the database file. The
    // clock has not moved, so its access token is still valid for the select below.
    ASSERT_TRUE(reopened.currentSession());
    EXPECT_EQ(reopened.currentSession()->user.id, userId);
    EXPECT_EQ(reopened.currentSession()->user.appMetadata, (Row{{"office_id", officeId}}));
    EXPECT_FALSE(errorOf(f.scheduler, reopened.from(u"room"_s).select().execute()));
}
