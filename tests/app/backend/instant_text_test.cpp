#include <cstdint>

#include <gtest/gtest.h>

#include "backend/table_store.h"
#include "platform/values/date_time.h"

// The backend writes its instants without a DateTime; the text must stay the one DateTime writes.
TEST(BackendInstantText, MatchesTheTextDateTimeWritesInUtc)
{
    const qint64 cases[] = {
        0,                                 // the epoch
        1'704'096'000'000'000,             // 2024-01-01T08:00:00.000Z
        1'704'096'000'123'000,             // milliseconds only
        1'704'096'000'123'456,             // microseconds
        1'704'096'000'000'001,             // a single microsecond
        951'782'400'000'000,               // 2000-02-29, a leap day of a century year
        -1,                                // a microsecond before the epoch
        -86'400'000'000,                   // the day before
        -2'208'988'800'000'001,            // 1899-12-31, before 1900
        -62'135'596'800'000'000,           // 0001-01-01, the first year with four digits
        -62'135'596'800'000'001,           // the year 0 (six digits, signed)
        253'402'300'799'999'999,           // the last microsecond of 9999
        253'402'300'800'000'000,           // 10000-01-01 (six digits)
        -99'999'999'999'999'999,           // far before
    };
    for (const qint64 micros : cases) {
        const QString expected = DateTime::fromMicrosecondsSinceEpoch(micros, true).toIso8601String();
        EXPECT_EQ(instantText(micros), expected) << micros;
        EXPECT_EQ(instantUtf8(micros), expected.toStdString()) << micros;
    }
}
