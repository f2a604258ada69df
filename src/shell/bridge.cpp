// Parsing and encoding for the page bridge. Nothing here logs a request: a message carries the
// launch key.
#include "shell/bridge.hpp"

#include "util/json_nesting.hpp"

#include <glib.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <sys/random.h>

namespace quorvel::shell {

namespace {

// Turns page messages into requests and command results into replies, and holds the checks a
// message must pass. Page text goes through a nesting check, then surrogate repair, then a parse
// that reports failure by value, and leaves as a PageRequest or a refusal. Parsing only extracts
// the key: comparing it, and checking the page's URI, are separate calls the caller must make
// before acting on the request. The functions share no state.
std::optional<unsigned> hex4(std::string_view text, std::size_t at)
{
    if (at + 4 > text.size())
        return std::nullopt;
    unsigned value = 0;
    for (std::size_t i = at; i < at + 4; ++i) {
        int digit = g_ascii_xdigit_value(text[i]);
        if (digit < 0)
            return std::nullopt;
        // For "D83D" the value grows 0xD, 0xD8, 0xD83, 0xD83D.
        value = value * 16 + static_cast<unsigned>(digit);
    }
    return value;
}

bool is_high_surrogate(unsigned unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool is_low_surrogate(unsigned unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

}

// The JSON parser rejects a surrogate escape without its partner, which would lose the whole
// message over one broken character. Valid pairs stay as they are.
std::string repair_lone_surrogates(std::string_view json_text)
{
    std::string repaired;
    if (!g_utf8_validate(json_text.data(), static_cast<gssize>(json_text.size()), nullptr)) {
        g_autofree gchar* valid = g_utf8_make_valid(json_text.data(), static_cast<gssize>(json_text.size()));
        repaired = valid;
    } else {
        repaired = json_text;
    }
    // Escapes occur only inside strings, and each backslash starts exactly one escape, so a scan
    // from escape to escape never mistakes an escaped backslash for the start of a \u escape.
    std::string out;
    out.reserve(repaired.size());
    std::size_t i = 0;
    while (i < repaired.size()) {
        if (repaired[i] != '\\' || i + 1 >= repaired.size()) {
            out += repaired[i++];
            continue;
        }
        if (repaired[i + 1] != 'u') {
            out.append(repaired, i, 2);
            i += 2;
            continue;
        }
        auto unit = hex4(repaired, i + 2);
        if (!unit || !(is_high_surrogate(*unit) || is_low_surrogate(*unit))) {
            out.append(repaired, i, 2);
            i += 2;
            continue;
        }
        if (is_high_surrogate(*unit) && i + 12 <= repaired.size() && repaired[i + 6] == '\\' && repaired[i + 7] == 'u') {
            if (auto next = hex4(repaired, i + 8); next && is_low_surrogate(*next)) {
                out.append(repaired, i, 12);
                i += 12;
                continue;
            }
        }
        out += "\\uFFFD";
        i += 6;
    }
    return out;
}

Result<PageRequest> parse_page_request(std::string_view message_json)
{
    // Refused before parsing: a value nested that deep would overflow the stack when copied or
    // written back.
    if (auto nesting = util::check_json_nesting(message_json); !nesting)
        return fail(std::string(BRIDGE_REFUSAL) + ": " + nesting.error().message);
    nlohmann::json message
        = nlohmann::json::parse(repair_lone_surrogates(message_json), nullptr, /*allow_exceptions=*/false);
    // A failed parse yields a discarded value, which is not an object either, so broken JSON ends
    // here too.
    if (!message.is_object())
        return fail(std::string(BRIDGE_REFUSAL));
    auto key = message.find("key");
    auto command = message.find("cmd");
    if (key == message.end() || !key->is_string() || command == message.end() || !command->is_string())
        return fail(std::string(BRIDGE_REFUSAL));

    PageRequest request;
    request.key = key->get<std::string>();
    request.command = command->get<std::string>();
    auto args = message.find("args");
    // Only a missing "args" becomes {}; an explicit null stays null.
    request.args = args == message.end() ? nlohmann::json::object() : std::move(*args);
    return request;
}

EncodedReply encode_reply(Result<nlohmann::ordered_json> const& reply)
{
    if (!reply)
        return { false, reply.error().message };
    return { true, to_json_text(*reply).text };
}

EncodedReply encode_reply(Result<JsonText> reply)
{
    if (!reply)
        return { false, std::move(reply.error().message) };
    return { true, std::move(reply->text) };
}

// Invalid UTF-8 is replaced because dump() would otherwise throw, and callers run this outside
// their exception guard.
JsonText to_json_text(nlohmann::ordered_json const& value)
{
    return { value.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace) };
}

std::string generate_launch_key()
{
    std::array<unsigned char, 32> bytes {};
    std::size_t filled = 0;
    // getrandom may deliver fewer bytes than asked or be interrupted by a signal, so the loop
    // continues from `filled`.
    while (filled < bytes.size()) {
        ssize_t got = getrandom(bytes.data() + filled, bytes.size() - filled, 0);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            std::fputs("[shell] the system's random source failed; cannot create the bridge key\n", stderr);
            std::abort();
        }
        filled += static_cast<std::size_t>(got);
    }
    static constexpr char HEX[] = "0123456789abcdef";
    std::string key;
    key.reserve(bytes.size() * 2);
    // Each byte gives two digits, high half first: 0xA7 becomes "a7", and 32 bytes make 64
    // characters.
    for (unsigned char byte : bytes) {
        key.push_back(HEX[byte >> 4]);
        key.push_back(HEX[byte & 0x0f]);
    }
    return key;
}

// Differences are gathered over the full length instead of stopping at the first, so timing does
// not tell how many leading characters matched.
bool launch_keys_equal(std::string_view expected, std::string_view given)
{
    if (expected.size() != given.size())
        return false;
    unsigned char difference = 0;
    for (std::size_t i = 0; i < expected.size(); ++i)
        difference |= static_cast<unsigned char>(expected[i] ^ given[i]);
    return difference == 0;
}

std::string app_origin(std::string_view page_scheme)
{
    return std::string(page_scheme) + "://localhost";
}

// Compares parsed parts, not a prefix, so a host such as "localhost.example" fails. Path and query
// are not examined.
bool is_app_page(std::string_view uri, std::string_view page_scheme)
{
    std::string text(uri);
    g_autoptr(GUri) parsed = g_uri_parse(text.c_str(), G_URI_FLAGS_NONE, nullptr);
    if (parsed == nullptr)
        return false;
    char const* scheme = g_uri_get_scheme(parsed);
    char const* host = g_uri_get_host(parsed);
    return scheme != nullptr && g_ascii_strcasecmp(scheme, std::string(page_scheme).c_str()) == 0
        && host != nullptr && g_ascii_strcasecmp(host, "localhost") == 0
        && g_uri_get_userinfo(parsed) == nullptr && g_uri_get_port(parsed) == -1;
}

// The limit counts bytes, and any non-ASCII byte is refused.
bool is_valid_event_name(std::string_view name)
{
    if (name.empty() || name.size() > 256)
        return false;
    for (char c : name) {
        bool allowed = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-'
            || c == '/' || c == ':' || c == '_';
        if (!allowed)
            return false;
    }
    return true;
}

}
