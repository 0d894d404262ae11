/*
 * Keeps accounts, sessions and mailed links in SQLite tables and hands out tokens for them.
 * Signing in by password, by link or by a registration that needs no confirmation ends in
 * startSession, which inserts a session row, and issueTokens, which fills it with the digests of
 * new tokens; refresh and resume give new tokens to an existing row. A token in clear leaves
 * through the returned AuthSession or the outbox mail, and lookups hash what they are given and
 * compare digests. The tables come from createSchema, which has to run before the other methods.
 */
#include "backend/local_auth.h"

#include <QUrl>
#include <QUrlQuery>
#include <QUuid>

#include "backend/password_hash.h"
#include "platform/errors/errors.h"

using namespace Qt::StringLiterals;

namespace {

// The clock counts in microseconds and the settings in seconds, so lifetimes are multiplied by
// this: 3600 s become 3'600'000'000.
constexpr qint64 microsPerSecond = 1'000'000;

// One error for an unknown address, an account without a password and a wrong password, so the
// answer does not tell them apart.
BackendError invalidCredentials()
{
    return BackendError(u"Invalid login credentials"_s, u"invalid_credentials"_s);
}

// These words go into the link's "type" parameter and, except for magic links, into
// _auth_link_kinds. sessionFromLink compares with the same words, so a change here needs the same
// change there.
QString linkKindName(AuthLinkKind kind)
{
    switch (kind) {
    case AuthLinkKind::Signup:
        return u"signup"_s;
    case AuthLinkKind::Recovery:
        return u"recovery"_s;
    case AuthLinkKind::MagicLink:
        break;
    }
    return u"magiclink"_s;
}

BackendError invalidAddress()
{
    return BackendError(u"Unable to validate email address: invalid format"_s, u"validation_failed"_s);
}

// Stands for an unknown access token as well as for a session that was ended; resolve does not
// tell the two apart.
BackendError sessionNotFound()
{
    return BackendError(u"Session not found"_s, u"session_not_found"_s,
                         u"The session has ended; sign in again."_s);
}

// Looks in the query first and then in the fragment, so "?token=x" and "#token=x" both give "x".
// Without a token the result is empty, which sessionFromLink refuses.
QString tokenFromLink(const QString& link)
{
    const QUrl url(link);
    for (const QString& part : {url.query(), url.fragment()}) {
        const QUrlQuery query(part);
        // Decoded in full, because the digest was taken over the token as it was before URL
        // encoding.
        if (query.hasQueryItem(u"token"_s))
            return query.queryItemValue(u"token"_s, QUrl::FullyDecoded);
    }
    return {};
}

} // namespace

// Applied both when an account is stored and when it is looked up. The UNIQUE constraint on the
// email column compares exact text, so an address stored without this step could exist twice and
// would not be found.
QString normalisedEmail(const QString& email)
{
    return email.trimmed().toLower();
}

LocalAuth::LocalAuth(SqliteDatabase& database, const Clock& clock, LocalAuthSettings settings)
    : db_(database), clock_(clock), settings_(settings)
{
}

