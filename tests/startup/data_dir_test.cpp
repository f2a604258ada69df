// Choosing and creating the data directory and its error texts; the executable path.

#include "startup/data_dir.hpp"
#include "startup/process.hpp"

#include "support/temp_folder.hpp"

#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using quorvel::startup::DataDirInputs;

// What stands at app/_PORTABLE beside the executable. The link points to a path that does not
// exist.
enum class Marker { none, file, folder, dangling_link };

// One start-up situation: the marker, the two environment values and any files placed beforehand,
// with the folder or error they lead to.
struct DataDirCase {
    const char* name;
    Marker marker;
    std::optional<std::string> xdg; // "@" stands for the case's temporary root
    std::optional<std::string> home;
    std::string expected;           // a path under "@", or the start of the error text
    // Decides how the expected text is read: as a path when false, as the start of a message when
    // true.
    bool error = false;
    std::vector<std::string> files; // files written first, relative to the root
};

// Turns "@/xdg" into the root's path followed by /xdg. Absent, empty and relative values pass
// through unchanged, because they are cases of their own.
std::optional<std::string> rooted(const std::optional<std::string>& value, const fs::path& root)
{
    // The test for empty must come before front(), which is undefined on an empty string.
    if (!value || value->empty() || value->front() != '@')
        return value;
    return root.string() + value->substr(1);
}

