// A guard in front of every JSON parse of text that comes from outside (files of the data
// folder, the page's requests). The parser itself copes with any depth, but copying, comparing
// and writing a value recurse once per level: a file nested a hundred thousand levels deep would
// overflow the stack each time it is saved. Text nested deeper than the limit is refused before
// it is parsed.
#pragma once

#include "util/result.hpp"

#include <cstddef>
#include <string_view>

namespace quorvel::util {

inline constexpr std::size_t JSON_NESTING_LIMIT = 512;

// Error "the JSON is nested more than <limit> levels deep" when arrays and objects in `text`
// open more than `limit` levels at once. Brackets inside strings do not count; text that is not
// JSON at all passes (the parser refuses it).
[[nodiscard]] VoidResult check_json_nesting(std::string_view text, std::size_t limit = JSON_NESTING_LIMIT);

}
