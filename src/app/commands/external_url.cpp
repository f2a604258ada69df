// GLib's GUri does the parsing; only the steps a browser's URL parser adds on top of it for the
// schemes we allow (lower-case host, "/" for an empty web path) are written here.
#include "app/commands/external_url.hpp"

#include "util/ascii.hpp"
#include "util/utf8.hpp"

#include <glib.h>

#include <algorithm>
#include <array>

namespace quorvel::commands {

namespace {

constexpr std::array ALLOWED_SCHEMES { std::string_view("http"), std::string_view("https"), std::string_view("mailto") };

}

Result<std::string> normalize_external_url(std::string_view url)
{
    // GLib reads up to a NUL, which a string_view does not guarantee, hence the owned copy.
    std::string trimmed(util::trim_unicode_white_space(url));
    if (!g_uri_peek_scheme(trimmed.c_str()))
        return fail("invalid external url: relative URL without a base");

    g_autoptr(GError) error = nullptr;
    // ENCODED keeps percent escapes as written, so "%2F" inside a path does not turn into a
    // separator.
    g_autoptr(GUri) parsed = g_uri_parse(trimmed.c_str(), static_cast<GUriFlags>(G_URI_FLAGS_ENCODED | G_URI_FLAGS_SCHEME_NORMALIZE), &error);
    if (!parsed)
        return fail("invalid external url: " + std::string(error->message));

    std::string scheme = util::ascii_lower(g_uri_get_scheme(parsed));
    // Runs before the host check, so a file address is refused for its scheme and not for an empty
    // host.
    if (std::find(ALLOWED_SCHEMES.begin(), ALLOWED_SCHEMES.end(), scheme) == ALLOWED_SCHEMES.end())
        return fail("blocked external url scheme");

    bool is_web = scheme != "mailto";
    char const* host = g_uri_get_host(parsed);
    if (is_web && (!host || !*host))
        return fail("invalid external url: empty host");
    std::string lower_host = host ? util::ascii_lower(host) : std::string();
    char const* path = g_uri_get_path(parsed);
    // A web address with no path but the query "q=1" ends in "/?q=1"; for mailto the path holds
    // the recipient and stays as it is.
    std::string normalised_path = (is_web && (!path || !*path)) ? "/" : (path ? path : "");

    // The parts are still escaped, so the build needs ENCODED too; without it "%20" would be
    // written as "%2520". A missing host is passed as null, because an empty string would put "//"
    // into a mailto address.
    g_autoptr(GUri) normalised = g_uri_build_with_user(static_cast<GUriFlags>(G_URI_FLAGS_ENCODED | G_URI_FLAGS_SCHEME_NORMALIZE), scheme.c_str(),
        g_uri_get_user(parsed), g_uri_get_password(parsed), g_uri_get_auth_params(parsed), host ? lower_host.c_str() : nullptr,
        g_uri_get_port(parsed), normalised_path.c_str(), g_uri_get_query(parsed), g_uri_get_fragment(parsed));
    g_autofree char* text = g_uri_to_string(normalised);
    // Copied before g_autofree releases the GLib buffer on return.
    return std::string(text);
}

}
