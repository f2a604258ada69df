// Reading due dates and repeat stamps, and the whole-second difference the check compares.
#include "reminders/instant.hpp"

#include <gtest/gtest.h>

#include <string>

namespace quorvel::reminders {
namespace {

// 2026-01-05T12:00:00Z
constexpr std::int64_t NOON = 1'767'614'400;

TEST(ParseRfc3339, ReadsDateTimesWithAnOffset)
{
    struct Case {
        char const* text;
        // Seconds since 1970 in UTC, plus nanoseconds that are never negative in these cases.
        Instant instant;
    };
    // Offsets are subtracted: 13:30 at +01:30 and 07:00 at -05:00 are both noon UTC. A tenth
    // fraction digit is dropped, not rounded. Second 60 runs into the next minute, so 11:59:60
    // equals 12:00:00. A quarter second before 1970 is -1 s plus 750,000,000 ns.
    std::vector<Case> const cases {
        { "2026-01-05T12:00:00Z", { NOON, 0 } },
        { "2026-01-05T12:00:00.000Z", { NOON, 0 } },
        { "2026-01-05T12:00:00.5Z", { NOON, 500'000'000 } },
        { "2026-01-05T12:00:00.123456789+00:00", { NOON, 123'456'789 } },
        { "2026-01-05T12:00:00.1234567891Z", { NOON, 123'456'789 } },
        { "2026-01-05T13:30:00+01:30", { NOON, 0 } },
        { "2026-01-05T07:00:00-05:00", { NOON, 0 } },
        { "2026-01-05t12:00:00z", { NOON, 0 } },
        { "2026-01-05 12:00:00-00:00", { NOON, 0 } },
        { "2026-01-05T11:59:60Z", { NOON, 0 } },
        { "1970-01-01T00:00:00Z", { 0, 0 } },
        { "1969-12-31T23:59:59.75Z", { -1, 750'000'000 } },
        { "9999-12-31T23:59:59Z", { 253'402'300'799, 0 } },
        { "2024-02-29T00:00:00Z", { 1'709'164'800, 0 } },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(parse_rfc3339(c.text), std::optional(c.instant));
    }
}

// Mostly near misses of accepted forms: second 61 where 60 passes, 29 February in a year that is
// not a leap year, an offset without its colon, or a single stray space at either end.
TEST(ParseRfc3339, RefusesEverythingElse)
{
    for (char const* text : { "", "2026-01-05", "2026-01-05T12:00:00", "2026-01-05T12:00Z", "2026-01-05T12:00:00.Z",
             "2026-01-05T12:00:00+0100", "2026-01-05T12:00:00+1:00", "2026-01-05T12:00:00+24:00",
             "2026-01-05T12:00:00Z ", " 2026-01-05T12:00:00Z", "2026-02-29T00:00:00Z", "2026-02-30T00:00:00Z",
             "2026-13-01T00:00:00Z", "2026-00-01T00:00:00Z", "2026-01-05T24:00:00Z", "2026-01-05T12:60:00Z",
             "2026-01-05T12:00:61Z", "2026-01-05X12:00:00Z", "+2026-01-05T12:00:00Z", "2026-1-05T12:00:00Z",
             "next tuesday", "2026-01-05T12:00:00.000Zjunk" }) {
        SCOPED_TRACE(text);
        EXPECT_EQ(parse_rfc3339(text), std::nullopt);
    }
}

// The result is the second argument minus the first, negative when the second lies earlier.
TEST(WholeSecondsBetween, TruncatesTowardZero)
{
    struct Case {
        Instant earlier;
        Instant later;
        std::int64_t seconds;
    };
    // 100.5 to 1000 is 899.5 and gives 899. Below zero, truncating differs from rounding down:
    // -0.5 gives 0, not -1, and 100 to 98.999999999 gives -1, not -2.
    std::vector<Case> const cases {
        { { 100, 0 }, { 100, 0 }, 0 },
        { { 100, 0 }, { 1000, 500'000'000 }, 900 },
        { { 100, 500'000'000 }, { 1000, 0 }, 899 },
        { { 100, 500'000'000 }, { 100, 0 }, 0 },
        { { 100, 0 }, { 99, 500'000'000 }, 0 },
        { { 100, 0 }, { 98, 999'999'999 }, -1 },
        { { 100, 250'000'000 }, { -7100, 0 }, -7200 },
        { { 0, 0 }, { 253'402'300'799, 0 }, 253'402'300'799 },
    };
    for (auto const& c : cases) {
        // Labels the case by its expected result; three cases share 0.
        SCOPED_TRACE(std::to_string(c.seconds));
        EXPECT_EQ(whole_seconds_between(c.earlier, c.later), c.seconds);
    }
}

}
}
