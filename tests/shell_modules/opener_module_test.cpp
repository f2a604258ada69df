/*
 * Calls the opener handlers directly, without an App: opener_commands() takes a test for the scope
 * and a function that opens the URL, and a lambda stands in for the latter. The tests check which
 * URLs pass the scope and how refusals and failures are worded.
 */
#include "module_fixture.hpp"

#include "config/permission_set.hpp"
#include "shell/modules/opener_module.hpp"

namespace quorvel::shell::modules::testing {
namespace {

TEST(OpenerModule, OpensOnlyUrlsOfTheConfiguredScope)
{
    struct Case {
        char const* url;
        bool opened;
    };
    // Capitals in the scheme make no difference. Text without a scheme, "example.com" or empty, is
    // refused like a foreign scheme.
    Case const cases[] = {
        { "https://quorvel.app/privacy", true },
        { "http://example.com/a?b=c#d", true },
        { "mailto:support@quorvel.app?subject=Quorvel%20Support", true },
        { "tel:+15555550100", true },
        { "HTTPS://EXAMPLE.COM/", true },
        { "ftp://example.com/file", false },
        { "javascript:alert(1)", false },
        { "file:///etc/passwd", false },
        { "quorvel://auth/callback", false },
        { "example.com", false },
        { "", false },
    };
    std::vector<std::string> handed;
    // Records what gets past the scope, so a refusal can be seen to happen before the opener is
    // called.
    auto commands = opener_commands(config::configured_opener_scope(), [&handed](std::string_view url) -> VoidResult {
        handed.emplace_back(url);
        return {};
    });
    // Points into commands, which must stay alive; the position is confirmed by the name check
    // that follows.
    ModuleHandler const& open_url = commands.at(0).command.handler;
    ASSERT_EQ(commands.at(0).name, "plugin:opener|open_url");
    for (auto const& c : cases) {
        SCOPED_TRACE(c.url);
        handed.clear();
        auto reply = open_url(ModuleCall { "plugin:opener|open_url", { { "url", c.url } }, "main", "" });
        if (c.opened) {
            EXPECT_TRUE(reply) << reply.error().message;
            EXPECT_EQ(handed, std::vector<std::string> { c.url });
        } else {
            ASSERT_FALSE(reply);
            EXPECT_EQ(reply.error().message, "url not allowed by the opener scope");
            EXPECT_TRUE(handed.empty());
        }
    }
}

TEST(OpenerModule, ReportsAnOpenerThatCannotStartAndRefusesLocalPaths)
{
    // This scope accepts everything, so the error can come from the opener alone.
    auto commands = opener_commands([](std::string_view) { return true; },
                                    [](std::string_view) -> VoidResult { return fail("Failed to execute child process"); });
    auto opened = commands.at(0).command.handler(ModuleCall { "plugin:opener|open_url", { { "url", "https://a.example/" } }, "main", "" });
    ASSERT_FALSE(opened);
    EXPECT_EQ(opened.error().message, "failed to open url: Failed to execute child process");

    ASSERT_EQ(commands.at(1).name, "plugin:opener|open_path");
    // The path is refused although the scope would accept any text.
    auto path = commands.at(1).command.handler(ModuleCall { "plugin:opener|open_path", { { "path", "/tmp" } }, "main", "" });
    ASSERT_FALSE(path);
    EXPECT_EQ(path.error().message, "opening local paths is not available");
}

}
}
