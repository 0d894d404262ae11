#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "app/data/entities/timestamp_text.h"
#include "tests/support/qt_printers.h"

namespace {

// The bytes' own parse must agree with DateTime::tryParse of the decoded text, on the short ASCII way and
// on the QString way alike (non-ASCII, longer than the stack buffer, broken UTF-8).
TEST(TimestampTextTz, ParsesLikeTheDecodedText)
{
    const std::string cases[] = {
        "2024-03-31T02:30:00",              // local wall time inside the spring gap (Berlin)
        "2024-10-27T02:30:00",              // inside the autumn overlap (Berlin)
        "2024-03-31T00:59:59.123456+00:00", // an instant
        "2024-03-31 12:00:00.1234567891Z",  // a fraction beyond microseconds
        "20240331",
        "2024-03-31T12:00:00+05:30",
        "",
        "not a time",
        "2024-03-31T12:00:00" + std::string(60, '0'), // longer than the stack buffer
        "2024-03-31T12:00:00\xC3\xA4",                // non-ASCII after a valid prefix
        "\xEF\xBC\x92\xEF\xBC\x90\xEF\xBC\x92\xEF\xBC\x94-03-31", // full-width digits
        "2024-03-31T12:00:00\xFF",                    // not UTF-8
    };
    for (const std::string& text : cases) {
        SCOPED_TRACE(text);
        const std::optional<DateTime> expected = DateTime::tryParse(QString::fromUtf8(text.data(), qsizetype(text.size())));
        const std::optional<DateTime> parsed = parseTimestampText(text);
        ASSERT_EQ(parsed.has_value(), expected.has_value());
        if (expected)
            EXPECT_EQ(*parsed, *expected);
    }
}

} // namespace
