#pragma once

// The known PINs of a test practice, shared by its set-up and by every row written into it later: a person
// of a test practice without a PIN of their own gets an ordinary salted hash of "294716" (an administrator's
// profile) or "0862" (other profiles, the therapists, the questionnaire), so the lock screen's "Testpraxis —
// PIN: …" stays true for people added after the practice was marked.

#include <QString>

#include "platform/values/row.h"

class SqliteDatabase;

namespace test_practice {

inline const QString kAdminPin = QStringLiteral("294716");
inline const QString kPin = QStringLiteral("0862");

// The PIN of a row of `table` ("user_profile" reads its "role": anything but "therapist" and
// "receptionist" is an administrator's); kPin for every other table.
QString pinOf(const QString& table, const Row& row);

// A fresh salt and the hash of `pin` with it.
struct SaltedPin {
    QString hash;
    QString salt;
};
SaltedPin salted(const QString& pin);

// Hash and salt of the row both non-empty text.
bool hasPin(const Row& row, const char* hashKey, const char* saltKey);

// Whether practice `officeId` is marked as test practice in the embedded backend's store.
bool isTestPractice(SqliteDatabase& database, qint64 officeId);

} // namespace test_practice
