// The permission set as data and its matcher. Every check fails closed: a name, label or URL that
// cannot be read is refused.

#include "config/permission_set.hpp"

#include "config/host_config.hpp"
#include "util/ascii.hpp"

#include <algorithm>
#include <array>
#include <memory>
#include <glib.h>

namespace quorvel::config {

namespace {

// Sorted, so a lookup is a binary search; checked at compile time below.
constexpr auto GRANTED_COMMANDS = std::to_array<std::string_view>({
    "plugin:app|bundle_type",
    "plugin:app|identifier",
    "plugin:app|name",
    "plugin:app|register_listener",
    "plugin:app|remove_listener",
    "plugin:app|shell_version",
    "plugin:app|version",
    "plugin:autostart|disable",
    "plugin:autostart|enable",
    "plugin:autostart|is_enabled",
    "plugin:event|emit",
    "plugin:event|emit_to",
    "plugin:event|listen",
    "plugin:event|unlisten",
    "plugin:image|from_bytes",
    "plugin:image|from_path",
    "plugin:image|new",
    "plugin:image|rgba",
    "plugin:image|size",
    "plugin:menu|append",
    "plugin:menu|create_default",
    "plugin:menu|get",
    "plugin:menu|insert",
    "plugin:menu|is_checked",
    "plugin:menu|is_enabled",
    "plugin:menu|items",
    "plugin:menu|new",
    "plugin:menu|popup",
    "plugin:menu|prepend",
    "plugin:menu|remove",
    "plugin:menu|remove_at",
    "plugin:menu|set_accelerator",
    "plugin:menu|set_as_app_menu",
    "plugin:menu|set_as_help_menu_for_nsapp",
    "plugin:menu|set_as_window_menu",
    "plugin:menu|set_as_windows_menu_for_nsapp",
    "plugin:menu|set_checked",
    "plugin:menu|set_enabled",
    "plugin:menu|set_icon",
    "plugin:menu|set_text",
    "plugin:menu|text",
    "plugin:notification|batch",
    "plugin:notification|cancel",
    "plugin:notification|check_permissions",
    "plugin:notification|create_channel",
    "plugin:notification|delete_channel",
    "plugin:notification|get_active",
    "plugin:notification|get_pending",
    "plugin:notification|is_permission_granted",
    "plugin:notification|list_channels",
    "plugin:notification|notify",
    "plugin:notification|permission_state",
    "plugin:notification|register_action_types",
    "plugin:notification|register_listener",
    "plugin:notification|remove_active",
    "plugin:notification|request_permission",
    "plugin:notification|show",
    "plugin:opener|open_url",
    "plugin:opener|reveal_item_in_dir",
    "plugin:path|basename",
    "plugin:path|dirname",
    "plugin:path|extname",
    "plugin:path|is_absolute",
    "plugin:path|join",
    "plugin:path|normalize",
    "plugin:path|resolve",
    "plugin:path|resolve_directory",
    "plugin:resources|close",
    "plugin:store|clear",
    "plugin:store|delete",
    "plugin:store|entries",
    "plugin:store|get",
    "plugin:store|get_store",
    "plugin:store|has",
    "plugin:store|keys",
    "plugin:store|length",
    "plugin:store|load",
    "plugin:store|reload",
    "plugin:store|reset",
    "plugin:store|save",
    "plugin:store|set",
    "plugin:store|values",
    "plugin:tray|get_by_id",
    "plugin:tray|new",
    "plugin:tray|remove_by_id",
    "plugin:tray|set_icon",
    "plugin:tray|set_icon_as_template",
    "plugin:tray|set_menu",
    "plugin:tray|set_show_menu_on_left_click",
    "plugin:tray|set_temp_dir_path",
    "plugin:tray|set_title",
    "plugin:tray|set_tooltip",
    "plugin:tray|set_visible",
    "plugin:updater|check",
    "plugin:updater|download",
    "plugin:updater|download_and_install",
    "plugin:updater|install",
    "plugin:webview|get_all_webviews",
    "plugin:webview|internal_toggle_devtools",
    "plugin:webview|webview_position",
    "plugin:webview|webview_size",
    "plugin:window|available_monitors",
    "plugin:window|create",
    "plugin:window|current_monitor",
    "plugin:window|cursor_position",
    "plugin:window|get_all_windows",
    "plugin:window|inner_position",
    "plugin:window|inner_size",
    "plugin:window|internal_toggle_maximize",
    "plugin:window|is_always_on_top",
    "plugin:window|is_closable",
    "plugin:window|is_decorated",
    "plugin:window|is_enabled",
    "plugin:window|is_focused",
    "plugin:window|is_fullscreen",
    "plugin:window|is_maximizable",
    "plugin:window|is_maximized",
    "plugin:window|is_minimizable",
    "plugin:window|is_minimized",
    "plugin:window|is_resizable",
    "plugin:window|is_visible",
    "plugin:window|maximize",
    "plugin:window|monitor_from_point",
    "plugin:window|outer_position",
    "plugin:window|outer_size",
    "plugin:window|primary_monitor",
    "plugin:window|scale_factor",
    "plugin:window|set_focus",
    "plugin:window|set_position",
    "plugin:window|set_size",
    "plugin:window|show",
    "plugin:window|start_dragging",
    "plugin:window|theme",
    "plugin:window|title",
    "plugin:window|unmaximize",
    "plugin:window|unminimize",
});
// Adding or removing a command means changing this number too, so the size of the grant cannot
// shift unnoticed in an edit of the list.
static_assert(GRANTED_COMMANDS.size() == 136);
// adjacent_find stops at the first neighbouring pair where the left name is not smaller than the
// right, so reaching end() proves a strictly rising list. is_allowed() depends on this: a
// misplaced name could be missed by its binary search and refused although it is listed. A name
// that is a prefix of another goes first, as "plugin:menu|remove" does before
// "plugin:menu|remove_at".
static_assert(std::adjacent_find(GRANTED_COMMANDS.begin(), GRANTED_COMMANDS.end(),
                                 [](std::string_view a, std::string_view b) { return a >= b; })
                  == GRANTED_COMMANDS.end(),
              "granted commands must be sorted and unique");

// "*" matches any label, the empty one included, so windows other than `main` pass the window test
// as well.
constexpr std::array<std::string_view, 2> WINDOW_PATTERNS { "main", "*" };
constexpr std::string_view APP_CONTENT_PATTERN = "quorvel-app://localhost/*";
// Ties the pattern to the origin in the host configuration: renaming the scheme there without
// changing it here stops the build instead of leaving the page without its module commands.
static_assert(APP_CONTENT_PATTERN.starts_with(APP_ORIGIN));
// Both spellings of the loopback host are listed because hosts are compared as text and no name is
// resolved. The port must match as well, so a server on port 3000 would be refused.
constexpr std::array<std::string_view, 2> DEV_SERVER_PATTERNS { "http://localhost:1420/*", "http://127.0.0.1:1420/*" };
constexpr std::array<std::string_view, 4> OPENER_URL_SCOPE { "mailto:*", "tel:*", "http://*", "https://*" };

// The glob must cover the whole text, not just a part of it. The view is copied because GLib needs
// a terminated string and a view need not be one. GLib stops at the first NUL, so callers rule out
// NULs beforehand; otherwise "main" followed by a NUL and more text would be compared as plain
// "main".
bool glob_matches(const std::string& glob, std::string_view text)
{
    const std::string owned(text);
    return g_pattern_match_simple(glob.c_str(), owned.c_str());
}

// Holds just the parts an origin is compared by. Query, fragment and user information are dropped,
// so they have no influence on a match.
struct ParsedUrl {
    std::string scheme; // lower case
    std::string host;   // lower case; empty when the URL has none
    int port = -1;      // -1 for none or the scheme's default
    std::string path;   // "/" when the URL has none
};

// GLib's parser, strict: a URL with a bad escape, a space or no scheme is refused. Text holding
// a NUL can never be a URL, so it is refused before it is handed to C.
std::optional<ParsedUrl> parse_url(std::string_view text)
{
    if (text.find('\0') != std::string_view::npos)
        return std::nullopt;
    const std::string owned(text);
    // Passing no error pointer discards GLib's reason for a failure; callers only need to know
    // that the text was refused.
    GUri* uri = g_uri_parse(owned.c_str(), G_URI_FLAGS_SCHEME_NORMALIZE, nullptr);
    if (!uri)
        return std::nullopt;
    ParsedUrl parsed;
    parsed.scheme = util::ascii_lower(g_uri_get_scheme(uri));
    // URLs such as "tel:123" have no host and GLib returns null for it, from which a std::string
    // must not be built.
    if (const char* host = g_uri_get_host(uri))
        parsed.host = util::ascii_lower(host);
    // Patterns and page URLs both get their port from this call, so a default port compares equal
    // whether it is written out or left off.
    parsed.port = g_uri_get_port(uri);
    parsed.path = g_uri_get_path(uri);
    // push_back rather than `= "/"`: g++ 12 at -O3 reports a false -Wrestrict for assigning a
    // one-character literal to a string (GCC bug 105329).
    if (parsed.path.empty())
        parsed.path.push_back('/');
    // The getters return pointers into the GUri, so this release has to come after the parts have
    // been copied into `parsed`.
    g_uri_unref(uri);
    return parsed;
}

}

Result<OriginPattern> parse_origin_pattern(std::string_view text)
{
    const auto parsed = parse_url(text);
    if (!parsed || parsed->host.empty())
        return fail("invalid origin pattern: " + std::string(text));
    return OriginPattern { parsed->scheme, parsed->host, parsed->port, parsed->path };
}

Result<UrlScopePattern> parse_url_scope_pattern(std::string_view text)
{
    const auto colon = text.find(':');
    if (colon == std::string_view::npos || colon == 0)
        return fail("invalid URL scope pattern: " + std::string(text));
    const std::string scheme(text.substr(0, colon));
    gchar* checked = g_uri_parse_scheme((scheme + ":").c_str());
    const bool valid = checked && scheme == util::ascii_lower(checked);
    g_free(checked);
    if (!valid)
        return fail("invalid URL scope pattern: " + std::string(text));
    return UrlScopePattern { scheme, std::string(text.substr(colon + 1)) };
}

// Builds the set in full or returns the error of the first pattern that fails to parse; a partly
// filled set is never handed out. A release build ends up with one origin, a development build
// with three.
Result<PermissionSet> PermissionSet::create(BuildFlavour flavour)
{
    PermissionSet set;
    set.m_window_patterns.assign(WINDOW_PATTERNS.begin(), WINDOW_PATTERNS.end());

    std::vector<std::string_view> origins { APP_CONTENT_PATTERN };
    if (flavour == BuildFlavour::development)
        origins.insert(origins.end(), DEV_SERVER_PATTERNS.begin(), DEV_SERVER_PATTERNS.end());
    for (std::string_view text : origins) {
        auto pattern = parse_origin_pattern(text);
        if (!pattern)
            return tl::unexpected(pattern.error());
        set.m_origins.push_back(std::move(*pattern));
    }
    for (std::string_view text : OPENER_URL_SCOPE) {
        auto pattern = parse_url_scope_pattern(text);
        if (!pattern)
            return tl::unexpected(pattern.error());
        set.m_opener_scope.push_back(std::move(*pattern));
    }
    return set;
}

// Runs three tests in turn, command, window and origin, and the first failure refuses the call.
// The command test compares whole names with letter case significant.
bool PermissionSet::is_allowed(std::string_view command, std::string_view window_label, std::string_view origin) const
{
    if (!std::binary_search(GRANTED_COMMANDS.begin(), GRANTED_COMMANDS.end(), command))
        return false;
    if (window_label.find('\0') != std::string_view::npos
        || std::none_of(m_window_patterns.begin(), m_window_patterns.end(),
                        [&](const std::string& pattern) { return glob_matches(pattern, window_label); }))
        return false;
    const auto url = parse_url(origin);
    if (!url)
        return false;
    return std::any_of(m_origins.begin(), m_origins.end(), [&](const OriginPattern& pattern) {
        return pattern.scheme == url->scheme && pattern.host == url->host && pattern.port == url->port
            && glob_matches(pattern.path_glob, url->path);
    });
}

bool PermissionSet::opener_url_allowed(std::string_view url) const
{
    const auto parsed = parse_url(url);
    if (!parsed)
        return false;
    const std::string_view rest = url.substr(url.find(':') + 1);
    return std::any_of(m_opener_scope.begin(), m_opener_scope.end(), [&](const UrlScopePattern& pattern) {
        return pattern.scheme == parsed->scheme && glob_matches(pattern.rest_glob, rest);
    });
}

// The span points at the compiled-in table, so it stays valid for the life of the program and
// nobody has to free it.
std::span<const std::string_view> PermissionSet::granted_commands()
{
    return GRANTED_COMMANDS;
}

std::function<bool(std::string_view url)> configured_opener_scope()
{
    auto permissions = PermissionSet::create(compiled_flavour());
    if (!permissions)
        return [](std::string_view) { return false; };
    // Copies of the returned function share this one set, which lives until the last copy is gone;
    // the caller need not keep a PermissionSet alive.
    auto set = std::make_shared<PermissionSet>(std::move(*permissions));
    return [set](std::string_view url) { return set->opener_url_allowed(url); };
}

}
