/*
 * Runs the autostart commands against a temporary XDG_CONFIG_HOME and compares both the replies
 * and the desktop entry they leave on disk. Further tests cover the fallback of the XDG folders
 * and the quoting of the Exec value. Quoting is checked in both directions: the written text
 * against a table, and the same text read back through GLib into arguments.
 */
#include "module_fixture.hpp"

#include "shell/modules/autostart_module.hpp"

#include <fstream>
#include <glib.h>

namespace quorvel::shell::modules::testing {
namespace {

Context quorvel_context()
{
    Context context;
    context.identifier = "app.quorvel.desktop";
    context.product_name = "Quorvel";
    context.version = "0.6.15";
    return context;
}

// Member order matters: the config path is built from the temporary folder, and the variable
// points there before the App or a test's module exists. Destruction runs backwards, so the
// variable is released before its folder goes.
class AutostartTest : public ::testing::Test {
protected:
    TempFolder folder;
    fs::path config = folder.path() / "config";
    EnvOverride config_home { "XDG_CONFIG_HOME", config.c_str() };
    // The identifier already ends in ".desktop", and the expected file name is the identifier with
    // no second suffix.
    fs::path entry = config / "autostart" / "app.quorvel.desktop";
    FakeApp app { quorvel_context() };

    // A command that succeeds without a result reads as "null", because the reply is dumped as
    // JSON; failures start with "error: ".
    std::string run(AutostartModule const& module, std::string_view command)
    {
        return call(module, std::string("plugin:autostart|") + std::string(command), nlohmann::json::object());
    }
};

TEST_F(AutostartTest, EnableWritesTheEntryAndDisableRemovesIt)
{
    // The space in the path makes the quotes in the Exec line below necessary.
    AutostartModule module("/opt/Quorvel App/quorvel");
    ASSERT_TRUE(module.initialise(app));

    EXPECT_EQ(run(module, "is_enabled"), "false");
    EXPECT_EQ(run(module, "disable"), "null") << "disabling what is not enabled is no error";
    EXPECT_EQ(run(module, "enable"), "null");
    // Enabling twice must succeed as well, with the entry already in place.
    EXPECT_EQ(run(module, "enable"), "null");
    EXPECT_EQ(run(module, "is_enabled"), "true");
    EXPECT_EQ(read_text(entry), "[Desktop Entry]\n"
                                "Type=Application\n"
                                "Version=1.0\n"
                                "Name=Quorvel\n"
                                "Exec=\"/opt/Quorvel App/quorvel\"\n"
                                "Terminal=false\n"
                                "X-GNOME-Autostart-enabled=true\n");
    EXPECT_EQ(run(module, "disable"), "null");
    EXPECT_EQ(run(module, "is_enabled"), "false");
    EXPECT_FALSE(fs::exists(entry));
}

TEST_F(AutostartTest, AnEntryTheDesktopTurnedOffCountsAsDisabled)
{
    AutostartModule module("/usr/bin/quorvel");
    ASSERT_TRUE(module.initialise(app));
    struct Case {
        char const* extra_line;
        char const* enabled;
    };
    // An entry with no extra line counts as enabled, so the commands look for an explicit switch:
    // "Hidden=true" or "X-GNOME-Autostart-enabled=false" turns it off, while "Hidden=false" does
    // not.
    Case const cases[] = {
        { "", "true" },
        { "Hidden=true\n", "false" },
        { "Hidden=false\n", "true" },
        { "X-GNOME-Autostart-enabled=false\n", "false" },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.extra_line);
        fs::create_directories(entry.parent_path());
        // Opening truncates the file, so no line of the previous row remains, and the temporary
        // stream closes at the end of this statement, before is_enabled reads the entry.
        std::ofstream(entry) << "[Desktop Entry]\nType=Application\nName=Quorvel\nExec=/usr/bin/quorvel\n" << c.extra_line;
        EXPECT_EQ(run(module, "is_enabled"), c.enabled);
    }
}

TEST_F(AutostartTest, ReportsWhatCannotBeDoneAndLeavesItAlone)
{
    // An empty path means the executable is not known. Enabling has to fail before an entry is
    // written, or the desktop would get one with nothing to start.
    AutostartModule unresolved { fs::path {} };
    ASSERT_TRUE(unresolved.initialise(app));
    EXPECT_EQ(run(unresolved, "enable"), "error: failed to enable launch at login: the executable path is unknown");
    EXPECT_FALSE(fs::exists(entry));

    FakeApp second_app { quorvel_context() };
    AutostartModule module("/usr/bin/quorvel");
    ASSERT_TRUE(module.initialise(second_app));
    // A folder stands where the entry file belongs, so writing, removing and reading must each
    // fail. Its child shows at the end that nothing was deleted on the way.
    fs::create_directories(entry / "kept");
    EXPECT_EQ(run(module, "enable"), "error: failed to enable launch at login: Is a directory");
    EXPECT_EQ(run(module, "disable"), "error: failed to disable launch at login: Is a directory");
    // Searching backwards from position 0 can match at the start alone, so the result is 0 exactly
    // when the reply begins with this prefix; the rest of the message is left open.
    EXPECT_EQ(run(module, "is_enabled").rfind("error: failed to read the launch-at-login entry: ", 0), 0u);
    EXPECT_TRUE(fs::is_directory(entry / "kept"));
}

TEST(XdgFolders, FallBackBelowHomeWhenUnsetEmptyOrRelative)
{
    // Pins HOME so that the expected paths do not depend on who runs the test.
    EnvOverride home("HOME", "/home/someone");
    struct Case {
        char const* value; // nullptr: unset
        char const* config;
        char const* data;
    };
    // Both variables get the same value. An absolute path is used as it stands, with nothing
    // appended; unset, empty and relative values give the standard folders below HOME.
    Case const cases[] = {
        { "/tmp/xdg", "/tmp/xdg", "/tmp/xdg" },
        { nullptr, "/home/someone/.config", "/home/someone/.local/share" },
        { "", "/home/someone/.config", "/home/someone/.local/share" },
        { "relative/dir", "/home/someone/.config", "/home/someone/.local/share" },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.value == nullptr ? "unset" : c.value);
        EnvOverride config("XDG_CONFIG_HOME", c.value);
        EnvOverride data("XDG_DATA_HOME", c.value);
        EXPECT_EQ(config_home(), c.config);
        EXPECT_EQ(data_home(), c.data);
    }
}

