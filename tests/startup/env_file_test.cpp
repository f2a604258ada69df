// The `.env` parser and the two start-up loads: which file wins, which variables are taken.

#include "startup/env_file.hpp"

#include "support/temp_folder.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using quorvel::startup::EnvEntry;

// Keeps the variables in a map instead of the real process environment, so a test can choose what
// is preset and afterwards compare everything that was set.
class MapEnvironment final : public quorvel::startup::Environment {
public:
    explicit MapEnvironment(std::map<std::string, std::string> values)
        : m_values(std::move(values))
    {
    }
    std::optional<std::string> get(const std::string& name) const override
    {
        // find() leaves the map alone, and a name that is absent gives nullopt, while a name
        // stored with an empty text gives an optional holding "". The load case with a preset
        // empty SUPABASE_URL depends on that difference.
        const auto found = m_values.find(name);
        return found == m_values.end() ? std::nullopt : std::optional(found->second);
    }
    // Overwrites without asking, so a loader that replaced a variable already set would show up in
    // values().
    void set(const std::string& name, const std::string& value) override { m_values[name] = value; }
    const std::map<std::string, std::string>& values() const { return m_values; }

private:
    std::map<std::string, std::string> m_values;
};

// The entries are compared as a vector, so their order and number count as well as their texts.
struct ParseCase {
    std::string text;
    std::vector<EnvEntry> entries;
};

TEST(EnvFile, ParsesNameValueLinesAndSkipsWhatItCannotRead)
{
    const std::vector<ParseCase> cases {
        { "A=1", { { "A", "1" } } },
        { "export B = two words  ", { { "B", "two words" } } },
        { "C='single # kept \\n'", { { "C", "single # kept \\n" } } },
        { R"(D="line\nbreak \"q\" \\ \$")", { { "D", "line\nbreak \"q\" \\ $" } } },
        { "E=value # comment", { { "E", "value" } } },
        { "F=a#b", { { "F", "a#b" } } },
        { "G=", { { "G", "" } } },
        { "H='a'  # comment", { { "H", "a" } } },
        { "N=${HOME}", { { "N", "${HOME}" } } },
        { "export=1", { { "export", "1" } } },
        { "_x9=y", { { "_x9", "y" } } },
        { "J=1\r\nK=2\r\n", { { "J", "1" }, { "K", "2" } } },
        { "\xEF\xBB\xBFL=bom", { { "L", "bom" } } },
        { "# comment\n\n   \n  # indented comment\nM=m", { { "M", "m" } } },
        { "A=1\nthis is not a line\nB=2", { { "A", "1" }, { "B", "2" } } },
        { "H=\"x\" trailing", {} },
        { "H='x'y", {} },
        { "K=\"unterminated\nL=after", { { "L", "after" } } },
        { "M=\"\\q\"", {} },
        { "1X=bad", {} },
        { "I", {} },
        { "=value", {} },
        { "A-B=1", {} },
        { "A B=1", {} },
        { std::string("Z=a\0b", 5), {} },
        { std::string("Z=\"a\0b\"", 7), {} },
    };
    for (const auto& c : cases) {
        // Names the text of the failing row; EXPECT_EQ lets the remaining rows run.
        SCOPED_TRACE(c.text);
        EXPECT_EQ(quorvel::startup::parse_env_text(c.text), c.entries);
    }
}

// Where a `.env` goes in a case: nothing, a file with this text, or a folder named `.env`.
struct Place {
    // The default is none, so an empty {} in a load case means that no `.env` is created there.
    enum Kind { none, file, folder } kind = none;
    std::string text;
};
Place file(std::string text) { return { Place::file, std::move(text) }; }
const Place folder { Place::folder, {} };

// The rows fill these fields by position, so a new field belongs at the end with a default, as
// executable_known has; otherwise the rows shift.
struct LoadCase {
    const char* name;
    Place beside_executable;
    Place working_dir;  // root/work/a/b
    Place parent;       // root/work/a
    Place grandparent;  // root/work
    std::map<std::string, std::string> preset;
    std::map<std::string, std::string> expected; // the whole environment afterwards
    bool executable_known = true;
};

