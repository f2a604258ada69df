// A small strict UTF-8 decoder; the rest of the file builds the checks on it.
#include "util/utf8.hpp"

#include <cstdint>

namespace quorvel::util {

// RFC 3629 rules.
DecodedCodePoint decode_utf8_at(std::string_view text, std::size_t pos) noexcept
{
    auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(text[i]); };
    std::uint8_t const lead = byte(pos);
    if (lead < 0x80)
        return { lead, 1 };

    std::size_t length;
    char32_t code_point;
    char32_t minimum;
    if ((lead & 0xE0) == 0xC0) {
        length = 2, code_point = lead & 0x1F, minimum = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3, code_point = lead & 0x0F, minimum = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4, code_point = lead & 0x07, minimum = 0x10000;
    } else {
        return { 0, 0 };
    }
    if (text.size() - pos < length)
        return { 0, 0 };
    for (std::size_t i = 1; i < length; ++i) {
        std::uint8_t const next = byte(pos + i);
        if ((next & 0xC0) != 0x80)
            return { 0, 0 };
        code_point = (code_point << 6) | (next & 0x3F);
    }
    bool const overlong = code_point < minimum;
    bool const surrogate = code_point >= 0xD800 && code_point <= 0xDFFF;
    if (overlong || surrogate || code_point > 0x10FFFF)
        return { 0, 0 };
    return { code_point, length };
}

bool is_valid_utf8(std::string_view text) noexcept
{
    std::size_t pos = 0;
    while (pos < text.size()) {
        auto const decoded = decode_utf8_at(text, pos);
        if (decoded.length == 0)
            return false;
        pos += decoded.length;
    }
    return true;
}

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
