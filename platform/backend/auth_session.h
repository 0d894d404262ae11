#pragma once

#include <optional>

#include <QList>
#include <QString>
#include <QtGlobal>

#include "platform/values/row.h"

// The signed-in account as the backend's authentication knows it.
struct AuthUser {
    QString id; // stable user id (the `uuid` of the user's profile rows)
    QString email;
    // Set by the backend, not by the user: "office_id" names the practice the user belongs to (absent
    // while the user belongs to none).
    Row appMetadata = Row::object();
};

// An opaque session: the access token authorises requests until `expiresAtMicros`, the refresh token
// fetches a new access token.
struct AuthSession {
    QString accessToken;
    QString refreshToken;
    qint64 expiresAtMicros = 0; // microseconds since the epoch, UTC
    AuthUser user;
};

// One way the account can sign in ("email" for address and password).
struct AuthIdentity {
    QString id;
    QString provider;
};

// The answer to a registration. `identities` present and empty: the address already had an account, and
// nothing was created or sent. No session: the address must be confirmed through the mailed link first.
struct SignUpAnswer {
    std::optional<AuthUser> user;
    std::optional<QList<AuthIdentity>> identities;
    std::optional<AuthSession> session;
};

enum class AuthChangeEvent { InitialSession, SignedIn, SignedOut, TokenRefreshed, UserUpdated, PasswordRecovery };

struct AuthChange {
    AuthChangeEvent event = AuthChangeEvent::SignedIn;
    std::optional<AuthSession> session;
};

// Which sessions a sign-out ends: this one, every session of the user, or every other one.
enum class SignOutScope { Local, Global, Others };

QString authChangeEventName(AuthChangeEvent event);