TEST(EnvFile, LoadsInStartUpOrderWithoutOverridingAndTakesOnlyTheProgramsVariables)
{
    // In the row about the nearest ancestor, only the grandparent's file has SUPABASE_ANON_KEY.
    // Its absence from the expected map shows that the search stops at the parent's file instead
    // of merging both.
    const std::vector<LoadCase> cases {
        { "the executable's file wins over the working directory's",
          file("SUPABASE_URL=https://beside.example"), file("SUPABASE_URL=https://work.example"), {}, {}, {},
          { { "SUPABASE_URL", "https://beside.example" } } },
        { "the process environment wins over both files",
          file("QUORVEL_DISABLE_UPDATER=1"), file("QUORVEL_DISABLE_UPDATER=true"), {}, {},
          { { "QUORVEL_DISABLE_UPDATER", "0" } }, { { "QUORVEL_DISABLE_UPDATER", "0" } } },
        { "a variable set to an empty text is set",
          file("SUPABASE_URL=https://beside.example"), {}, {}, {}, { { "SUPABASE_URL", "" } },
          { { "SUPABASE_URL", "" } } },
        { "both files add what the other lacks",
          file("SUPABASE_URL=u"), file("SUPABASE_URL=ignored\nSUPABASE_ANON_KEY=k"), {}, {}, {},
          { { "SUPABASE_URL", "u" }, { "SUPABASE_ANON_KEY", "k" } } },
        { "the nearest ancestor's file is loaded, and only that one",
          {}, {}, file("SUPABASE_URL=parent"), file("SUPABASE_URL=grandparent\nSUPABASE_ANON_KEY=grandparent"), {},
          { { "SUPABASE_URL", "parent" } } },
        { "only the program's four variables are taken",
          file("LD_PRELOAD=/tmp/evil.so\nGTK_MODULES=evil\nPATH=/evil\nQUORVEL_DEMO_CAPTURE_DEVICE=:1.0+0,0"),
          file("LD_LIBRARY_PATH=/evil\nSUPABASE_ANON_KEY=key"), {}, {}, {},
          { { "QUORVEL_DEMO_CAPTURE_DEVICE", ":1.0+0,0" }, { "SUPABASE_ANON_KEY", "key" } } },
        { "a line that cannot be parsed is skipped, the rest is loaded",
          {}, file("SUPABASE_URL=ok\nthis is not a line\nSUPABASE_ANON_KEY=\"unterminated\nQUORVEL_DISABLE_UPDATER=true"),
          {}, {}, {}, { { "SUPABASE_URL", "ok" }, { "QUORVEL_DISABLE_UPDATER", "true" } } },
        { "the first of two lines for a name wins",
          file("SUPABASE_URL=first\nSUPABASE_URL=second"), {}, {}, {}, {}, { { "SUPABASE_URL", "first" } } },
        { "a folder named .env is no file: beside the executable it is ignored, upwards the search goes on",
          folder, folder, file("SUPABASE_URL=parent"), {}, {}, { { "SUPABASE_URL", "parent" } } },
        { "an unknown executable skips only the first load",
          file("SUPABASE_URL=beside"), file("SUPABASE_URL=work"), {}, {}, {}, { { "SUPABASE_URL", "work" } },
          false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new root for each row, so no `.env` of an earlier row can be found by a later one.
        quorvel::testing::TempFolder root;
        const fs::path executable_dir = root.path() / "app";
        const fs::path working_dir = root.path() / "work" / "a" / "b";
        fs::create_directories(executable_dir);
        fs::create_directories(working_dir);
        // Binary mode puts the text on disk byte for byte. The stream is a temporary, so the file
        // is closed before the load reads it.
        const auto place = [](const fs::path& dir, const Place& p) {
            if (p.kind == Place::file)
                std::ofstream(dir / ".env", std::ios::binary) << p.text;
            else if (p.kind == Place::folder)
                fs::create_directory(dir / ".env");
        };
        place(executable_dir, c.beside_executable);
        place(working_dir, c.working_dir);
        place(working_dir.parent_path(), c.parent);
        place(working_dir.parent_path().parent_path(), c.grandparent);

        MapEnvironment environment(c.preset);
        // With an unknown executable the loader gets nullopt, yet that row's file beside the
        // executable was still written. A load from it would give "beside" instead of the expected
        // "work".
        quorvel::startup::load_env_files(c.executable_known ? std::optional(executable_dir) : std::nullopt,
                                         working_dir, environment);
        // Comparing the whole map catches a variable that should not have been taken, such as
        // PATH, as well as a missing one.
        EXPECT_EQ(environment.values(), c.expected);
    }
}

TEST(EnvFile, UnreadableFileSetsNothing)
{
    quorvel::testing::TempFolder root;
    MapEnvironment environment({});
    EXPECT_FALSE(quorvel::startup::load_env_file(root.path() / "missing.env", environment));
    // The root is a folder, which exists and yet must be refused like the missing file.
    EXPECT_FALSE(quorvel::startup::load_env_file(root.path(), environment));
    // Neither a FIFO (which blocked start-up) nor an endless device is read.
    ASSERT_EQ(::mkfifo((root.path() / "fifo.env").c_str(), 0600), 0);
    // No process has the FIFO open for writing, so a plain blocking open for reading would hang
    // the test here rather than fail it.
    EXPECT_FALSE(quorvel::startup::load_env_file(root.path() / "fifo.env", environment));
    // This device never reports an end of file, so reading until the end would not finish.
    EXPECT_FALSE(quorvel::startup::load_env_file("/dev/zero", environment));
    EXPECT_TRUE(environment.values().empty());
}

// A value of 128 KiB made WebKit's helper processes fail to start; it is skipped, the rest of
// the file still loads.
TEST(EnvFile, SkipsOverLongValuesAndKeepsTheOthers)
{
    quorvel::testing::TempFolder root;
    // 131072 characters. The parentheses matter: braces would choose the initializer-list
    // constructor.
    std::string const key(128 * 1024, 'k');
    std::ofstream(root.path() / ".env") << "SUPABASE_ANON_KEY=" << key << "\nSUPABASE_URL=https://x.example\n";
    MapEnvironment environment({});
    ::testing::internal::CaptureStderr();
    // A skipped value does not make the load fail, so the result is still true.
    EXPECT_TRUE(quorvel::startup::load_env_file(root.path() / ".env", environment));
    // Ends the capture and restores stderr, so it comes before the checks, whose own output should
    // not be swallowed.
    std::string const warned = ::testing::internal::GetCapturedStderr();
    // The outer parentheses keep the commas in the map's type from splitting the macro's
    // arguments.
    EXPECT_EQ(environment.values(), (std::map<std::string, std::string> { { "SUPABASE_URL", "https://x.example" } }));
    EXPECT_NE(warned.find("[env] ignoring SUPABASE_ANON_KEY"), std::string::npos) << warned;
}

}
