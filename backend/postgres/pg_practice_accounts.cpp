/*
 * Creates accounts on the server, either with a new practice or for one that exists. Both entry
 * points normalise the address and check what needs no server, then begin() opens a connection of
 * their own, outside the pool, with a transaction and a lock. createAccount() derives the password
 * key in this process and passes it to the server, and insertProfile() ties the account to an
 * office. COMMIT comes last; an exception before it goes through rollBack() and on to the caller.
 */
#include "backend/postgres/pg_practice_accounts.h"

#include <memory>

#include "backend/password_hash.h"
#include "platform/errors/errors.h"

using namespace Qt::StringLiterals;

namespace {

// Keeps two runs for one address from both finding it free.
constexpr const char* kLock = "SELECT pg_advisory_xact_lock(74270039)";

// The look-up in createAccount() compares the stored email exactly, so each address passes through
// here before it is searched for or stored.
QString addressOf(const QString& email)
{
    return email.trimmed().toLower();
}

// Opens the owner's connection and begins; the caller commits.
QCoro::Task<std::shared_ptr<PgConnection>> begin(PgServerAddress owner)
{
    // If BEGIN or the lock fails, the caller's pointer is still null and its rollBack() does
    // nothing; the connection is released with this coroutine.
    std::shared_ptr<PgConnection> connection = co_await PgConnection::open(owner.conninfo, owner.password, std::chrono::seconds(15));
    co_await connection->exec(QByteArrayLiteral("BEGIN"));
    // Has to follow BEGIN: the lock belongs to the transaction and ends with COMMIT or ROLLBACK,
    // whereas outside one it would end with its own statement. The key is fixed, so runs for
    // different addresses wait for each other too.
    co_await connection->exec(QByteArrayLiteral(kLock));
    co_return connection;
}

// Blocks because it is called from catch handlers, where C++ does not allow co_await. Its own
// BackendError is swallowed so that the caller's `throw;` passes on the first failure.
void rollBack(const std::shared_ptr<PgConnection>& connection)
{
    try {
        if (connection && !connection->isBroken() && connection->inTransaction())
            connection->execBlocking(QByteArrayLiteral("ROLLBACK"));
    } catch (const BackendError&) {
        // The connection closes with its last owner; the server rolls back what it ends.
    }
}

// The new account's id. Refuses an address that has an account already.
QCoro::Task<QString> createAccount(std::shared_ptr<PgConnection> connection, QString address, QString password)
{
    if (password.size() < 6)
        throw BackendError(u"the password needs at least 6 characters"_s, u"validation_failed"_s);
    // The transaction's lock is already held here, so another run of this code cannot add the
    // address between this query and create_user.
    const PgResult known = co_await connection->exec(QByteArrayLiteral("SELECT 1 FROM lumrik_private.users WHERE email = $1"),
                                                     pgParams(address.toUtf8()));
    if (known.rows() > 0)
        throw BackendError(u"an account for this address exists already"_s, u"email_exists"_s);
    const PgResult iterations = co_await connection->exec(QByteArrayLiteral("SELECT password_iterations FROM lumrik_private.settings"));
    const int count = iterations.rows() == 1 ? iterations.text(0, 0).toInt() : 0;
    const QByteArray salt = password_hash::newSalt();
    const QByteArray key = password_hash::derivedKey(password, salt, count);
    // Only the salt, the iteration count and the derived key are sent, never the password. The
    // count has to be the one the key was derived with, or the key could not be derived again from
    // the password.
    const PgResult answer = co_await connection->exec(
        QByteArrayLiteral("SELECT status, user_id FROM lumrik_api.create_user($1, $2, $3, $4)"),
        pgParams(address.toUtf8(), QByteArray::number(count), salt.toBase64(), key.toBase64()));
    // A refusal by create_user comes back as a row, not as an SQL error; its status becomes the
    // error's code. An answer without exactly one row counts as "validation_failed".
    if (answer.rows() != 1 || answer.text(0, 0) != u"ok") {
        const QString status = answer.rows() == 1 ? answer.text(0, 0) : u"validation_failed"_s;
        throw BackendError(u"the account was not created (%1)"_s.arg(status), status);
    }
    co_return answer.text(0, 1);
}

QCoro::Task<void> insertProfile(std::shared_ptr<PgConnection> connection, QString userId, qint64 officeId, QString address,
                                QString role)
{
    co_await connection->exec(QByteArrayLiteral("INSERT INTO public.user_profile (uuid, office_id, email, role, deleted) "
                                                "VALUES ($1, $2, $3, $4, false)"),
                              pgParams(userId.toUtf8(), QByteArray::number(officeId), address.toUtf8(), role.toUtf8()));
}

} // namespace

