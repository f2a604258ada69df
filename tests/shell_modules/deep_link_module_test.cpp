/*
 * Checks which command-line arguments count as deep links, how the links of a second launch reach
 * the page, and when the scheme handler entry is written. XDG_DATA_HOME points into a temporary
 * folder, because initialise() itself writes the entry. Links travel from on_second_instance() to
 * the App as one event with a JSON array, and the fake App records it.
 */
#include "module_fixture.hpp"

#include "shell/modules/deep_link_module.hpp"

#include <sys/stat.h>

namespace quorvel::shell::modules::testing {
namespace {

// An unchanged number shows that no new file has taken the place of the old one at this path. If
// stat fails, the expectation reports it and the zeroed struct gives 0.
ino_t inode_of(fs::path const& path)
{
    struct stat info {};
    EXPECT_EQ(::stat(path.c_str(), &info), 0);
    return info.st_ino;
}

TEST(DeepLinkUrls, KeepOnlyLaterArgumentsOfTheAppsScheme)
{
    struct Case {
        char const* what;
        std::vector<std::string> arguments;
        std::vector<std::string> urls;
    };
    std::string const callback = "quorvel://auth/callback?code=abc#access_token=t&refresh_token=r";
    // The scheme is compared without regard to case, yet the URL comes back as it was written. It
    // has to match as a whole: "quorvelx" and "xquorvel" are refused, and the bare word "quorvel"
    // has no colon. "quorvel:b" shows that slashes are not required. An argument with a control
    // character is dropped entirely rather than cleaned.
    Case const cases[] = {
        { "one callback", { "/usr/bin/quorvel", callback }, { callback } },
        { "several, in order", { "quorvel", "quorvel://a", "--flag", "quorvel:b" }, { "quorvel://a", "quorvel:b" } },
        { "scheme in capitals", { "quorvel", "QUORVEL://auth/callback" }, { "QUORVEL://auth/callback" } },
        { "other schemes and words", { "quorvel", "https://quorvel.app", "quorvel", "quorvelx://a", "xquorvel://a", "file:///x" }, {} },
        { "argv[0] is never a link", { "quorvel://argv0" }, {} },
        { "a control character", { "quorvel", "quorvel://a\nb", "quorvel://a\x1b[2J" }, {} },
        { "no arguments", {}, {} },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(deep_link_urls(c.arguments, { "quorvel" }), c.urls);
    }
}

class DeepLinkModuleTest : public ::testing::Test {
protected:
    TempFolder folder;
    EnvOverride data_home { "XDG_DATA_HOME", (folder.path() / "share").c_str() };
    fs::path entry = folder.path() / "share" / "applications" / "app.quorvel.desktop";
    FakeApp app { context() };

    // Static, since it needs nothing of the fixture: it runs while the member app is being
    // initialised, and again for the further Apps of a test.
    static Context context()
    {
        Context context;
        context.identifier = "app.quorvel.desktop";
        context.product_name = "Quorvel";
        return context;
    }
};

TEST_F(DeepLinkModuleTest, SendsTheSecondLaunchsLinksToThePageWithoutPrintingThem)
{
    DeepLinkModule module({ "quorvel" }, "/usr/bin/quorvel");
    ASSERT_TRUE(module.initialise(app));
    std::string const secret = "quorvel://auth/callback#access_token=SECRET-TOKEN";

    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    // This launch carries a flag and no link, so it must add no event. The next one has two links,
    // which share a single event in their order on the command line.
    module.on_second_instance(app, { "/usr/bin/quorvel", "--flag" });
    module.on_second_instance(app, { "/usr/bin/quorvel", secret, "quorvel://second" });
    // Ends both captures before the first check, so that a failure message is not swallowed by
    // them.
    std::string printed = ::testing::internal::GetCapturedStdout() + ::testing::internal::GetCapturedStderr();

    ASSERT_EQ(app.events.size(), 1u) << "a launch without links sends nothing";
    EXPECT_EQ(app.events[0].event, "deep-link://new-url");
    EXPECT_EQ(app.events[0].payload_json, nlohmann::json::array({ secret, "quorvel://second" }).dump());
    EXPECT_EQ(printed.find("SECRET"), std::string::npos);
}

TEST_F(DeepLinkModuleTest, WritesTheSchemeHandlerEntryOnlyWhenMissingOrDifferent)
{
    {
        DeepLinkModule module({ "quorvel" }, "/opt/Quorvel App/quorvel");
        ASSERT_TRUE(module.initialise(app));
    }
    // The %u stands outside the quotes, so the desktop puts the opened URL there as an argument of
    // its own.
    EXPECT_EQ(read_text(entry), "[Desktop Entry]\n"
                                "Type=Application\n"
                                "Version=1.0\n"
                                "Name=Quorvel\n"
                                "Exec=\"/opt/Quorvel App/quorvel\" %u\n"
                                "Terminal=false\n"
                                "NoDisplay=true\n"
                                "MimeType=x-scheme-handler/quorvel;\n");
    // Taken before the second module runs with the same path, as the value to compare with.
    auto first = inode_of(entry);
    {
        FakeApp again { context() };
        DeepLinkModule module({ "quorvel" }, "/opt/Quorvel App/quorvel");
        ASSERT_TRUE(module.initialise(again));
    }
    EXPECT_EQ(inode_of(entry), first) << "an entry that is already right is not rewritten";
    {
        // A different executable path makes the existing entry wrong, so this start has to replace
        // it.
        FakeApp moved { context() };
        DeepLinkModule module({ "quorvel" }, "/usr/local/bin/quorvel");
        ASSERT_TRUE(module.initialise(moved));
    }
    EXPECT_NE(read_text(entry).find("Exec=\"/usr/local/bin/quorvel\" %u\n"), std::string::npos);
}

TEST_F(DeepLinkModuleTest, AnEntryThatCannotBeWrittenIsPrintedAndTheModuleStillServes)
{
    // A folder with a child blocks the entry's path. Registration fails, but initialise() must
    // still return true, with the reason on stderr.
    fs::create_directories(entry / "kept");
    DeepLinkModule module({ "quorvel" }, "/usr/bin/quorvel");
    ::testing::internal::CaptureStderr();
    EXPECT_TRUE(module.initialise(app));
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "[deep-link] failed to register the URL scheme: Is a directory\n");
    EXPECT_TRUE(fs::is_directory(entry / "kept"));

    // Delivering links does not depend on the entry, so the event still arrives.
    module.on_second_instance(app, { "quorvel", "quorvel://x" });
    EXPECT_EQ(app.events.size(), 1u);
}

}
}