// Can run at every start, since existing tables are left alone. For the same reason a column added
// to one of these statements does not reach a table that already exists; new facts about a link or
// user therefore get a table of their own.
void LocalAuth::createSchema()
{
    // The password hash may be NULL: an account made by requestLink has no password yet.
    db_.exec(u"CREATE TABLE IF NOT EXISTS \"_auth_users\" (\"id\" TEXT PRIMARY KEY, \"email\" TEXT NOT NULL UNIQUE, "
             "\"password_hash\" TEXT, \"created_at\" INTEGER NOT NULL, \"updated_at\" INTEGER NOT NULL)"_s);
    // A NULL "ended_at" marks an open session. Ended sessions keep their row, and the lookups
    // filter them out.
    db_.exec(u"CREATE TABLE IF NOT EXISTS \"_auth_sessions\" (\"id\" INTEGER PRIMARY KEY AUTOINCREMENT, "
             "\"user_id\" TEXT NOT NULL, \"access_digest\" TEXT NOT NULL UNIQUE, \"refresh_digest\" TEXT NOT NULL UNIQUE, "
             "\"access_expires_at\" INTEGER NOT NULL, \"refresh_expires_at\" INTEGER NOT NULL, "
             "\"created_at\" INTEGER NOT NULL, \"ended_at\" INTEGER)"_s);
    // A NULL "used_at" marks a link that has not been opened.
    db_.exec(u"CREATE TABLE IF NOT EXISTS \"_auth_links\" (\"digest\" TEXT PRIMARY KEY, \"user_id\" TEXT NOT NULL, "
             "\"expires_at\" INTEGER NOT NULL, \"used_at\" INTEGER)"_s);
    // Beside the tables above, so that data folders made before registration existed keep working.
    db_.exec(u"CREATE TABLE IF NOT EXISTS \"_auth_link_kinds\" (\"digest\" TEXT PRIMARY KEY, \"kind\" TEXT NOT NULL)"_s);
    // In this table and the next the mere presence of a row is the flag; clearing it means
    // deleting the row.
    db_.exec(u"CREATE TABLE IF NOT EXISTS \"_auth_unconfirmed\" (\"user_id\" TEXT PRIMARY KEY)"_s);
    db_.exec(u"CREATE TABLE IF NOT EXISTS \"_auth_newcomers\" (\"user_id\" TEXT PRIMARY KEY)"_s);
    db_.exec(u"CREATE TABLE IF NOT EXISTS \"_mail_outbox\" (\"id\" INTEGER PRIMARY KEY AUTOINCREMENT, "
             "\"recipient\" TEXT NOT NULL, \"subject\" TEXT NOT NULL, \"body\" TEXT NOT NULL, \"link\" TEXT, "
             "\"created_at\" INTEGER NOT NULL)"_s);
}

// Counts UTF-16 units: "abc12" with 5 is refused, "abc123" with 6 passes. It runs when a password
// is set, not at sign-in, so raising the limit locks out no existing account.
void LocalAuth::checkPassword(const QString& password) const
{
    if (password.size() < 6)
        throw BackendError(u"Password should be at least 6 characters."_s, u"weak_password"_s);
}

// Normalises the address itself, so callers may pass it raw. The hash is handed out only on
// request and is left untouched when no account is found; signInWithPassword reads an empty one as
// no password.
std::optional<AuthUser> LocalAuth::userByEmail(const QString& email, QString* passwordHash) const
{
    SqliteQuery query = db_.query(u"SELECT \"id\", \"email\", \"password_hash\" FROM \"_auth_users\" WHERE \"email\" = ?"_s);
    query.bind(1, normalisedEmail(email));
    if (!query.next())
        return std::nullopt;
    if (passwordHash)
        *passwordHash = query.text(2);
    return AuthUser{query.text(0), query.text(1)};
}

bool LocalAuth::hasUser(const QString& userId) const
{
    SqliteQuery query = db_.query(u"SELECT 1 FROM \"_auth_users\" WHERE \"id\" = ?"_s);
    query.bind(1, userId);
    return query.next();
}

// OR IGNORE makes a second mark for the same user harmless instead of a primary key error.
void LocalAuth::markNewcomer(const QString& userId)
{
    SqliteQuery query = db_.query(u"INSERT OR IGNORE INTO \"_auth_newcomers\" (\"user_id\") VALUES (?)"_s);
    query.bind(1, userId);
    query.run();
}

// Deletes and reports in one statement: the call that removes the row gets true, and a repeated
// call finds none and gets false.
bool LocalAuth::takeNewcomer(const QString& userId)
{
    SqliteQuery query = db_.query(u"DELETE FROM \"_auth_newcomers\" WHERE \"user_id\" = ? RETURNING \"user_id\""_s);
    query.bind(1, userId);
    const bool taken = query.next();
    if (taken)
        query.run(); // to its end, so that the statement is complete
    return taken;
}

