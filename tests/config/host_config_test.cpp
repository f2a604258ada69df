// The application context built from the configuration.

#include "config/host_config.hpp"

#include <glib.h>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using quorvel::config::BuildFlavour;
using quorvel::util::Version;

// The same call from the same address is asked of both builds, so only the flavour can explain the
// different answers.
TEST(HostConfig, ContextGrantsTheDevelopmentServerOnlyInDevelopmentBuilds)
{
    auto release = quorvel::config::build_context(BuildFlavour::release);
    ASSERT_TRUE(release) << release.error().message;
    EXPECT_EQ(release->version, (Version { 0, 6, 15, "", "" }));

    auto development = quorvel::config::build_context(BuildFlavour::development);
    ASSERT_TRUE(development) << development.error().message;
    EXPECT_TRUE(development->permissions.is_allowed("plugin:store|load", "main", "http://localhost:1420/"));
    EXPECT_FALSE(release->permissions.is_allowed("plugin:store|load", "main", "http://localhost:1420/"));
}

TEST(HostConfig, UpdaterKeyIsAMinisignPublicKeyFile)
{
    auto context = quorvel::config::build_context(BuildFlavour::release);
    ASSERT_TRUE(context);
    // Every 4 base64 characters carry 3 bytes, so 152 of them without padding give 152 / 4 * 3 =
    // 114, the size expected below.
    EXPECT_EQ(context->updater.public_key.size(), 152U);
    gsize length = 0;
    guchar* decoded = g_base64_decode(context->updater.public_key.c_str(), &length);
    // The decoded bytes are not a C string, so the length has to be passed along.
    const std::string file(reinterpret_cast<const char*>(decoded), length);
    // Freed before the next ASSERT, which would leave the function early and leak the buffer.
    g_free(decoded);
    ASSERT_EQ(file.size(), 114U);
    EXPECT_EQ(file.find("untrusted comment: "), 0U);
    // The comment fills positions 0 to 55. The key line then runs from 57 to 112, and the closing
    // line break is at 113.
    EXPECT_EQ(file[56], '\n');
    EXPECT_EQ(file.substr(57, 2), "RW"); // base64 of the "Ed" algorithm tag
    EXPECT_EQ(file.back(), '\n');
    ASSERT_EQ(context->updater.endpoints.size(), 1U);
    EXPECT_EQ(context->updater.endpoints[0].rfind("https://", 0), 0U);
}

}

// The page's router answers "/" with the main page; any other start path shows its 404 page.
TEST(HostConfig, MainWindowOpensThePageAtTheRoot)
{
    // The label must stay "main", the name under which the commands look up their window.
    auto const window = quorvel::config::main_window_definition();
    EXPECT_EQ(window.label, "main");
    EXPECT_EQ(window.start_path, "/");
    EXPECT_EQ(window.width, 400);
    EXPECT_EQ(window.height, 600);
}
