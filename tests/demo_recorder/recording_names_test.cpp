/*
 * Checks the two parts of a recording's file name: the slug made from an optional label, and the
 * name built from a slug and a start time.
 */
#include "demo_recorder/recording_names.hpp"

#include <gtest/gtest.h>
#include <vector>

namespace quorvel::demo_recorder {
namespace {

TEST(RecordingNames, SlugKeepsAsciiWordsJoinedByOneHyphen)
{
    struct Case {
        std::optional<std::string> label;
        char const* slug;
    };
    // Letters outside ASCII and broken UTF-8 bytes vanish without a separator, while Unicode
    // spaces act as one. Underscores stay, and a label with nothing left becomes demo.
    std::vector<Case> const cases {
        { "Launch Demo!", "launch-demo" },
        { "  Hello,   World  ", "hello-world" },
        { "A--B__c", "a-b__c" },
        { "Ünïcode", "ncode" },
        { "!!!", "demo" },
        { std::nullopt, "demo" },
        { "", "demo" },
        { "---", "demo" },
        { "- a -", "a" },
        { "tab\there\nnew\r\nline", "tab-here-new-line" },
        { "no\u00A0break\u3000ideographic\u2028line", "no-break-ideographic-line" },
        { "vertical\vform\ffeed\u0085next", "vertical-form-feed-next" },
        { "émigré café", "migr-caf" },
        { "日本 demo", "demo" },
        { "a\xFF\xFE" "b c\xC3", "ab-c" },
        { "2024_Q1 Review", "2024_q1-review" },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.label.value_or("(no label)"));
        EXPECT_EQ(slug_from_label(c.label), c.slug);
    }
}

TEST(RecordingNames, FileNameCarriesTheLocalStartTime)
{
    // std::tm counts years from 1900 and months from 0, so 2 is March, written as 03.
    std::tm start {};
    start.tm_year = 2024 - 1900;
    start.tm_mon = 2;
    start.tm_mday = 5;
    start.tm_hour = 14;
    start.tm_min = 5;
    start.tm_sec = 9;
    EXPECT_EQ(recording_file_name("launch-demo", start), "Quorvel-launch-demo-20240305-140509.mp4");
}

}
}
