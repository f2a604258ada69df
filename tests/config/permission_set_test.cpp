// Which module calls the page may make, from which window and origin, and which URLs the opener
// module may open.

#include "config/permission_set.hpp"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using quorvel::config::BuildFlavour;
using quorvel::config::PermissionSet;

// A failed creation is reported once, and the test goes on with an empty set. That set refuses
// everything, so the expected grants then fail visibly instead of the test dereferencing an error.
PermissionSet make(BuildFlavour flavour)
{
    auto set = PermissionSet::create(flavour);
    EXPECT_TRUE(set) << set.error().message;
    return set ? *set : PermissionSet {};
}

// One call with the answer expected from each flavour, so a row also shows whether a grant depends
// on the development server.
struct CommandCase {
    const char* command;
    const char* label;
    const char* origin;
    bool in_release;
    bool in_development;
};

// Scheme and host are compared without regard to case, but command names must match exactly. The
// path, query and fragment of the origin do not matter, while the port does: 1420 is granted in
// development, and 1421 or no port at all is not.
TEST(PermissionSet, GrantsListedCommandsToTheAppOriginAndDevServerOnlyInDevelopment)
{
    // Several refused rows differ from a granted origin in a single part. "localhost.evil.example"
    // begins with the granted host, so it would slip through if hosts were compared by prefix.
    const std::vector<CommandCase> cases {
        { "plugin:store|load", "main", "quorvel-app://localhost/", true, true },
        { "plugin:store|load", "main", "quorvel-app://localhost", true, true },
        { "plugin:store|load", "main", "quorvel-app://localhost/empty-states?x=1#top", true, true },
        { "plugin:store|load", "main", "QUORVEL-APP://LOCALHOST/", true, true },
        { "plugin:store|load", "quick-capture", "quorvel-app://localhost/", true, true },
        { "plugin:window|start_dragging", "main", "quorvel-app://localhost/", true, true },
        { "plugin:app|version", "main", "quorvel-app://localhost/", true, true },
        { "plugin:opener|open_url", "main", "quorvel-app://localhost/", true, true },
        { "plugin:store|load", "main", "http://localhost:1420/", false, true },
        { "plugin:store|load", "main", "http://localhost:1420/settings/deep", false, true },
        { "plugin:store|load", "main", "http://LOCALHOST:1420", false, true },
        { "plugin:store|load", "main", "http://127.0.0.1:1420/", false, true },
        // Another origin may call none of them.
        { "plugin:store|load", "main", "https://evil.example/", false, false },
        { "plugin:store|load", "main", "quorvel-app://evil/", false, false },
        { "plugin:store|load", "main", "quorvel-app://localhost:8080/", false, false },
        { "plugin:store|load", "main", "quorvel://localhost/", false, false },
        { "plugin:store|load", "main", "http://localhost:1421/", false, false },
        { "plugin:store|load", "main", "https://localhost:1420/", false, false },
        { "plugin:store|load", "main", "http://localhost/", false, false },
        { "plugin:store|load", "main", "http://localhost.evil.example:1420/", false, false },
        { "plugin:store|load", "main", "http://[::1]:1420/", false, false },
        { "plugin:store|load", "main", "", false, false },
        { "plugin:store|load", "main", "not a url", false, false },
        { "plugin:store|load", "main", "null", false, false },
        // Not granted, whatever the origin.
        { "plugin:window|close", "main", "quorvel-app://localhost/", false, false },
        { "plugin:window|set_always_on_top", "main", "quorvel-app://localhost/", false, false },
        { "plugin:window|minimize", "main", "quorvel-app://localhost/", false, false },
        { "plugin:opener|open_path", "main", "quorvel-app://localhost/", false, false },
        { "plugin:deep-link|get_current", "main", "quorvel-app://localhost/", false, false },
        { "plugin:global-shortcut|register", "main", "quorvel-app://localhost/", false, false },
        { "plugin:store|load ", "main", "quorvel-app://localhost/", false, false },
        { "PLUGIN:store|load", "main", "quorvel-app://localhost/", false, false },
        { "plugin:store|", "main", "quorvel-app://localhost/", false, false },
        { "get_tasks", "main", "quorvel-app://localhost/", false, false },
    };
    // Both sets are built once and only read in the loop, so no row can influence another.
    const PermissionSet release = make(BuildFlavour::release);
    const PermissionSet development = make(BuildFlavour::development);
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.command) + " from " + c.label + " at " + c.origin);
        EXPECT_EQ(release.is_allowed(c.command, c.label, c.origin), c.in_release);
        EXPECT_EQ(development.is_allowed(c.command, c.label, c.origin), c.in_development);
    }
}

