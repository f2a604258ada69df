// Setting up the hosted-backend client. The URL is only checked, never kept parsed: the client
// carries the texts exactly as the environment gave them.
#include "backend/supabase_client.hpp"

#include "util/utf8.hpp"

#include <array>
#include <cstdlib>
#include <glib.h>
#include <iostream>
#include <optional>

namespace quorvel::backend {

namespace {

// The variable's value when it is set and valid UTF-8.
std::optional<std::string> read_variable(char const* name)
{
    char const* value = std::getenv(name);
    if (!value || !util::is_valid_utf8(value))
        return std::nullopt;
    return std::string(value);
}

// Whether the variable holds anything at all: set and not blank (a value that is not UTF-8 counts,
// since someone meant to set it).
bool holds_value(char const* name)
{
    char const* value = std::getenv(name);
    if (!value)
        return false;
    return !util::is_valid_utf8(value) || !util::trim_unicode_white_space(value).empty();
}

// Schemes whose URLs must name a host (the web's "special" schemes, besides file).
bool needs_host(std::string_view scheme)
{
    constexpr std::array<std::string_view, 5> special { "http", "https", "ws", "wss", "ftp" };
    for (auto name : special) {
        if (scheme == name)
            return true;
    }
    return false;
}

// Characters no domain name may hold: controls, blanks and URL delimiters.
bool is_forbidden_in_domain(unsigned char c)
{
    return c <= 0x20 || c == 0x7F || std::string_view("#%/:<>?@[\\]^|").find(static_cast<char>(c)) != std::string_view::npos;
}

// Checks that `url` is an absolute URL. GLib's parser does the work; on top of it, an http(s),
// ws(s) or ftp URL must have a host without blanks or delimiters, as browsers require.
VoidResult check_absolute_url(std::string const& url)
{
    g_autoptr(GError) error = nullptr;
    g_autoptr(GUri) parsed = g_uri_parse(url.c_str(),
        static_cast<GUriFlags>(G_URI_FLAGS_PARSE_RELAXED | G_URI_FLAGS_ENCODED | G_URI_FLAGS_SCHEME_NORMALIZE), &error);
    if (!parsed)
        return fail(error->message);
    std::string scheme = g_uri_get_scheme(parsed);
    char const* raw_host = g_uri_get_host(parsed);
    std::string host = raw_host ? raw_host : "";

    if (!needs_host(scheme))
        return {};
    if (host.empty())
        return fail("URI ‘" + url + "’ has no host");
    // GLib gives an IPv6 literal without its brackets; its own parser has already checked it.
    bool ipv6_literal = host.find(':') != std::string::npos;
    if (!ipv6_literal) {
        g_autofree gchar* decoded = g_uri_unescape_string(host.c_str(), nullptr);
        std::string plain = decoded ? decoded : "";
        for (char c : plain) {
            if (is_forbidden_in_domain(static_cast<unsigned char>(c)))
                return fail("Host ‘" + host + "’ in URI holds a character no host name may contain");
        }
    }
    return {};
}

}

bool is_valid_header_value(std::string_view value)
{
    for (char c : value) {
        auto byte = static_cast<unsigned char>(c);
        if ((byte <= 0x08) || (byte >= 0x0A && byte <= 0x1F) || byte == 0x7F)
            return false;
    }
    return true;
}

HttpHeaders SupabaseClient::default_headers() const
{
    HttpHeaders headers;
    std::string value = "Bearer " + config().anon_key;
    if (is_valid_header_value(value))
        headers.emplace_back("Authorization", std::move(value));
    return headers;
}

Result<std::shared_ptr<SupabaseClient const>> create_supabase_client_from_env()
{
    auto url = read_variable("SUPABASE_URL");
    if (!url)
        return fail("missing SUPABASE_URL environment variable");
    auto key = read_variable("SUPABASE_ANON_KEY");
    if (!key)
        return fail("missing SUPABASE_ANON_KEY environment variable");

    auto trimmed_url = util::trim_unicode_white_space(*url);
    if (trimmed_url.empty())
        return fail("missing SUPABASE_URL environment variable");
    if (util::trim_unicode_white_space(*key).empty())
        return fail("missing SUPABASE_ANON_KEY environment variable");

    if (auto valid = check_absolute_url(std::string(trimmed_url)); !valid)
        return fail("invalid Supabase URL: " + valid.error().message);

    auto http = HttpClient::create(USER_AGENT);
    if (!http)
        return fail("failed to build Supabase HTTP client: " + http.error().message);

    return std::make_shared<SupabaseClient const>(SupabaseConfig { *url, *key }, std::move(*http));
}

SupabaseState set_up_supabase_state()
{
    // Neither variable set is how every build without a hosted backend starts: nothing is wrong,
    // so it is said once as a plain fact rather than as a missing setting.
    if (!holds_value("SUPABASE_URL") && !holds_value("SUPABASE_ANON_KEY")) {
        std::cerr << ("[supabase] " + std::string(SYNC_OFF_NOTE) + "\n");
        return SupabaseState {};
    }
    auto client = create_supabase_client_from_env();
    if (!client) {
        // One whole line; the texts above never contain the key.
        std::cerr << ("[supabase] " + client.error().message + "\n");
        return SupabaseState {};
    }
    return SupabaseState { std::move(*client) };
}

}
