/*
 * Feeds bracket patterns to check_json_nesting and checks whether each is accepted, mostly with a
 * limit of 4. The cases separate depth from the total number of brackets, and brackets in strings
 * from structural ones.
 */
#include "util/json_nesting.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

using quorvel::util::check_json_nesting;

// For example, nested(2) gives "[[]]", whose deepest level equals the argument.
std::string nested(std::size_t depth, char open = '[', char close = ']')
{
    return std::string(depth, open) + std::string(depth, close);
}

struct Case {
    char const* name;
    std::string text;
    bool accepted;
};

// GoogleTest finds this overload through the argument's type and shows the case name instead of
// raw bytes.
void PrintTo(Case const& c, std::ostream* out) { *out << c.name; }

class JsonNesting : public ::testing::TestWithParam<Case> { };

TEST_P(JsonNesting, RefusesOnlyTextDeeperThanTheLimit)
{
    auto const& c = GetParam();
    auto checked = check_json_nesting(c.text, 4);
    EXPECT_EQ(checked.has_value(), c.accepted);
    if (!checked) {
        EXPECT_EQ(checked.error().message, "the JSON is nested more than 4 levels deep");
    }
}

// Siblings open many brackets but never more than 4 at once. In the escaped backslash case the
// string closes before the comma, so the outer bracket plus four more reach level 5. Closers
// without openers are accepted, as judging the syntax is not this check's job.
INSTANTIATE_TEST_SUITE_P(Cases, JsonNesting,
                         ::testing::Values(Case { "at_the_limit", nested(4), true },
                                           Case { "one_beyond", nested(5), false },
                                           Case { "objects_count_too", R"({"a":{"b":{"c":{"d":{}}}}})", false },
                                           Case { "siblings_do_not_add_up", "[[[[]]],[[[]]],[[[]]]]", true },
                                           Case { "brackets_in_strings_do_not_count", R"(["[[[[[[[[", "{{{{{{"])", true },
                                           Case { "escaped_quote_keeps_the_string_open", R"(["\"[[[[[[[["])", true },
                                           Case { "escaped_backslash_ends_the_string", R"(["\\",[[[[]]]]])", false },
                                           Case { "not_json_passes_to_the_parser", "]]]}}}", true }),
                         [](auto const& info) { return std::string(info.param.name); });

TEST(JsonNestingDefault, AllowsFiveHundredTwelveLevels)
{
    EXPECT_TRUE(check_json_nesting(nested(512)));
    EXPECT_FALSE(check_json_nesting(nested(100000)));
}

}