// Touches open sessions only, so a session that ended earlier keeps its original time.
void LocalAuth::endSessions(const QString& userId)
{
    SqliteQuery sessions = db_.query(u"UPDATE \"_auth_sessions\" SET \"ended_at\" = ? WHERE \"ended_at\" IS NULL AND \"user_id\" = ?"_s);
    sessions.bind(1, std::int64_t(now()));
    sessions.bind(2, userId);
    sessions.run();
}

// The session rows stay, marked as ended. Token lookups join _auth_users, so they find nothing for
// the user once the account row is gone.
void LocalAuth::deleteUser(const QString& userId)
{
    endSessions(userId);
    SqliteQuery links = db_.query(u"DELETE FROM \"_auth_links\" WHERE \"user_id\" = ?"_s);
    links.bind(1, userId);
    links.run();
    SqliteQuery user = db_.query(u"DELETE FROM \"_auth_users\" WHERE \"id\" = ?"_s);
    user.bind(1, userId);
    user.run();
}

// Address, password and uniqueness are checked before the insert, so a refused call writes
// nothing. The account is neither a newcomer nor unconfirmed and can sign in at once; signUp adds
// those marks itself.
AuthUser LocalAuth::createUser(const QString& email, const QString& password)
{
    const QString address = normalisedEmail(email);
    if (address.isEmpty() || !address.contains(u'@'))
        throw BackendError(u"Unable to validate email address: invalid format"_s, u"validation_failed"_s);
    checkPassword(password);
    if (userByEmail(address))
        throw BackendError(u"A user with this email address has already been registered"_s, u"email_exists"_s);
    const AuthUser user{QUuid::createUuid().toString(QUuid::WithoutBraces), address};
    SqliteQuery query = db_.query(u"INSERT INTO \"_auth_users\" (\"id\", \"email\", \"password_hash\", \"created_at\", "
                                  "\"updated_at\") VALUES (?, ?, ?, ?, ?)"_s);
    query.bind(1, user.id);
    query.bind(2, user.email);
    query.bind(3, password_hash::create(password, settings_.passwordHashIterations));
    query.bind(4, std::int64_t(now()));
    query.bind(5, std::int64_t(now()));
    query.run();
    return user;
}

AuthSession LocalAuth::signInWithPassword(const QString& email, const QString& password)
{
    QString stored;
    const std::optional<AuthUser> user = userByEmail(email, &stored);
    // Also taken by accounts without a password. The verification below is run for its duration
    // and its result is dropped.
    if (!user || stored.isEmpty()) {
        // Built at the first such attempt and then kept, so later ones pay for one verification
        // and not for a new hash too.
        if (dummyHash_.isEmpty())
            dummyHash_ = password_hash::create(u"not a password"_s, settings_.passwordHashIterations);
        password_hash::verify(password, dummyHash_);
        throw invalidCredentials();
    }
    if (!password_hash::verify(password, stored))
        throw invalidCredentials();
    // Asked after the password has matched, so only someone who knows the password learns that the
    // address is unconfirmed.
    if (awaitsConfirmation(user->id))
        throw BackendError(u"Email not confirmed"_s, u"email_not_confirmed"_s);
    return startSession(user->id, user->email);
}

void LocalAuth::requestLink(const QString& email, const QString& redirectTo)
{
    const QString address = normalisedEmail(email);
    if (address.isEmpty() || !address.contains(u'@'))
        throw BackendError(u"Unable to validate email address: invalid format"_s, u"validation_failed"_s);
    std::optional<AuthUser> user = userByEmail(address);
    // The new account has no password hash, so password sign-in refuses it until updatePassword
    // sets one. It is marked as a newcomer here, though its first session starts only when the
    // link is opened.
    if (!user) {
        user = AuthUser{QUuid::createUuid().toString(QUuid::WithoutBraces), address};
        SqliteQuery insert = db_.query(u"INSERT INTO \"_auth_users\" (\"id\", \"email\", \"password_hash\", "
                                       "\"created_at\", \"updated_at\") VALUES (?, ?, NULL, ?, ?)"_s);
        insert.bind(1, user->id);
        insert.bind(2, user->email);
        insert.bind(3, std::int64_t(now()));
        insert.bind(4, std::int64_t(now()));
        insert.run();
        markNewcomer(user->id);
    }
    mailLink(*user, AuthLinkKind::MagicLink, redirectTo);
}

