#pragma once

// Accounts and sessions of the embedded backend. Passwords are kept only as salted PBKDF2 hashes and
// access, refresh and link tokens only as SHA-256 digests. A sign-in link is written to the outbox table and
// never sent anywhere; being the mail itself, it holds its link in clear (single use, expiring).

#include <chrono>
#include <optional>
#include <vector>

#include <QString>

#include "backend/sqlite_database.h"
#include "platform/backend/auth_session.h"
#include "platform/backend/local_outbox.h"
#include "platform/time/clock.h"

struct LocalAuthSettings {
    std::chrono::seconds accessTokenLifetime{3600};
    std::chrono::seconds refreshTokenLifetime{std::chrono::hours(24 * 30)};
    std::chrono::seconds linkLifetime{3600};
    int passwordHashIterations = 210'000;
    // A registration waits for its address to be confirmed through the mailed link instead of signing in
    // at once.
    bool confirmSignUp = false;
};

// What a mailed link was sent for.
enum class AuthLinkKind { MagicLink, Signup, Recovery };

class LocalAuth {
public:
    // The user and session an access token stands for.
    struct Resolved {
        QString userId;
        QString email;
        qint64 sessionId = 0;
    };

    LocalAuth(SqliteDatabase& database, const Clock& clock, LocalAuthSettings settings);
    void createSchema();

    // Creates an account (the administration path of the backend); BackendError "email_exists" when taken.
    AuthUser createUser(const QString& email, const QString& password);

    AuthSession signInWithPassword(const QString& email, const QString& password);
    // Writes a one-time sign-in link for `email` to the outbox (creating the account when there is none).
    void requestLink(const QString& email, const QString& redirectTo);
    // Signs in with a mailed link of any kind (and so confirms the address); `kind` tells what it was for.
    AuthSession sessionFromLink(const QString& link, AuthLinkKind* kind = nullptr);
    // A registration: an address that has an account answers that user with no identities and no session,
    // and nothing changes. Otherwise the account is made and either signed in or, with confirmSignUp, left
    // unconfirmed with a confirmation mail in the outbox.
    SignUpAnswer signUp(const QString& email, const QString& password, const QString& redirectTo);
    // Mails the confirmation link again to an account still waiting for it; nothing for other addresses.
    void resendConfirmation(const QString& email, const QString& redirectTo);
    // Mails a password-recovery link to an existing account; nothing for an unknown address, so that the
    // answer does not tell which addresses have accounts.
    void requestRecovery(const QString& email, const QString& redirectTo);
    AuthSession refresh(const QString& refreshToken);
    // New tokens for a session that is still valid (a client restoring its session after a restart).
    std::optional<AuthSession> resume(qint64 sessionId);

    // BackendError "PGRST301" for an expired token, "session_not_found" for an unknown or ended one.
    Resolved resolve(const QString& accessToken) const;
    std::optional<Resolved> tryResolve(const QString& accessToken) const;

    void signOut(const QString& accessToken, SignOutScope scope);
    AuthUser updatePassword(const QString& accessToken, const QString& newPassword);

    std::vector<OutboxMail> outbox() const;
    // Whether an account has this id.
    bool hasUser(const QString& userId) const;
    // True once for an account made by a registration or by a sign-in link of a new address, and false
    // from then on (and always for accounts made through createUser): such an account gets a practice of
    // its own with its first session.
    bool takeNewcomer(const QString& userId);
    // Ends every session of the account and removes it with its open sign-in links.
    void deleteUser(const QString& userId);
    // Ends every session of the account; the account stays.
    void endSessions(const QString& userId);

private:
    AuthSession startSession(const QString& userId, const QString& email);
    AuthSession issueTokens(qint64 sessionId, const QString& userId, const QString& email);
    // A single-use link of `kind` for the user, written to the outbox as a mail.
    void mailLink(const AuthUser& user, AuthLinkKind kind, const QString& redirectTo);
    bool awaitsConfirmation(const QString& userId) const;
    void markNewcomer(const QString& userId);
    std::optional<AuthUser> userByEmail(const QString& email, QString* passwordHash = nullptr) const;
    void checkPassword(const QString& password) const;
    qint64 now() const { return clock_.nowMicros(); }

    SqliteDatabase& db_;
    const Clock& clock_;
    LocalAuthSettings settings_;
    QString dummyHash_; // checked for unknown addresses so that they take as long as known ones
};

// The address as accounts are keyed: trimmed, lower case.
QString normalisedEmail(const QString& email);
