// What the page may call of the shell's own modules (`plugin:<module>|<command>`): the granted
// commands, the windows and origins they are granted to, and the scope of URLs the opener module
// may open. The app's own commands are not governed by it: the shell lets the page call every one
// of them and never asks this set.
#pragma once

#include "util/result.hpp"

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quorvel::config {

enum class BuildFlavour { release, development };

// A pattern of page URLs such as "http://localhost:1420/*": scheme, host and port must equal the
// URL's (letter case ignored, a default port the same as none), and the path (a missing path is
// "/") must match the glob, in which '*' stands for any run of characters and '?' for one.
struct OriginPattern {
    std::string scheme;
    std::string host;
    int port = -1; // -1: no port, or the scheme's default port
    std::string path_glob;
};

// An opener scope entry such as "https://*": the URL's scheme must equal the pattern's, and what
// follows "scheme:" in the URL must match the glob.
struct UrlScopePattern {
    std::string scheme;
    std::string rest_glob;
};

[[nodiscard]] Result<OriginPattern> parse_origin_pattern(std::string_view text);
[[nodiscard]] Result<UrlScopePattern> parse_url_scope_pattern(std::string_view text);

class PermissionSet {
public:
    // An empty set, which refuses everything.
    PermissionSet() = default;

    // Parses the configured patterns. The loopback development-server origins are granted only in
    // development builds; the app's own origin (APP_ORIGIN) in every build.
    [[nodiscard]] static Result<PermissionSet> create(BuildFlavour flavour);

    // True when `command` (a full name such as "plugin:store|load", matched exactly) is granted,
    // `window_label` matches a window pattern and `origin` (the calling page's URL or origin, e.g.
    // "quorvel-app://localhost/empty-states") matches a granted origin. Anything unparsable is
    // refused. Opener commands must also pass opener_url_allowed for the URL they open.
    bool is_allowed(std::string_view command, std::string_view window_label, std::string_view origin) const;

    // True when the opener module may open `url`: it parses as an absolute URL and matches one of
    // "mailto:*", "tel:*", "http://*", "https://*".
    bool opener_url_allowed(std::string_view url) const;

    // The granted module commands, sorted.
    static std::span<const std::string_view> granted_commands();

private:
    std::vector<std::string> m_window_patterns;
    std::vector<OriginPattern> m_origins;
    std::vector<UrlScopePattern> m_opener_scope;
};

// The opener scope of this build's permission set, for the opener module. A set that cannot be
// built (never with the shipped patterns) allows nothing.
[[nodiscard]] std::function<bool(std::string_view url)> configured_opener_scope();

}