// Stores the digest of a new token, builds the link around the token and writes the mail. Earlier
// links of the user are not touched and stay usable until opened or expired.
void LocalAuth::mailLink(const AuthUser& user, AuthLinkKind kind, const QString& redirectTo)
{
    const QString token = newOpaqueToken(u"lbl_"_s);
    SqliteQuery link = db_.query(u"INSERT INTO \"_auth_links\" (\"digest\", \"user_id\", \"expires_at\") VALUES (?, ?, ?)"_s);
    link.bind(1, tokenDigest(token));
    link.bind(2, user.id);
    link.bind(3, std::int64_t(now() + settings_.linkLifetime.count() * microsPerSecond));
    link.run();
    // Magic links get no row here, and sessionFromLink reads a missing row as a magic link. That
    // also covers links written before this table existed.
    if (kind != AuthLinkKind::MagicLink) {
        SqliteQuery marked = db_.query(u"INSERT INTO \"_auth_link_kinds\" (\"digest\", \"kind\") VALUES (?, ?)"_s);
        marked.bind(1, tokenDigest(token));
        marked.bind(2, linkKindName(kind));
        marked.run();
    }

    // Without a target the link opens the app through its own URL scheme.
    QUrl url(redirectTo.isEmpty() ? u"de.lumrik.praxis://login-callback"_s : redirectTo);
    // Starts from the parameters the target already has, so they survive: "?a=1" becomes
    // "?a=1&token=...&type=recovery".
    QUrlQuery query(url);
    query.addQueryItem(u"token"_s, token);
    query.addQueryItem(u"type"_s, linkKindName(kind));
    url.setQuery(query);
    const QString linkText = url.toString(QUrl::FullyEncoded);
    QString subject;
    QString text;
    // The texts name 60 minutes in fixed words, which is the default linkLifetime of 3600 seconds;
    // a change of that default has to be carried over here.
    switch (kind) {
    case AuthLinkKind::MagicLink:
        subject = u"Dein Anmeldelink"_s;
        text = u"Mit diesem Link meldest du dich an (einmal verwendbar, 60 Minuten gültig):\n"_s;
        break;
    case AuthLinkKind::Signup:
        subject = u"Bestätige deine Registrierung"_s;
        text = u"Mit diesem Link bestätigst du deine E-Mail-Adresse und meldest dich an (einmal verwendbar, "
               "60 Minuten gültig):\n"_s;
        break;
    case AuthLinkKind::Recovery:
        subject = u"Passwort festlegen"_s;
        text = u"Mit diesem Link legst du ein neues Passwort fest (einmal verwendbar, 60 Minuten gültig):\n"_s;
        break;
    }
    // The link is stored twice: at the end of the body for a reader, and alone in its own column
    // for code that would otherwise have to cut it out of the text.
    SqliteQuery mail = db_.query(u"INSERT INTO \"_mail_outbox\" (\"recipient\", \"subject\", \"body\", \"link\", "
                                 "\"created_at\") VALUES (?, ?, ?, ?, ?)"_s);
    mail.bind(1, user.email);
    mail.bind(2, subject);
    mail.bind(3, text + linkText);
    mail.bind(4, linkText);
    mail.bind(5, std::int64_t(now()));
    mail.run();
}

bool LocalAuth::awaitsConfirmation(const QString& userId) const
{
    SqliteQuery query = db_.query(u"SELECT 1 FROM \"_auth_unconfirmed\" WHERE \"user_id\" = ?"_s);
    query.bind(1, userId);
    return query.next();
}

