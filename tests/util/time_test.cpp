/*
 * Checks the text form of UTC times, first for fixed instants with exact output, then for the
 * current time by shape alone.
 */
#include "util/time.hpp"

#include <gtest/gtest.h>

#include <regex>

namespace {

using namespace std::chrono;

TEST(Rfc3339Utc, WritesTheFewestFractionDigitsAndTheNumericOffset)
{
    struct Case {
        nanoseconds since_epoch;
        char const* expected;
    };
    auto const base = sys_days { 2024y / 2 / 29 } + 23h + 59min + 58s;
    // Fractions grow in groups of three digits: none, 3, 6 or 9. So 5ms gives .005 and 120us gives
    // .000120, keeping its last zero. One nanosecond before the epoch must round down into 1969,
    // not towards zero.
    std::vector<Case> const cases {
        { base.time_since_epoch(), "2024-02-29T23:59:58+00:00" },
        { base.time_since_epoch() + 500ms, "2024-02-29T23:59:58.500+00:00" },
        { base.time_since_epoch() + 5ms, "2024-02-29T23:59:58.005+00:00" },
        { base.time_since_epoch() + 120us, "2024-02-29T23:59:58.000120+00:00" },
        { base.time_since_epoch() + 123456us, "2024-02-29T23:59:58.123456+00:00" },
        { base.time_since_epoch() + 1ns, "2024-02-29T23:59:58.000000001+00:00" },
        { base.time_since_epoch() + 999999999ns, "2024-02-29T23:59:58.999999999+00:00" },
        { nanoseconds { 0 }, "1970-01-01T00:00:00+00:00" },
        { -nanoseconds { 1 }, "1969-12-31T23:59:59.999999999+00:00" },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.expected);
        // The cast keeps the 1ns cases intact where system_clock counts nanoseconds, as in
        // libstdc++; a coarser clock would cut them to 0.
        EXPECT_EQ(quorvel::util::rfc3339_utc(system_clock::time_point { duration_cast<system_clock::duration>(c.since_epoch) }), c.expected);
    }
}

TEST(Rfc3339Utc, CurrentTimeHasTheSameShape)
{
    std::regex const shape(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d(\.\d{3}|\.\d{6}|\.\d{9})?\+00:00)");
    EXPECT_TRUE(std::regex_match(quorvel::util::now_iso_string(), shape));
}

}
