#pragma once

// The fixture round trip every entity passes: one backend row per entity in tests/fixtures/entities/;
// reading it, writing it (encrypted where the table is) and reading that again gives the same fields, and
// the plain written row is the fixture itself (same keys, order and texts). Each group of entities lists
// its cases in its own test and runs them through checkFixtureRoundTrips.
#include <functional>
#include <span>
#include <string>
#include <vector>

#include <QString>
#include <gtest/gtest.h>

#include "app/data/crypto/entity_json_crypto.h"
#include "tests/support/fixtures.h"

namespace lumrik::test {

inline Row readEntityFixture(const char* name)
{
    return readFixtureRow(QStringLiteral("entities/") + QLatin1String(name));
}

struct EntityCase {
    const char* fixture;
    // The row as the entity writes it for the backend (encrypted where the table is).
    std::function<Row(const Row&)> readAndWrite;
    // That row made plain again.
    std::function<Row(const Row&)> plain;
    // Keys of the fixture that the entity reads but never writes.
    std::vector<std::string> readOnlyKeys;
};

template <class Entity>
Row writeEncrypted(const Row& row)
{
    return Entity::fromJson(row).toJson();
}

// The decrypted row without the e-mail blind index, which only the encrypted form carries.
inline Row decrypted(const QString& table, const Row& row)
{
    Row plain = decryptEntityJson(table, row);
    plain.erase("email_hash");
    return plain;
}

inline Row unchanged(const Row& row)
{
    return row;
}

// Call with a KeyConfigGuard in force.
inline void checkFixtureRoundTrips(std::span<const EntityCase> cases)
{
    for (const EntityCase& c : cases) {
        SCOPED_TRACE(c.fixture);
        Row fixture = readEntityFixture(c.fixture);

        const Row written = c.readAndWrite(fixture);
        const Row writtenAgain = c.readAndWrite(written);
        EXPECT_EQ(c.plain(writtenAgain).dump(2), c.plain(written).dump(2)) << "read -> write -> read";

        for (const std::string& key : c.readOnlyKeys)
            fixture.erase(key);
        EXPECT_EQ(c.plain(written).dump(2), fixture.dump(2)) << "every field is read and written back";
    }
}

} // namespace lumrik::test