// Compares exactly, so "Admin" is not a role.
bool isPracticeRole(const QString& role)
{
    return role == u"admin" || role == u"therapist" || role == u"receptionist";
}

QCoro::Task<CreatedPractice> createPracticeWithAdmin(PgServerAddress owner, QString name, QString adminEmail, QString password)
{
    const QString address = addressOf(adminEmail);
    const QString practiceName = name.trimmed();
    if (practiceName.isEmpty())
        throw BackendError(u"the practice needs a name"_s, u"validation_failed"_s);
    std::shared_ptr<PgConnection> connection;
    try {
        connection = co_await begin(owner);
        CreatedPractice created;
        created.userId = co_await createAccount(connection, address, password);
        const PgResult office = co_await connection->exec(
            QByteArrayLiteral("INSERT INTO public.office (name, email, deleted) VALUES ($1, $2, false) RETURNING id"),
            pgParams(practiceName.toUtf8(), address.toUtf8()));
        created.officeId = office.text(0, 0).toLongLong();
        // Needs both ids from the steps before: the account's from createAccount() and the
        // office's from RETURNING.
        co_await insertProfile(connection, created.userId, created.officeId, address, u"admin"_s);
        co_await connection->exec(QByteArrayLiteral("COMMIT"));
        co_return created;
    } catch (...) {
        rollBack(connection);
        throw;
    }
}

QCoro::Task<AddedUser> addPracticeUser(PgServerAddress owner, QString email, QString password, std::optional<QString> role)
{
    const QString address = addressOf(email);
    // Checked even when an invitation would later make the role irrelevant. Only the first 40
    // characters of an unknown role go into the message.
    if (role && !isPracticeRole(*role))
        throw BackendError(u"unknown role \"%1\""_s.arg(role->left(40)), u"validation_failed"_s);
    std::shared_ptr<PgConnection> connection;
    try {
        connection = co_await begin(owner);
        const PgResult invited = co_await connection->exec(
            QByteArrayLiteral("SELECT 1 FROM public.office_invitation WHERE lower(btrim(email)) = $1 "
                              "AND accepted_at IS NULL AND deleted IS NOT TRUE AND office_id IS NOT NULL"),
            pgParams(address.toUtf8()));
        // Stays empty when an invitation is open, and then `role` is ignored. The refusals below
        // come before createAccount(), so no key is derived for a request that cannot succeed.
        std::optional<qint64> officeId;
        if (invited.rows() == 0) {
            if (!role)
                throw BackendError(u"no practice has invited this address"_s, u"no_invitation"_s);
            const PgResult offices = co_await connection->exec(QByteArrayLiteral("SELECT id FROM public.office WHERE deleted IS NOT TRUE"));
            if (offices.rows() != 1)
                throw BackendError(u"the server holds %1 practices, not one"_s.arg(offices.rows()), u"no_single_practice"_s,
                                   QString::number(offices.rows()));
            officeId = offices.text(0, 0).toLongLong();
        }
        AddedUser added;
        added.userId = co_await createAccount(connection, address, password);
        // officeId is set only after the check that a role was given, so `*role` holds a value
        // here.
        if (officeId) {
            co_await insertProfile(connection, added.userId, *officeId, address, *role);
            added.officeId = officeId;
        }
        co_await connection->exec(QByteArrayLiteral("COMMIT"));
        co_return added;
    } catch (...) {
        rollBack(connection);
        throw;
    }
}