// The marker is looked at first, then an absolute XDG_DATA_HOME, then an absolute home. A folder
// that is chosen but cannot be created is an error and never leads on to the next choice.
TEST(DataDir, ChoosesPortableOrPerUserFolderAndCreatesIt)
{
    const std::vector<DataDirCase> cases {
        { "XDG_DATA_HOME names the per-user folder", Marker::none, "@/xdg", "@/home",
          "@/xdg/app.quorvel.desktop", false, {} },
        { "without XDG_DATA_HOME the home's .local/share is used", Marker::none, std::nullopt, "@/home",
          "@/home/.local/share/app.quorvel.desktop", false, {} },
        { "a relative XDG_DATA_HOME is ignored", Marker::none, "relative/xdg", "@/home",
          "@/home/.local/share/app.quorvel.desktop", false, {} },
        { "an empty XDG_DATA_HOME is ignored", Marker::none, "", "@/home",
          "@/home/.local/share/app.quorvel.desktop", false, {} },
        { "a _PORTABLE file means data beside the executable", Marker::file, "@/xdg", "@/home", "@/app/data",
          false, {} },
        { "an empty _PORTABLE folder counts like a file", Marker::folder, "@/xdg", "@/home", "@/app/data",
          false, {} },
        { "a _PORTABLE link to nothing is no marker", Marker::dangling_link, "@/xdg", "@/home",
          "@/xdg/app.quorvel.desktop", false, {} },
        { "a portable data folder that cannot be created stops, with no fallback", Marker::file, "@/xdg", "@/home",
          "failed to create portable data directory: ", true, { "app/data" } },
        { "no home and no XDG_DATA_HOME", Marker::none, std::nullopt, std::nullopt,
          "failed to resolve system data directory", true, {} },
        { "a relative home is no home", Marker::none, std::nullopt, "home", "failed to resolve system data directory",
          true, {} },
        { "a per-user folder that cannot be created", Marker::none, "@/xdg", "@/home",
          "failed to create app data directory: ", true, { "xdg" } },
        { "a file on the way to the per-user folder", Marker::none, std::nullopt, "@/home",
          "failed to create app data directory: ", true, { "home/.local" } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new root for each row, so folders created by one cannot satisfy another.
        quorvel::testing::TempFolder root;
        const fs::path app = root.path() / "app";
        fs::create_directories(app);
        // A plain file where a folder is needed makes the creation fail: app/data blocks the
        // portable folder, xdg and home/.local the per-user ones.
        for (const auto& file : c.files)
            root.write(file, "in the way");
        if (c.marker == Marker::file)
            root.write("app/_PORTABLE", "");
        else if (c.marker == Marker::folder)
            fs::create_directory(app / "_PORTABLE");
        else if (c.marker == Marker::dangling_link)
            fs::create_symlink(root.path() / "nowhere", app / "_PORTABLE");

        // The environment values are passed in, so the process's own environment is not changed.
        // The executable itself does not exist; only its folder is used.
        const DataDirInputs inputs { app / "quorvel", rooted(c.xdg, root.path()), rooted(c.home, root.path()) };
        auto dir = quorvel::startup::resolve_data_dir(inputs);
        if (c.error) {
            ASSERT_FALSE(dir) << *dir;
            EXPECT_EQ(dir.error().message.rfind(c.expected, 0), 0U) << dir.error().message;
            // Expected texts ending in a blank are followed by the system's error, so the message
            // must be longer than the prefix. The others have nothing to add.
            if (c.expected.back() == ' ') {
                EXPECT_GT(dir.error().message.size(), c.expected.size()) << "the system's error is missing";
            }
            // A refusal must leave no per-user folder behind, including when the portable folder
            // was the one that failed. If a parent is a plain file, exists answers false.
            EXPECT_FALSE(fs::exists(root.path() / "xdg" / "app.quorvel.desktop"));
            EXPECT_FALSE(fs::exists(root.path() / "home" / ".local" / "share"));
        } else {
            ASSERT_TRUE(dir) << dir.error().message;
            EXPECT_EQ(*dir, *rooted(c.expected, root.path()));
            EXPECT_TRUE(fs::is_directory(*dir));
        }
    }
}

// The home is usable in both calls, so the errors can only come from the executable path. A
// failure to find that path is passed on word for word.
TEST(DataDir, ExecutableErrorsComeFirst)
{
    quorvel::testing::TempFolder root;
    const std::string home = root.path().string();

    auto unknown = quorvel::startup::resolve_data_dir(
        { quorvel::fail("failed to resolve executable path: No such file or directory"), std::nullopt, home });
    ASSERT_FALSE(unknown);
    EXPECT_EQ(unknown.error().message, "failed to resolve executable path: No such file or directory");

    // A bare file name has an empty parent path, so there is no folder in which to look for the
    // marker.
    auto no_parent = quorvel::startup::resolve_data_dir({ fs::path("quorvel"), std::nullopt, home });
    ASSERT_FALSE(no_parent);
    EXPECT_EQ(no_parent.error().message, "failed to resolve executable directory");
    // Neither failed call went on to create anything in the home.
    EXPECT_FALSE(fs::exists(root.path() / ".local"));
}

// Creating a folder that already exists counts as success, and its contents are left alone.
TEST(DataDir, ASecondStartKeepsTheExistingFolderAndItsFiles)
{
    quorvel::testing::TempFolder root;
    // The app folder is never created here, which counts as having no marker.
    const DataDirInputs inputs { root.path() / "app" / "quorvel", root.path().string() + "/xdg", std::nullopt };
    auto first = quorvel::startup::resolve_data_dir(inputs);
    ASSERT_TRUE(first) << first.error().message;
    root.write("xdg/app.quorvel.desktop/tasks.sqlite3", "kept");

    auto second = quorvel::startup::resolve_data_dir(inputs);
    ASSERT_TRUE(second) << second.error().message;
    EXPECT_EQ(*second, *first);
    std::ifstream in(*second / "tasks.sqlite3");
    std::string text;
    in >> text;
    EXPECT_EQ(text, "kept");
}

// With a umask of 027 the mode 0777 becomes 0750.
TEST(DataDir, CreatesFoldersWithMode0777NarrowedByTheUmask)
{
    quorvel::testing::TempFolder root;
    // The umask belongs to the whole process, so it is put back straight after the call and before
    // the first assertion that could leave the test.
    const mode_t previous = ::umask(027);
    auto dir = quorvel::startup::resolve_data_dir({ root.path() / "app" / "quorvel", std::nullopt, root.path().string() });
    ::umask(previous);
    ASSERT_TRUE(dir) << dir.error().message;
    // All three levels are new: the folder itself, share and .local. Each must have the narrowed
    // mode, not just the last.
    for (const fs::path& created : { *dir, dir->parent_path(), dir->parent_path().parent_path() }) {
        SCOPED_TRACE(created.string());
        struct stat info {};
        ASSERT_EQ(::stat(created.c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 07777, 0750U);
    }
}

// Both calls must return the same object, which the equal addresses show; a path read anew each
// time would compare equal only by value.
TEST(ExecutablePath, IsTheRunningExecutableReadOnce)
{
    const auto& path = quorvel::startup::executable_path();
    ASSERT_TRUE(path) << path.error().message;
    EXPECT_TRUE(path->is_absolute());
    // This is the file name of the test program itself, so renaming that program means changing
    // this line.
    EXPECT_EQ(path->filename(), "startup_tests");
    EXPECT_EQ(&quorvel::startup::executable_path(), &path);
}

}