// The password is checked before the address is looked up, so a weak one gets the same error
// whether or not the account exists.
SignUpAnswer LocalAuth::signUp(const QString& email, const QString& password, const QString& redirectTo)
{
    const QString address = normalisedEmail(email);
    if (address.isEmpty() || !address.contains(u'@'))
        throw invalidAddress();
    checkPassword(password);
    if (const std::optional<AuthUser> existing = userByEmail(address))
        return SignUpAnswer{AuthUser{existing->id, existing->email}, QList<AuthIdentity>{}, std::nullopt};
    const AuthUser user = createUser(address, password);
    // Set in both cases below, because with confirmation the first session comes later, through
    // the link.
    markNewcomer(user.id);
    SignUpAnswer answer{user, QList<AuthIdentity>{AuthIdentity{user.id, u"email"_s}}, std::nullopt};
    if (!settings_.confirmSignUp) {
        answer.session = startSession(user.id, user.email);
        return answer;
    }
    // Blocks password sign-in until sessionFromLink deletes the row, which it does for a link of
    // any kind.
    SqliteQuery pending = db_.query(u"INSERT INTO \"_auth_unconfirmed\" (\"user_id\") VALUES (?)"_s);
    pending.bind(1, user.id);
    pending.run();
    mailLink(user, AuthLinkKind::Signup, redirectTo);
    return answer;
}

// A malformed address is an error, while an unknown or already confirmed one returns silently.
void LocalAuth::resendConfirmation(const QString& email, const QString& redirectTo)
{
    const QString address = normalisedEmail(email);
    if (address.isEmpty() || !address.contains(u'@'))
        throw invalidAddress();
    const std::optional<AuthUser> user = userByEmail(address);
    if (user && awaitsConfirmation(user->id))
        mailLink(*user, AuthLinkKind::Signup, redirectTo);
}

// Changes nothing in the account. Opening the link gives a session, and updatePassword then takes
// that session's access token.
void LocalAuth::requestRecovery(const QString& email, const QString& redirectTo)
{
    const QString address = normalisedEmail(email);
    if (address.isEmpty() || !address.contains(u'@'))
        throw invalidAddress();
    if (const std::optional<AuthUser> user = userByEmail(address))
        mailLink(*user, AuthLinkKind::Recovery, redirectTo);
}

AuthSession LocalAuth::sessionFromLink(const QString& link, AuthLinkKind* kind)
{
    const QString token = tokenFromLink(link);
    SqliteQuery query = db_.query(
        u"SELECT l.\"user_id\", l.\"expires_at\", l.\"used_at\", u.\"email\" FROM \"_auth_links\" l "
        "JOIN \"_auth_users\" u ON u.\"id\" = l.\"user_id\" WHERE l.\"digest\" = ?"_s);
    query.bind(1, tokenDigest(token));
    // The order matters: the columns are read only after next() has found a row. An expiry equal
    // to the current time already counts as expired. Missing, unknown, used and expired links
    // share one error.
    if (token.isEmpty() || !query.next() || !query.isNull(2) || query.integer(1) <= now())
        throw BackendError(u"Email link is invalid or has expired"_s, u"otp_expired"_s);
    const QString userId = query.text(0);
    const QString email = query.text(3);
    // Marked before the session starts, so the same link is refused the next time.
    SqliteQuery used = db_.query(u"UPDATE \"_auth_links\" SET \"used_at\" = ? WHERE \"digest\" = ?"_s);
    used.bind(1, std::int64_t(now()));
    used.bind(2, tokenDigest(token));
    used.run();
    // Whoever opens a mailed link owns the address.
    SqliteQuery confirmed = db_.query(u"DELETE FROM \"_auth_unconfirmed\" WHERE \"user_id\" = ?"_s);
    confirmed.bind(1, userId);
    confirmed.run();
    // The kind is looked up only for callers that ask for it; a stored word other than "recovery"
    // or "signup" counts as a magic link.
    if (kind) {
        *kind = AuthLinkKind::MagicLink;
        SqliteQuery marked = db_.query(u"SELECT \"kind\" FROM \"_auth_link_kinds\" WHERE \"digest\" = ?"_s);
        marked.bind(1, tokenDigest(token));
        if (marked.next()) {
            const QString name = marked.text(0);
            *kind = name == u"recovery"_s ? AuthLinkKind::Recovery
                  : name == u"signup"_s   ? AuthLinkKind::Signup
                                          : AuthLinkKind::MagicLink;
        }
    }
    return startSession(userId, email);
}

