#pragma once

// The people of a practice server, made by its owner: the first practice with its administrator, and
// further accounts. Each runs in one transaction as the owner role, so a refusal leaves nothing behind. The
// server keeps only the digest of the password's PBKDF2 key, as a sign-in proves it.

#include <optional>

#include <QCoro/QCoroTask>
#include <QString>

#include "backend/postgres/pg_pool.h"

struct CreatedPractice {
    qint64 officeId = 0;
    QString userId;
};

// A new practice named `name` with a new account for `adminEmail` as its administrator. BackendError
// "email_exists" when the address has an account already, "validation_failed" for an unusable address,
// name or password.
QCoro::Task<CreatedPractice> createPracticeWithAdmin(PgServerAddress owner, QString name, QString adminEmail,
                                                     QString password);

struct AddedUser {
    QString userId;
    // Set when the account joined a practice here (through `role`); none when an open invitation of a
    // practice waits for it and the first sign-in accepts it.
    std::optional<qint64> officeId;
};

// A new account for `email`. With an open invitation for the address the account only is made: its first
// sign-in joins the inviting practice. Otherwise `role` ("admin", "therapist", "receptionist") puts it into
// the server's one practice. BackendError "email_exists", "validation_failed", "no_invitation" (no role
// given and no invitation) or "no_single_practice" (a role, but the server holds not one practice; the count
// in `details`).
QCoro::Task<AddedUser> addPracticeUser(PgServerAddress owner, QString email, QString password,
                                       std::optional<QString> role);

// Whether `role` is one a practice's user may have.
bool isPracticeRole(const QString& role);
