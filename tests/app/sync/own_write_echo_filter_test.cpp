// The echo filter: a remembered own write matches one realtime event with the same table, id and instant.
#include <gtest/gtest.h>

#include "app/data/services/universal/own_write_echo_filter.h"

namespace {

// These tests give rows to remember and then ask isEcho about rows built the same way, so each
// expectation shows what part of a write decides a match. The helper write takes both values as
// JSON, not as typed arguments, which lets a case pass an id as text or a time as a number. A
// match uses up the remembered write, so the order of calls within a test matters.
Row write(Row id, Row updatedAt)
{
    return Row{{"id", std::move(id)}, {"updated_at", std::move(updatedAt)}, {"name", "Raum"}};
}

} // namespace

TEST(OwnWriteEchoFilter, MatchesTheSameInstantOnce)
{
    OwnWriteEchoFilter filter;
    filter.remember(QStringLiteral("room"), write(5, "2024-05-06T10:00:00.123456Z"));

    // These three misses must leave the remembered write in place, or the match after them would
    // fail.
    EXPECT_FALSE(filter.isEcho(QStringLiteral("patient"), write(5, "2024-05-06T10:00:00.123456Z")));
    EXPECT_FALSE(filter.isEcho(QStringLiteral("room"), write(5, "2024-05-06T10:00:00.123457Z")));
    EXPECT_FALSE(filter.isEcho(QStringLiteral("room"), write(6, "2024-05-06T10:00:00.123456Z")));
    // The same instant in another text form.
    EXPECT_TRUE(filter.isEcho(QStringLiteral("room"), write(5, "2024-05-06T12:00:00.123456+02:00")));
    EXPECT_FALSE(filter.isEcho(QStringLiteral("room"), write(5, "2024-05-06T10:00:00.123456Z")));
}

TEST(OwnWriteEchoFilter, RemembersOnlyRowsWithIntegerIdAndReadableTime)
{
    struct Case {
        const char* name;
        Row row;
    };
    const Case cases[] = {
        {"id as text", write("5", "2024-05-06T10:00:00Z")},
        {"id as fraction", write(5.0, "2024-05-06T10:00:00Z")},
        {"time missing", Row{{"id", 5}}},
        {"time as number", write(5, 1715000000)},
        {"time unreadable", write(5, "gestern")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OwnWriteEchoFilter filter;
        filter.remember(QStringLiteral("room"), c.row);
        // The probe is the well-formed row, so a filter that turned "5" or 5.0 into the integer 5
        // would match here.
        EXPECT_FALSE(filter.isEcho(QStringLiteral("room"), write(5, "2024-05-06T10:00:00Z")));
    }
}

TEST(OwnWriteEchoFilter, KeepsTheNewest200WritesPerTable)
{
    OwnWriteEchoFilter filter;
    const Row first = write(1, "2024-05-06T10:00:00Z");
    // Id 1 goes in first and is the oldest; with ids 2 to 200 the table holds exactly 200 writes.
    filter.remember(QStringLiteral("room"), write(1, "2024-05-06T09:00:00Z"));
    for (int id = 2; id <= 200; ++id)
        filter.remember(QStringLiteral("room"), write(id, "2024-05-06T10:00:00Z"));
    filter.remember(QStringLiteral("room"), first); // a new time for id 1, which keeps its place
    filter.remember(QStringLiteral("patient"), write(1, "2024-05-06T10:00:00Z"));
    // The 201st id pushes out id 1 although its time was just renewed; the patient entry counts
    // for its own table.
    filter.remember(QStringLiteral("room"), write(201, "2024-05-06T10:00:00Z"));

    EXPECT_FALSE(filter.isEcho(QStringLiteral("room"), first));
    EXPECT_TRUE(filter.isEcho(QStringLiteral("room"), write(2, "2024-05-06T10:00:00Z")));
    EXPECT_TRUE(filter.isEcho(QStringLiteral("room"), write(201, "2024-05-06T10:00:00Z")));
    EXPECT_TRUE(filter.isEcho(QStringLiteral("patient"), write(1, "2024-05-06T10:00:00Z")));
}