AuthSession LocalAuth::startSession(const QString& userId, const QString& email)
{
    // Placeholder digests, replaced by issueTokens at once; they keep the UNIQUE columns filled.
    SqliteQuery query = db_.query(u"INSERT INTO \"_auth_sessions\" (\"user_id\", \"access_digest\", \"refresh_digest\", "
                                  "\"access_expires_at\", \"refresh_expires_at\", \"created_at\") VALUES (?, ?, ?, 0, 0, ?)"_s);
    query.bind(1, userId);
    // Random text and not a constant, since two rows with the same placeholder would break the
    // UNIQUE columns.
    query.bind(2, newOpaqueToken(u"pending_"_s));
    query.bind(3, newOpaqueToken(u"pending_"_s));
    query.bind(4, std::int64_t(now()));
    query.run();
    // The row id has to be read before another insert on this connection replaces it.
    return issueTokens(db_.lastInsertId(), userId, email);
}

// Overwrites both digests of the row, so the previous access and refresh tokens stop working at
// once. Both lifetimes start again from now: with the defaults, a session refreshed at least every
// 30 days does not run out.
AuthSession LocalAuth::issueTokens(qint64 sessionId, const QString& userId, const QString& email)
{
    AuthSession session;
    session.accessToken = newOpaqueToken(u"lba_"_s);
    session.refreshToken = newOpaqueToken(u"lbr_"_s);
    session.expiresAtMicros = now() + settings_.accessTokenLifetime.count() * microsPerSecond;
    session.user = AuthUser{userId, email};
    SqliteQuery query = db_.query(u"UPDATE \"_auth_sessions\" SET \"access_digest\" = ?, \"refresh_digest\" = ?, "
                                  "\"access_expires_at\" = ?, \"refresh_expires_at\" = ? WHERE \"id\" = ?"_s);
    query.bind(1, tokenDigest(session.accessToken));
    query.bind(2, tokenDigest(session.refreshToken));
    query.bind(3, std::int64_t(session.expiresAtMicros));
    query.bind(4, std::int64_t(now() + settings_.refreshTokenLifetime.count() * microsPerSecond));
    query.bind(5, std::int64_t(sessionId));
    query.run();
    return session;
}

// Each refresh token works once, because issueTokens replaces its digest. An empty, unknown, ended
// or expired one gets the same error, and the column checks rely on next() having succeeded first.
AuthSession LocalAuth::refresh(const QString& refreshToken)
{
    SqliteQuery query = db_.query(
        u"SELECT s.\"id\", s.\"user_id\", u.\"email\", s.\"refresh_expires_at\", s.\"ended_at\" FROM \"_auth_sessions\" s "
        "JOIN \"_auth_users\" u ON u.\"id\" = s.\"user_id\" WHERE s.\"refresh_digest\" = ?"_s);
    query.bind(1, tokenDigest(refreshToken));
    if (refreshToken.isEmpty() || !query.next() || !query.isNull(4) || query.integer(3) <= now())
        throw BackendError(u"Invalid Refresh Token: Refresh Token Not Found"_s, u"refresh_token_not_found"_s);
    const qint64 sessionId = query.integer(0);
    const QString userId = query.text(1);
    const QString email = query.text(2);
    return issueTokens(sessionId, userId, email);
}

// Works from the row id alone, since the database holds digests and cannot give the old tokens
// back. An ended or expired session gives no value instead of an error.
std::optional<AuthSession> LocalAuth::resume(qint64 sessionId)
{
    SqliteQuery query = db_.query(
        u"SELECT s.\"user_id\", u.\"email\" FROM \"_auth_sessions\" s JOIN \"_auth_users\" u ON u.\"id\" = s.\"user_id\" "
        "WHERE s.\"id\" = ? AND s.\"ended_at\" IS NULL AND s.\"refresh_expires_at\" > ?"_s);
    query.bind(1, std::int64_t(sessionId));
    query.bind(2, std::int64_t(now()));
    if (!query.next())
        return std::nullopt;
    const QString userId = query.text(0);
    const QString email = query.text(1);
    return issueTokens(sessionId, userId, email);
}

