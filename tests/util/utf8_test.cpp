/*
 * Runs tables of byte strings through the UTF-8 validity check and the white space trimmer. Both
 * tables include malformed input, which the first function must refuse and the second must leave
 * as it is.
 */
#include "util/utf8.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using quorvel::util::is_valid_utf8;
using quorvel::util::trim_unicode_white_space;

TEST(IsValidUtf8, AcceptsWellFormedAndRefusesMalformedSequences)
{
    struct Case {
        std::string bytes;
        bool valid;
    };
    // The accepted text covers sequences of two, three and four bytes. The last case passes its
    // length of 10 explicitly, since a plain literal would end at the NUL byte.
    std::vector<Case> const cases {
        { "", true },
        { "plain ascii", true },
        { "caf\xC3\xA9 \xE6\x97\xA5\xE6\x9C\xAC \xF0\x9F\x98\x80", true },
        { "\xF4\x8F\xBF\xBF", true },        // U+10FFFF
        { "\x80", false },                    // stray continuation byte
        { "\xC3", false },                    // truncated
        { "\xE6\x97", false },                // truncated in the middle of a title
        { "\xC0\xAF", false },                // overlong "/"
        { "\xE0\x80\xAF", false },            // overlong "/"
        { "\xED\xA0\x80", false },            // surrogate U+D800
        { "\xF4\x90\x80\x80", false },        // above U+10FFFF
        { "\xFF", false },
        { std::string("nul\0inside", 10), true },
    };
    for (auto const& c : cases) {
        // Prints the bytes in escaped form, so a failing malformed case can still be identified.
        SCOPED_TRACE(testing::PrintToString(c.bytes));
        EXPECT_EQ(is_valid_utf8(c.bytes), c.valid);
    }
}

TEST(TrimUnicodeWhiteSpace, RemovesEveryWhiteSpaceCodePointAtBothEnds)
{
    struct Case {
        std::string input;
        std::string expected;
    };
    // Hair space and zero width space differ in their last byte alone, 8A against 8B, yet the
    // first is trimmed and the second stays. In the malformed case both plain spaces go, while the
    // cut-off sequence E6 97 remains.
    std::vector<Case> const cases {
        { "", "" },
        { "   ", "" },
        { "  weekly  ", "weekly" },
        { "\t\n\v\f\r word \r\n", "word" },
        { "\xC2\xA0word\xC2\xA0", "word" },                       // no-break space
        { "\xE3\x80\x80word\xE2\x80\xA8", "word" },               // ideographic space, line separator
        { "\xC2\x85word\xE2\x80\x8A", "word" },                   // next line, hair space
        { "inner  spaces stay", "inner  spaces stay" },
        { "\xE2\x80\x8Bword\xE2\x80\x8B", "\xE2\x80\x8Bword\xE2\x80\x8B" }, // zero width space is not white space
        { " caf\xC3\xA9 ", "caf\xC3\xA9" },
        { " bad\xE6\x97 ", "bad\xE6\x97" },                       // trimming never cuts into malformed bytes
        { "\xE6\x97", "\xE6\x97" },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.input));
        EXPECT_EQ(std::string(trim_unicode_white_space(c.input)), c.expected);
    }
}

}