// The Exec value as a desktop reads it back: the string escapes undone by the key file, the "%%"
// field code expanded, then split into arguments by the shell-like rules of the format.
std::vector<std::string> exec_arguments(std::string const& exec_value)
{
    std::string file = "[Desktop Entry]\nExec=" + exec_value + "\n";
    GKeyFile* keys = g_key_file_new();
    EXPECT_TRUE(g_key_file_load_from_data(keys, file.c_str(), file.size(), G_KEY_FILE_NONE, nullptr));
    // Returns a newly allocated copy, which is why the key file can be freed first. It also undoes
    // the string escapes: the text \\$ becomes \$. A failure gives null, which the loop below
    // takes as an empty text.
    char* exec = g_key_file_get_string(keys, "Desktop Entry", "Exec", nullptr);
    g_key_file_free(keys);
    std::string expanded;
    // Appends one character and skips the second half of a "%%" pair, so "100%%" becomes "100%".
    for (char const* c = exec; c != nullptr && *c != '\0'; ++c) {
        expanded += *c;
        if (c[0] == '%' && c[1] == '%')
            ++c;
    }
    g_free(exec);
    int argc = 0;
    char** argv = nullptr;
    std::vector<std::string> arguments;
    // Handles the second layer, quotes and backslashes. The strings are copied before GLib's array
    // is freed; when parsing fails the result stays empty, which no row expects.
    if (g_shell_parse_argv(expanded.c_str(), &argc, &argv, nullptr)) {
        arguments.assign(argv, argv + argc);
        g_strfreev(argv);
    }
    return arguments;
}

TEST(ExecQuoting, QuotesEveryPathSoItReadsBackAsOneArgument)
{
    struct Case {
        char const* path;
        char const* written;
    };
    // Two layers of escaping add up. Inside the quotes a $ becomes \$, and the key file's own
    // escaping doubles that backslash to \\$. A single backslash thus ends as four. A newline
    // needs just the key file's \n, and a percent sign is doubled against field codes.
    Case const cases[] = {
        { "/usr/bin/quorvel", R"("/usr/bin/quorvel")" },
        { "/opt/My Apps/Quorvel/quorvel", R"("/opt/My Apps/Quorvel/quorvel")" },
        { "/home/a/$HOME/`id`/quorvel", R"("/home/a/\\$HOME/\\`id\\`/quorvel")" },
        { "/tmp/say \"hi\"/quorvel", R"("/tmp/say \\"hi\\"/quorvel")" },
        { "/tmp/back\\slash/quorvel", R"("/tmp/back\\\\slash/quorvel")" },
        { "/tmp/100%/quorvel", R"("/tmp/100%%/quorvel")" },
        { "/tmp/it's; rm -rf ~ & (x)|y/quorvel", R"("/tmp/it's; rm -rf ~ & (x)|y/quorvel")" },
        { "/tmp/line\nbreak/quorvel", R"("/tmp/line\nbreak/quorvel")" },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.path);
        auto written = quote_exec_argument(c.path);
        EXPECT_EQ(written, c.written);
        // The whole path must come back as a single argument, so neither the space nor characters
        // such as ; and & may split it.
        EXPECT_EQ(exec_arguments(written), std::vector<std::string> { c.path });
    }
}

}
}