// Turns a refused token into no value; exceptions other than BackendError still reach the caller.
std::optional<LocalAuth::Resolved> LocalAuth::tryResolve(const QString& accessToken) const
{
    try {
        return resolve(accessToken);
    } catch (const BackendError&) {
        return std::nullopt;
    }
}

LocalAuth::Resolved LocalAuth::resolve(const QString& accessToken) const
{
    SqliteQuery query = db_.query(
        u"SELECT s.\"id\", s.\"user_id\", u.\"email\", s.\"access_expires_at\", s.\"ended_at\" FROM \"_auth_sessions\" s "
        "JOIN \"_auth_users\" u ON u.\"id\" = s.\"user_id\" WHERE s.\"access_digest\" = ?"_s);
    query.bind(1, tokenDigest(accessToken));
    // Checked before the expiry, so an ended session is reported as not found even when its token
    // has expired too. The expiry error is left for sessions where a refresh can help.
    if (!query.next() || !query.isNull(4))
        throw sessionNotFound();
    if (query.integer(3) <= now())
        throw BackendError(u"JWT expired"_s, u"PGRST301"_s, u"The access token has expired; refresh the session."_s);
    return Resolved{query.text(1), query.text(2), query.integer(0)};
}

// Resolves the token first, so an expired or unknown one throws before any session is ended.
void LocalAuth::signOut(const QString& accessToken, SignOutScope scope)
{
    const Resolved who = resolve(accessToken);
    QString where;
    // For a user with sessions 4, 5 and 6 and the token of 5, Local ends 5, Global ends all three
    // and Others ends 4 and 6.
    switch (scope) {
    case SignOutScope::Local:
        where = u"\"id\" = ?"_s;
        break;
    case SignOutScope::Global:
        where = u"\"user_id\" = ?"_s;
        break;
    case SignOutScope::Others:
        where = u"\"user_id\" = ? AND \"id\" <> ?"_s;
        break;
    }
    SqliteQuery query = db_.query(u"UPDATE \"_auth_sessions\" SET \"ended_at\" = ? WHERE \"ended_at\" IS NULL AND "_s + where);
    query.bind(1, std::int64_t(now()));
    // The bindings follow the placeholders of the chosen condition: Local has the session id in
    // second place, the other two the user id, and Others adds the session to spare as a third.
    if (scope == SignOutScope::Local) {
        query.bind(2, std::int64_t(who.sessionId));
    } else {
        query.bind(2, who.userId);
        if (scope == SignOutScope::Others)
            query.bind(3, std::int64_t(who.sessionId));
    }
    query.run();
}

// Also gives a first password to an account that was made by a sign-in link.
AuthUser LocalAuth::updatePassword(const QString& accessToken, const QString& newPassword)
{
    const Resolved who = resolve(accessToken);
    checkPassword(newPassword);
    SqliteQuery query = db_.query(u"UPDATE \"_auth_users\" SET \"password_hash\" = ?, \"updated_at\" = ? WHERE \"id\" = ?"_s);
    query.bind(1, password_hash::create(newPassword, settings_.passwordHashIterations));
    query.bind(2, std::int64_t(now()));
    query.bind(3, who.userId);
    query.run();
    return AuthUser{who.userId, who.email};
}

std::vector<OutboxMail> LocalAuth::outbox() const
{
    std::vector<OutboxMail> mails;
    // The ids grow with each insert, so this is the order in which the mails were written.
    SqliteQuery query = db_.query(u"SELECT \"id\", \"recipient\", \"subject\", \"body\", \"link\", \"created_at\" "
                                  "FROM \"_mail_outbox\" ORDER BY \"id\""_s);
    while (query.next())
        mails.push_back(OutboxMail{query.integer(0), query.text(1), query.text(2), query.text(3), query.text(4),
                                   query.integer(5)});
    return mails;
}
