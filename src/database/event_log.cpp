// Log lines of the store. The debug form keeps a log line on one line and makes invisible
// characters visible, so a due date can be read back exactly as the page sent it.
#include "database/event_log.hpp"

#include "util/event_log.hpp"
#include "util/utf8.hpp"

#include <cstdint>
#include <cstdio>

namespace quorvel::database {

void log_event(StoreDir const& store, std::string_view message) noexcept
{
    try {
        auto dir = app_data_dir_for_runtime(store);
        if (dir)
            util::log_event(*dir, message);
    } catch (...) {
        // Dropping the line is the intended outcome of every failure.
    }
}

namespace {

bool is_non_printing(char32_t c)
{
    return c < 0x20 || (c >= 0x7F && c <= 0xA0) || c == 0xAD                   // controls, no-break space, soft hyphen
        || (c >= 0x0600 && c <= 0x0605) || c == 0x061C || c == 0x06DD || c == 0x070F || c == 0x180E || c == 0x1680
        || (c >= 0x2000 && c <= 0x200F) || (c >= 0x2028 && c <= 0x202F)         // spaces, marks, separators, embeddings
        || (c >= 0x205F && c <= 0x206F) || c == 0x3000 || (c >= 0xE000 && c <= 0xF8FF) // private use
        || (c >= 0xFDD0 && c <= 0xFDEF) || c == 0xFEFF || (c >= 0xFFF9 && c <= 0xFFFB)
        || (c & 0xFFFE) == 0xFFFE || (c >= 0xE0000 && c <= 0xE007F) || c >= 0xF0000;
}

void append_escaped_code_point(std::string& out, char32_t c)
{
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "\\u{%x}", static_cast<unsigned>(c));
    out += buffer;
}

}

std::string debug_form(std::optional<std::string_view> text)
{
    if (!text)
        return "None";
    std::string out = "Some(\"";
    std::string_view rest = *text;
    while (!rest.empty()) {
        auto const [c, length] = util::decode_utf8_at(rest, 0);
        if (length == 0) {
            append_escaped_code_point(out, 0xFFFD);
            rest.remove_prefix(1);
            continue;
        }
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\0':
            out += "\\0";
            break;
        case '\t':
            out += "\\t";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\n':
            out += "\\n";
            break;
        default:
            if (is_non_printing(c))
                append_escaped_code_point(out, c);
            else
                out.append(rest.substr(0, length));
        }
        rest.remove_prefix(length);
    }
    out += "\")";
    return out;
}

}
