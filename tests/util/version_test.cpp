/*
 * Checks parse_version against tables of valid and invalid texts, comparing whole Version values
 * or the exact error message.
 */
#include "util/version.hpp"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

using quorvel::util::Version;

TEST(Version, ParsesSemanticVersionsAndRefusesEverythingElse)
{
    // Only the first hyphen starts the pre-release, so "x-y.7" keeps its own. The last entry is
    // the largest 64-bit unsigned number.
    const std::vector<std::pair<const char*, Version>> valid {
        { "0.6.15", { 0, 6, 15, "", "" } },
        { "1.0.0-alpha.1", { 1, 0, 0, "alpha.1", "" } },
        { "1.0.0-0.3.7", { 1, 0, 0, "0.3.7", "" } },
        { "1.0.0-x-y.7+build.05", { 1, 0, 0, "x-y.7", "build.05" } },
        { "18446744073709551615.0.0", { 18446744073709551615ULL, 0, 0, "", "" } },
    };
    for (const auto& [text, expected] : valid) {
        SCOPED_TRACE(text);
        auto version = quorvel::util::parse_version(text);
        ASSERT_TRUE(version) << version.error().message;
        EXPECT_EQ(*version, expected);
    }
    // A numeric pre-release part may not start with zero, though build.05 above is fine. The
    // number ending in 616 is one past the 64-bit maximum and must be refused, not wrapped to 0.
    for (const char* text : { "", "0.6", "0.6.15.1", "00.6.15", "0.06.15", "0.6.15-", "0.6.15-01", "0.6.15+",
                              "0.6.15-a..b", "v0.6.15", "0.6.15 ", "-1.2.3", "a.b.c", "18446744073709551616.0.0",
                              "0.6.15-a_b" }) {
        SCOPED_TRACE(text);
        auto version = quorvel::util::parse_version(text);
        ASSERT_FALSE(version);
        EXPECT_EQ(version.error().message, "invalid version text: " + std::string(text));
    }
}

}
