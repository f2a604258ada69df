// UTF-8 decoding and validation are GLib's (which refuses overlong forms, surrogates and
// anything above U+10FFFF, as RFC 3629 does); only NUL is handled here, because GLib's functions
// stop at it while it is a well-formed code point that JSON text may carry.
#include "util/utf8.hpp"

#include <glib.h>

namespace quorvel::util {

DecodedCodePoint decode_utf8_at(std::string_view text, std::size_t pos) noexcept
{
    if (text[pos] == '\0')
        return { 0, 1 };
    gunichar const code_point = g_utf8_get_char_validated(text.data() + pos, static_cast<gssize>(text.size() - pos));
    if (code_point == static_cast<gunichar>(-1) || code_point == static_cast<gunichar>(-2))
        return { 0, 0 };
    return { code_point, static_cast<std::size_t>(g_utf8_skip[static_cast<unsigned char>(text[pos])]) };
}

bool is_valid_utf8(std::string_view text) noexcept
{
    for (;;) {
        auto const nul = text.find('\0');
        auto const piece = text.substr(0, nul);
        if (!g_utf8_validate_len(piece.data(), piece.size(), nullptr))
            return false;
        if (nul == std::string_view::npos)
            return true;
        text.remove_prefix(nul + 1);
    }
}

// The White_Space property itself, not g_unichar_isspace, which leaves out vertical tab and
// U+0085: the task-title rule trims both.
bool is_unicode_white_space(char32_t c) noexcept
{
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680
        || (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F
        || c == 0x205F || c == 0x3000;
}

std::string_view trim_unicode_white_space(std::string_view text) noexcept
{
    while (!text.empty()) {
        auto const decoded = decode_utf8_at(text, 0);
        if (decoded.length == 0 || !is_unicode_white_space(decoded.code_point))
            break;
        text.remove_prefix(decoded.length);
    }
    while (!text.empty()) {
        // The last sequence starts at the last byte that is not a continuation byte.
        std::size_t start = text.size() - 1;
        while (start > 0 && text.size() - start < 4 && (static_cast<std::uint8_t>(text[start]) & 0xC0) == 0x80)
            --start;
        auto const decoded = decode_utf8_at(text, start);
        if (decoded.length != text.size() - start || !is_unicode_white_space(decoded.code_point))
            break;
        text.remove_suffix(decoded.length);
    }
    return text;
}

}
