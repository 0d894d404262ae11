/*
 * Picks the PIN for a table row, hashes it with a fresh salt, and detects rows that already hold
 * one and practices flagged as test.
 */
#include "backend/test_practice_pins.h"

#include "backend/password_hash.h"
#include "backend/sqlite_database.h"
#include "platform/crypto/pin_hash.h"

using namespace Qt::StringLiterals;

namespace test_practice {

namespace {

QString textOf(const Row& row, const char* key)
{
    // A missing key, a null or a number all read as empty text.
    const Row value = row.is_object() ? row.value(key, Row()) : Row();
    return value.is_string() ? rowString(value) : QString();
}

} // namespace

QString pinOf(const QString& table, const Row& row)
{
    if (table != u"user_profile")
        return kPin;
    const QString role = textOf(row, "role").trimmed().toLower();
    // " Therapist " yields kPin; a missing or unknown role yields kAdminPin.
    return role == u"therapist" || role == u"receptionist" ? kPin : kAdminPin;
}

SaltedPin salted(const QString& pin)
{
    // The hash covers this text, not the 16 raw bytes, so keep both together.
    const QString salt = QString::fromLatin1(secureRandomBytes(16).toBase64(QByteArray::Base64UrlEncoding));
    return {pin_hash::hash(pin, salt), salt};
}

bool hasPin(const Row& row, const char* hashKey, const char* saltKey)
{
    // A hash without its salt counts as no PIN.
    return !textOf(row, hashKey).isEmpty() && !textOf(row, saltKey).isEmpty();
}

bool isTestPractice(SqliteDatabase& database, qint64 officeId)
{
    SqliteQuery query =
        database.query(u"SELECT 1 FROM \"public_config\" WHERE \"office_id\" = ? AND \"is_test_practice\" = 1 LIMIT 1"_s);
    query.bind(1, std::int64_t(officeId));
    // No matching row means false.
    return query.next();
}

} // namespace test_practice
