// GLib's GUri does the parsing; only the steps a browser's URL parser adds on top of it for the
// schemes we allow (lower-case host, "/" for an empty web path) are written here.
#include "app/commands/external_url.hpp"

#include <glib.h>

#include <algorithm>
#include <array>

namespace quorvel::commands {

namespace {

constexpr std::array ALLOWED_SCHEMES { std::string_view("http"), std::string_view("https"), std::string_view("mailto") };

std::string_view trim_unicode_space(std::string_view text)
{
    auto is_space_at = [&](char const* p) { return g_unichar_isspace(g_utf8_get_char(p)); };
    if (!g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr))
        return text;
    char const* begin = text.data();
    char const* end = text.data() + text.size();
    while (begin < end && is_space_at(begin))
        begin = g_utf8_next_char(begin);
    while (end > begin) {
        char const* last = g_utf8_find_prev_char(begin, end);
        if (!last || !is_space_at(last))
            break;
        end = last;
    }
    return { begin, static_cast<std::size_t>(end - begin) };
}

std::string lower_ascii(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return g_ascii_tolower(c); });
    return text;
}

}

Result<std::string> normalize_external_url(std::string_view url)
{
    std::string trimmed(trim_unicode_space(url));
    if (!g_uri_peek_scheme(trimmed.c_str()))
        return fail("invalid external url: relative URL without a base");

    GError* error = nullptr;
    GUri* parsed = g_uri_parse(trimmed.c_str(), static_cast<GUriFlags>(G_URI_FLAGS_ENCODED | G_URI_FLAGS_SCHEME_NORMALIZE), &error);
    if (!parsed) {
        std::string message = "invalid external url: " + std::string(error->message);
        g_error_free(error);
        return fail(std::move(message));
    }

    std::string scheme = lower_ascii(g_uri_get_scheme(parsed));
    if (std::find(ALLOWED_SCHEMES.begin(), ALLOWED_SCHEMES.end(), scheme) == ALLOWED_SCHEMES.end()) {
        g_uri_unref(parsed);
        return fail("blocked external url scheme");
    }

    bool is_web = scheme != "mailto";
    char const* host = g_uri_get_host(parsed);
    if (is_web && (!host || !*host)) {
        g_uri_unref(parsed);
        return fail("invalid external url: empty host");
    }
    std::string lower_host = host ? lower_ascii(host) : std::string();
    char const* path = g_uri_get_path(parsed);
    std::string normalised_path = (is_web && (!path || !*path)) ? "/" : (path ? path : "");

    GUri* normalised = g_uri_build_with_user(static_cast<GUriFlags>(G_URI_FLAGS_ENCODED | G_URI_FLAGS_SCHEME_NORMALIZE), scheme.c_str(),
        g_uri_get_user(parsed), g_uri_get_password(parsed), g_uri_get_auth_params(parsed), host ? lower_host.c_str() : nullptr,
        g_uri_get_port(parsed), normalised_path.c_str(), g_uri_get_query(parsed), g_uri_get_fragment(parsed));
    char* text = g_uri_to_string(normalised);
    std::string result(text);
    g_free(text);
    g_uri_unref(normalised);
    g_uri_unref(parsed);
    return result;
}

}