// Each listed name is tried as it is, with one letter added and with its last letter removed.
// Granting a command whose name is another's without the final letter would make this test fail,
// even if both grants are intended.
TEST(PermissionSet, EveryGrantedCommandIsFoundAndNamesOnlyItself)
{
    const PermissionSet set = make(BuildFlavour::release);
    for (std::string_view command : PermissionSet::granted_commands()) {
        SCOPED_TRACE(command);
        EXPECT_TRUE(set.is_allowed(command, "main", "quorvel-app://localhost/"));
        EXPECT_FALSE(set.is_allowed(std::string(command) + "x", "main", "quorvel-app://localhost/"));
        EXPECT_FALSE(set.is_allowed(command.substr(0, command.size() - 1), "main", "quorvel-app://localhost/"));
    }
}

TEST(PermissionSet, TextWithNulIsRefused)
{
    const PermissionSet set = make(BuildFlavour::development);
    using namespace std::string_literals;
    // The text must be a std::string, which keeps the NUL within its length. As a C string it
    // would end at the NUL and be equal to the granted name.
    EXPECT_FALSE(set.is_allowed("plugin:store|load"s + '\0', "main", "quorvel-app://localhost/"));
    // Cut at the NUL, this label would read "main".
    EXPECT_FALSE(set.is_allowed("plugin:store|load", "main"s + '\0' + "x", "quorvel-app://localhost/"));
    EXPECT_FALSE(set.is_allowed("plugin:store|load", "main", "quorvel-app://localhost/"s + '\0'));
    EXPECT_FALSE(set.opener_url_allowed("https://example.com/"s + '\0' + "x"));
}

// A default-constructed set grants nothing, so code that never received a real one fails closed.
// make() depends on this.
TEST(PermissionSet, EmptySetRefusesEverything)
{
    const PermissionSet empty;
    EXPECT_FALSE(empty.is_allowed("plugin:store|load", "main", "quorvel-app://localhost/"));
    EXPECT_FALSE(empty.opener_url_allowed("https://example.com/"));
}

// Web addresses need the two slashes, so "http:example.com" is refused, whereas mailto and tel
// match without them. Telephone links pass here although normalize_external_url blocks them: the
// two checks guard different ways of opening an address.
TEST(PermissionSet, OpenerScopeAllowsMailTelephoneAndWebUrlsOnly)
{
    const std::vector<std::pair<const char*, bool>> cases {
        { "https://example.com/page?q=1", true },
        { "http://example.com", true },
        { "HTTPS://EXAMPLE.COM/", true },
        { "mailto:someone@example.com", true },
        { "tel:+15551234567", true },
        { "ftp://example.com/file", false },
        { "file:///etc/passwd", false },
        { "javascript:alert(1)", false },
        { "quorvel://auth/callback", false },
        { "http:example.com", false },
        { "https", false },
        { "", false },
        { "//example.com", false },
    };
    const PermissionSet set = make(BuildFlavour::release);
    for (const auto& [url, allowed] : cases) {
        SCOPED_TRACE(url);
        EXPECT_EQ(set.opener_url_allowed(url), allowed);
    }
}

// Reading is strict so that a mistyped pattern becomes an error instead of a grant that matches
// too much or nothing. An origin needs a scheme, "://" and a host, which is why a lone "*" is no
// shorthand for everything.
TEST(PermissionSet, PatternsThatCannotBeReadAreErrors)
{
    for (const char* text : { "localhost:1420/*", "http://", "*", "", "http//localhost/*" }) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(quorvel::config::parse_origin_pattern(text));
    }
    // The scheme of a scope pattern must be written in full, start with a letter and contain no
    // space. It must also be lower case, although the URLs compared with it may use capitals.
    for (const char* text : { "*", ":*", "", "1http://*", "ht tp://*", "HTTP://*" }) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(quorvel::config::parse_url_scope_pattern(text));
    }
    auto origin = quorvel::config::parse_origin_pattern("http://localhost:1420/*");
    ASSERT_TRUE(origin);
    EXPECT_EQ(origin->scheme, "http");
    EXPECT_EQ(origin->host, "localhost");
    EXPECT_EQ(origin->port, 1420);
    EXPECT_EQ(origin->path_glob, "/*");
}

}
