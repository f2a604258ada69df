/*
 * Walks the text once, byte by byte, with a depth counter and two string flags, so the check
 * itself never recurses.
 */
#include "util/json_nesting.hpp"

#include <string>

namespace quorvel::util {

VoidResult check_json_nesting(std::string_view text, std::size_t limit)
{
    std::size_t depth = 0;
    bool in_string = false;
    bool escaped = false;
    for (char const c : text) {
        if (in_string) {
            // An escape covers one byte: in "\\" the second backslash is consumed here, so the
            // next quote ends the string.
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                in_string = false;
            continue;
        }
        switch (c) {
        case '"':
            in_string = true;
            break;
        case '[':
        case '{':
            if (++depth > limit)
                return fail("the JSON is nested more than " + std::to_string(limit) + " levels deep");
            break;
        case ']':
        case '}':
            // Depth is unsigned; a stray closer at zero would wrap it.
            if (depth > 0)
                --depth;
            break;
        default:
            break;
        }
    }
    return {};
}

}
