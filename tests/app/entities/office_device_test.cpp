/*
 * Checks how a registered device is named, when it counts as stale, how its row is read and what a
 * heartbeat does with its sign-out fields. Times are compared against an injected clock, so the
 * limits can be hit to the microsecond. The heartbeat decision works on the raw row, not on the
 * entity, and so it is independent of the reading rules.
 */
#include <chrono>
#include <optional>

#include <gtest/gtest.h>

#include "app/data/entities/heartbeat_sign_out_decision.h"
#include "app/data/entities/office_device.h"
#include "app/data/entities/row_rules.h"
#include "platform/time/clock.h"
#include "tests/support/qt_printers.h"

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

// Sets just the two fields that the label depends on; the rest keep their defaults.
OfficeDevice device(QString name, QString platform)
{
    OfficeDevice d;
    d.deviceName = std::move(name);
    d.platform = std::move(platform);
    return d;
}

} // namespace

TEST(OfficeDeviceEntity, Label)
{
    struct Case {
        const char* name;
        OfficeDevice device;
        QString want;
    };
    // The name is trimmed, and the platform is appended unless the name already contains it in any
    // letter case. A name of blanks leaves the platform alone, and an empty platform leaves the
    // name without a separator.
    const Case cases[] = {
        {"name contains the platform in another case", device(u"Erikas MacBook (MACOS)"_s, u"macOS"_s),
         u"Erikas MacBook (MACOS)"_s},
        {"name and platform", device(u" Empfang "_s, u"macOS"_s), u"Empfang · macOS"_s},
        {"unnamed", device(u"  "_s, u"Windows"_s), u"Windows"_s},
        {"no platform", device(u"Empfang "_s, QString()), u"Empfang"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.device.label(), c.want);
    }
}

TEST(OfficeDeviceEntity, StaleOnlyAfterMoreThanThirtyDays)
{
    OfficeDevice d;
    d.lastSeenAt = DateTime::utc(2025, 1, 1, 12);
    // The clock starts exactly 30 days after the last sighting, where the device is still current.
    // One microsecond more tips it over, so the comparison is strictly greater.
    FakeClock clock(d.lastSeenAt.add(std::chrono::hours(24 * 30)).microsecondsSinceEpoch());
    EXPECT_FALSE(d.isStale(clock)) << "exactly 30 days";
    clock.advanceMicros(1);
    EXPECT_TRUE(d.isStale(clock)) << "30 days and 1 microsecond";
}

TEST(OfficeDeviceEntity, ReadingRules)
{
    const FakeClock clock(DateTime::utc(2025, 6, 1, 12).microsecondsSinceEpoch());
    // Each value here is off in its own way, yet the row is read: the numeric id 17 becomes text,
    // 12.9 becomes 12, and the unreadable time takes the clock's instant.
    const OfficeDevice d = OfficeDevice::fromJson(
        Row{{"id", 17}, {"office_id", 12.9}, {"last_seen_at", "gestern"}, {"device_name", nullptr}}, clock);
    EXPECT_EQ(d.id, u"17"_s) << "the id's text form";
    EXPECT_EQ(d.userUuid, u"null"_s) << "absent gives the text null";
    EXPECT_EQ(d.officeId, 12) << "truncated";
    EXPECT_EQ(d.deviceName, QString());
    EXPECT_TRUE(d.lastSeenAt == DateTime::now(clock)) << "unparsable means seen now";

    // The office id has no default, and its text form is refused although a fractional number is
    // accepted.
    EXPECT_THROW(OfficeDevice::fromJson(Row{{"id", "x"}}), RowReadError);
    EXPECT_THROW(OfficeDevice::fromJson(Row{{"office_id", "12"}}), RowReadError);
}

TEST(OfficeDeviceEntity, HeartbeatSignOutDecision)
{
    struct Case {
        const char* name;
        std::optional<Row> row;
        HeartbeatSignOutDecision want;
    };
    using enum HeartbeatSignOutDecision;
    // A sign_out_at value is decisive and leads to clearing even when a request is also set. A
    // request alone triggers the sign-out, whatever its text says, since presence is tested and
    // not the date. Null counts as absent, so a row with a null request keeps its fields.
    const Case cases[] = {
        {"not registered", std::nullopt, clearSignOutFields},
        {"signed out earlier", Row{{"sign_out_at", "2025-01-01T00:00:00Z"}}, clearSignOutFields},
        {"both set", Row{{"sign_out_requested_at", "x"}, {"sign_out_at", "y"}}, clearSignOutFields},
        {"sign-out pending, contents not parsed",
         Row{{"sign_out_requested_at", "nicht lesbar"}, {"sign_out_at", nullptr}}, signOut},
        {"neither", Row{{"sign_out_requested_at", nullptr}}, keepSignOutFields},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(heartbeatSignOutDecision(c.row), c.want);
    }
}
