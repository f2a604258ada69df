// UTF-8 text checks used where outside text enters the core (import files, page arguments).
// These functions never allocate a copy of the text and never throw.
#pragma once

#include <cstddef>
#include <string_view>

namespace quorvel::util {

// One code point decoded from UTF-8.
struct DecodedCodePoint {
    char32_t code_point;
    std::size_t length; // bytes taken; 0 when the bytes are not a well-formed sequence
};

// Decodes the sequence that starts at `text[pos]` (pos < text.size()) by the strict rules of
// is_valid_utf8; a NUL byte is the code point U+0000.
DecodedCodePoint decode_utf8_at(std::string_view text, std::size_t pos) noexcept;

// True when `text` is well-formed UTF-8: no stray continuation bytes, no truncated, overlong or
// surrogate sequences, nothing above U+10FFFF. NUL bytes are allowed.
bool is_valid_utf8(std::string_view text) noexcept;

// True for the code points that Unicode gives the White_Space property (tab to carriage
// return, space, U+0085, no-break spaces, the U+2000 block's spaces, line and paragraph
// separators, ideographic space, ...).
bool is_unicode_white_space(char32_t code_point) noexcept;

// `text` without its leading and trailing Unicode white space. Trimming stops at the first
// byte sequence that is not valid UTF-8, so malformed text is never cut inside a sequence.
std::string_view trim_unicode_white_space(std::string_view text) noexcept;

}
