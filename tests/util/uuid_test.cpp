/*
 * Checks that two generated UUIDs differ and have the version 4 form, where the fourth group
 * starts with 8, 9, a or b.
 */
#include "util/uuid.hpp"

#include <gtest/gtest.h>

#include <regex>

TEST(NewUuidV4, IsLowercaseHyphenatedVersionFourAndRandom)
{
    std::regex const shape("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}");
    auto const first = quorvel::util::new_uuid_v4();
    auto const second = quorvel::util::new_uuid_v4();
    EXPECT_TRUE(std::regex_match(first, shape)) << first;
    EXPECT_TRUE(std::regex_match(second, shape)) << second;
    EXPECT_NE(first, second);
}
