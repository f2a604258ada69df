/*
 * Runs the store commands over a temporary data folder and checks both the replies and the files
 * left on disk. A store is loaded by file name, which gives a numeric rid that the later calls
 * use; changes stay in memory until a save or on_exit() writes them. A restart is played by
 * building a second RunningStore over the same folder. The later tests place things on disk that
 * are no store, or belong to others, and check that they are kept aside, refused or left
 * unchanged.
 */
#include "module_fixture.hpp"

#include "shell/modules/store_module.hpp"

#include <sys/stat.h>

#include <string>
#include <utility>
#include <vector>


namespace quorvel::shell::modules::testing {
namespace {

using ::quorvel::testing::write_file;

// One running application's store module over the data directory `data`.
struct RunningStore {
    // Leaving the scope does not call on_exit(); a test that wants the save at exit calls it
    // itself.
    explicit RunningStore(fs::path const& data)
        : module(data)
    {
        EXPECT_TRUE(module.initialise(app));
    }
    // Lets a test write store("get", args) for the command "plugin:store|get".
    std::string operator()(std::string_view command, nlohmann::json args)
    {
        return call(module, std::string("plugin:store|") + std::string(command), std::move(args));
    }
    // The load reply, {rid, kept_aside}.
    nlohmann::json load_reply(std::string const& name)
    {
        auto reply = (*this)("load", { { "path", name } });
        // Parsing without exceptions turns an "error: ..." reply into a discarded value. The check
        // below then fails and shows the reply, and is_object() keeps the index from touching a
        // value that is no object.
        auto loaded = nlohmann::json::parse(reply, nullptr, false);
        EXPECT_TRUE(loaded.is_object() && loaded["rid"].is_number_unsigned()) << reply;
        return loaded.is_object() ? loaded : nlohmann::json::object();
    }
    std::uint64_t load(std::string const& name)
    {
        // Gives 0 when there is no usable rid. The fallback json(0) is a signed number, so it
        // fails the unsigned test and ends in the same 0 as a value of the wrong kind.
        auto rid = load_reply(name).value("rid", nlohmann::json(0));
        return rid.is_number_unsigned() ? rid.get<std::uint64_t>() : 0;
    }

    // Declared before the module, so the App exists first and is destroyed last.
    FakeApp app;
    StoreModule module;
};

class StoreModuleTest : public ::testing::Test {
protected:
    TempFolder folder;
    // One level below the temporary folder, so that a name such as "../escape.json" would land
    // where the test can look for it.
    fs::path data = folder.path() / "data";
    void SetUp() override { fs::create_directories(data); }
};

TEST_F(StoreModuleTest, RefusesNamesOutsideTheDataFolderAndChangesNothing)
{
    RunningStore store(data);
    // The explicit length 9 keeps the null character inside the name; without it the string would
    // end at "nul".
    std::string const refused[] = {
        "", ".", "..", "../escape.json", "a/b", "a/../b.json", "/tmp/absolute.json", "sub\\x.json",
        std::string("nul\0.json", 9), "line\nbreak.json",
    };
    for (auto const& name : refused) {
        SCOPED_TRACE(name);
        // load answers with an error, while get_store treats the same name as a store that is not
        // loaded and answers null.
        EXPECT_EQ(store("load", { { "path", name } }).rfind("error: invalid store name: ", 0), 0u);
        EXPECT_EQ(store("get_store", { { "path", name } }), "null");
    }
    // Empty also means that no subfolder was made, for example "a" for the name "a/b".
    EXPECT_TRUE(fs::is_empty(data));
    EXPECT_FALSE(fs::exists(folder.path() / "escape.json"));
    EXPECT_EQ(store("load", nlohmann::json::object()), "error: invalid argument `path`: expected a string");
    EXPECT_EQ(store("load", { { "path", 7 } }), "error: invalid argument `path`: expected a string");
}

TEST_F(StoreModuleTest, AllowsPlainFileNamesAndSavesThemInTheDataFolder)
{
    RunningStore store(data);
    // Two dots inside a name, as in "a..b.json", are no step to the parent folder and are allowed,
    // as are a leading dot and a space.
    for (std::string name : { "settings.json", "window-state.json", ".hidden.json", "a..b.json", "with space.json" }) {
        SCOPED_TRACE(name);
        auto id = store.load(name);
        EXPECT_EQ(store.load_reply(name), (nlohmann::json { { "rid", id }, { "kept_aside", nullptr } }))
            << "the same name gives the same store, and no copy was kept aside";
        EXPECT_EQ(store("get_store", { { "path", name } }), std::to_string(id));
        EXPECT_EQ(store("set", { { "rid", id }, { "key", "k" }, { "value", name } }), "null");
        EXPECT_EQ(store("save", { { "rid", id } }), "null");
        // Compares parsed values, so the layout of the file does not matter here.
        EXPECT_EQ(nlohmann::json::parse(read_text(data / name)), (nlohmann::json { { "k", name } }));
    }
}

TEST_F(StoreModuleTest, SetSaveAndLoadAgainRoundTrip)
{
    // In the braces of nlohmann::json, a list made up of pairs that start with a string becomes an
    // object and other lists an array, so "windowState" is an object and "list" an array. The
    // values include a null, a fraction, quotes and characters beyond ASCII, which must survive
    // the file.
    nlohmann::json const values = {
        { "windowState", { { "width", 520.5 }, { "height", 680 }, { "x", nullptr }, { "maximized", false } } },
        { "title", "</script><b>\"quoted\"</b> \u00e9\u2603" },
        { "list", { 1, "two", nullptr, true } },
        { "empty", nlohmann::json::object() },
    };
    {
        RunningStore first(data);
        auto id = first.load("settings.json");
        for (auto const& [key, value] : values.items())
            EXPECT_EQ(first("set", { { "rid", id }, { "key", key }, { "value", value } }), "null");
        // Set and deleted again before the save, so this key must not reach the file.
        EXPECT_EQ(first("set", { { "rid", id }, { "key", "gone" }, { "value", 1 } }), "null");
        EXPECT_EQ(first("delete", { { "rid", id }, { "key", "gone" } }), "true");
        EXPECT_EQ(first("delete", { { "rid", id }, { "key", "gone" } }), "false");
        EXPECT_EQ(first("save", { { "rid", id } }), "null");
    }
    // Starts from the file alone, as the first store no longer exists.
    RunningStore second(data);
    auto id = second.load("settings.json");
    for (auto const& [key, value] : values.items()) {
        SCOPED_TRACE(key);
        // The reply is a pair of value and whether the key exists. That tells a stored null,
        // [null,true], from a missing key, [null,false].
        EXPECT_EQ(nlohmann::json::parse(second("get", { { "rid", id }, { "key", key } })), nlohmann::json::array({ value, true }));
        EXPECT_EQ(second("has", { { "rid", id }, { "key", key } }), "true");
    }
    EXPECT_EQ(second("get", { { "rid", id }, { "key", "gone" } }), "[null,false]");
    EXPECT_EQ(second("length", { { "rid", id } }), "4");
    // Keys come in alphabetical order, not in the order they were set, which is why entry 1 below
    // is "list".
    EXPECT_EQ(second("keys", { { "rid", id } }), R"(["empty","list","title","windowState"])");
    EXPECT_EQ(nlohmann::json::parse(second("entries", { { "rid", id } }))[1], nlohmann::json::array({ "list", values["list"] }));

    // reload drops what was not saved; clear empties the store only until it is saved.
    EXPECT_EQ(second("set", { { "rid", id }, { "key", "title" }, { "value", "unsaved" } }), "null");
    EXPECT_EQ(second("reload", { { "rid", id } }), "null");
    EXPECT_EQ(nlohmann::json::parse(second("get", { { "rid", id }, { "key", "title" } }))[0], values["title"]);
    EXPECT_EQ(second("clear", { { "rid", id } }), "null");
    EXPECT_EQ(second("values", { { "rid", id } }), "[]");
    // Nothing was saved after clear, so the file still holds the four original values.
    EXPECT_EQ(nlohmann::json::parse(read_text(data / "settings.json")), values);
}

TEST_F(StoreModuleTest, AnswersAClearErrorForMalformedCalls)
{
    RunningStore store(data);
    // The first store loaded gets rid 1. The table counts on it: id + 1 is reported as 2, and the
    // last row writes the number out.
    auto id = store.load("a.json");
    struct Case {
        char const* command;
        nlohmann::json args;
        char const* reply;
    };
    // 1.0 passes as a whole number while 1.5, -1 and the text "1" do not. A null given as the
    // value is stored, whereas leaving the value out is an error.
    Case const cases[] = {
        { "get", { { "rid", id + 1 }, { "key", "k" } }, "error: store not loaded: 2" },
        { "get", { { "rid", -1 }, { "key", "k" } }, "error: invalid argument `rid`: expected a whole number" },
        { "get", { { "rid", 1.5 }, { "key", "k" } }, "error: invalid argument `rid`: expected a whole number" },
        { "get", { { "rid", id } }, "error: invalid argument `key`: expected a string" },
        { "set", { { "rid", id }, { "key", "k" } }, "error: missing argument `value`" },
        { "save", { { "rid", "1" } }, "error: invalid argument `rid`: expected a whole number" },
        { "set", { { "rid", 1.0 }, { "key", "k" }, { "value", nullptr } }, "null" },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(std::string(c.command) + " " + c.args.dump());
        EXPECT_EQ(store(c.command, c.args), c.reply);
    }
}

TEST_F(StoreModuleTest, WritesUnsavedStoresAtExit)
{
    {
        RunningStore store(data);
        auto settings = store.load("settings.json");
        // Loaded while nothing of that name exists. The folder that blocks it is made later, so
        // loading succeeds and the save is what fails.
        auto broken = store.load("broken.json");
        store.load("untouched.json");
        EXPECT_EQ(store("set", { { "rid", settings }, { "key", "theme" }, { "value", "paper" } }), "null");
        EXPECT_EQ(store("set", { { "rid", broken }, { "key", "k" }, { "value", 1 } }), "null");
        // The broken store cannot be written; the others are written all the same.
        fs::create_directories(data / "broken.json" / "inside");
        ::testing::internal::CaptureStderr();
        // The failure is printed with the store's name and does not end the loop over the stores,
        // so settings.json is still written.
        store.module.on_exit(store.app);
        std::string printed = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(printed.rfind("[store] failed to save store broken.json: ", 0), 0u) << printed;
    }
    EXPECT_EQ(nlohmann::json::parse(read_text(data / "settings.json")), (nlohmann::json { { "theme", "paper" } }));
    EXPECT_FALSE(fs::exists(data / "untouched.json")) << "a store without changes is not written";
    EXPECT_TRUE(fs::is_directory(data / "broken.json" / "inside"));
}

TEST_F(StoreModuleTest, AFailedSaveIsReportedAndKeepsTheValuesInMemory)
{
    RunningStore store(data);
    auto id = store.load("window-state.json");
    EXPECT_EQ(store("set", { { "rid", id }, { "key", "windowState" }, { "value", { { "width", 400 } } } }), "null");
    // The non-empty folder takes the file's place after the load, so the save cannot put its file
    // there.
    fs::create_directories(data / "window-state.json" / "kept");

    auto reply = store("save", { { "rid", id } });
    EXPECT_EQ(reply, "error: failed to save store window-state.json: Is a directory");
    EXPECT_TRUE(fs::is_directory(data / "window-state.json" / "kept"));
    EXPECT_EQ(store("get", { { "rid", id }, { "key", "windowState" } }), R"([{"width":400},true])");
    for (auto const& entry : fs::directory_iterator(data))
        EXPECT_EQ(entry.path().filename(), "window-state.json") << "no temporary file is left behind";

    // With the obstacle gone, the values kept in memory can be saved without being set again.
    fs::remove_all(data / "window-state.json");
    EXPECT_EQ(store("save", { { "rid", id } }), "null");
    // The exact layout matters to the size test further down: two spaces of indentation and one
    // newline at the end.
    EXPECT_EQ(read_text(data / "window-state.json"), "{\n  \"windowState\": {\n    \"width\": 400\n  }\n}\n");
}

// The store's files kept aside as damaged, as (name, contents); a folder or pipe reads as "".
std::vector<std::pair<std::string, std::string>> damaged_copies(fs::path const& data, std::string const& name)
{
    std::vector<std::pair<std::string, std::string>> found;
    // The directory order is not specified, so callers count the copies or take the front one
    // after checking that there is just one.
    for (auto const& entry : fs::directory_iterator(data)) {
        auto const file = entry.path().filename().string();
        // Reading a pipe would block, so only regular files are read. The separate link test is
        // needed because is_regular_file() follows links and would say yes for a link to a file.
        if (file.starts_with(name + ".damaged-"))
            found.emplace_back(file, entry.is_regular_file() && !entry.is_symlink() ? read_text(entry.path()) : "");
    }
    return found;
}

// A save is refused past the size that loading accepts, so nothing reported as saved is kept
// aside at the next start; a file of exactly the limit is saved and read back.
TEST_F(StoreModuleTest, OneSizeLimitHoldsForSavingAndLoading)
{
    // The file of {"content": <n characters>} is the characters and this much around them.
    std::size_t const around = nlohmann::json({ { "content", "" } }).dump(2).size() + 1;
    struct Case {
        char const* name;
        std::size_t file_size;
        bool saved;
    };
    Case const cases[] = {
        { "exactly the limit", STORE_FILE_LIMIT, true },
        { "one byte past the limit", STORE_FILE_LIMIT + 1, false },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts each row with an empty folder, so that no file or kept copy of the previous row
        // is counted.
        fs::remove_all(data);
        fs::create_directories(data);
        // This compact layout is not what a save writes, so finding the same text afterwards shows
        // that the refused save did not rewrite the file.
        write_file(data / "scribble.json", "{\"content\": \"before\"}");
        // The letter n needs no escape and takes one byte. The surrounding text is 20 bytes: 19
        // for the indented object with an empty string and 1 for the closing newline. The content
        // is therefore the wanted file size less 20.
        std::string const content(c.file_size - around, 'n');
        {
            RunningStore store(data);
            auto id = store.load("scribble.json");
            EXPECT_EQ(store("set", { { "rid", id }, { "key", "content" }, { "value", content } }), "null");
            auto reply = store("save", { { "rid", id } });
            if (c.saved) {
                EXPECT_EQ(reply, "null");
                EXPECT_EQ(fs::file_size(data / "scribble.json"), c.file_size);
            } else {
                EXPECT_EQ(reply, "error: failed to save store scribble.json: the file would be " + std::to_string(c.file_size)
                                     + " bytes, larger than the " + std::to_string(STORE_FILE_LIMIT)
                                     + " bytes a store file may hold");
                EXPECT_EQ(read_text(data / "scribble.json"), "{\"content\": \"before\"}");
                EXPECT_EQ(store("has", { { "rid", id }, { "key", "content" } }), "true") << "the value stays in memory";
                ::testing::internal::CaptureStderr();
                // The refused value is still unsaved, so the exit tries once more and must meet
                // the same limit, this time reported on stderr.
                store.module.on_exit(store.app);
                EXPECT_NE(::testing::internal::GetCapturedStderr().find("larger than the"), std::string::npos);
            }
        }
        // The next start finds either the full content or the earlier "before". In both rows the
        // file must load as a store, with no copy kept aside.
        RunningStore next_start(data);
        auto id = next_start.load("scribble.json");
        auto stored = nlohmann::json::parse(next_start("get", { { "rid", id }, { "key", "content" } }));
        EXPECT_EQ(stored[0].get<std::string>().size(), c.saved ? content.size() : std::string("before").size());
        EXPECT_TRUE(damaged_copies(data, "scribble.json").empty());
    }
}

// A file that cannot be read as a store would fail every start alike (one nested a hundred
// thousand levels deep used to crash the app on its first save): it is kept aside untouched and
// the store starts empty.
TEST_F(StoreModuleTest, KeepsAFileThatIsNotAStoreAsideAndStartsEmpty)
{
    struct Case {
        char const* name;
        std::string text;
    };
    // The length 16 includes the null character at the end of the header text. An empty file and a
    // valid JSON array are no store either, since a store has to be an object.
    Case const cases[] = {
        { "sqlite_header", std::string("SQLite format 3\0", 16) },
        { "empty", "" },
        { "array", "[1,2]" },
        { "nested_too_deep", "{\"windowState\":" + std::string(100000, '[') + std::string(100000, ']') + "}" },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(data);
        fs::create_directories(data);
        write_file(data / "window-state.json", c.text);
        RunningStore store(data);
        // Holds the rid and, in kept_aside, the file name of the copy, which is compared with the
        // folder's contents at the end.
        auto const loaded = store.load_reply("window-state.json");
        auto id = loaded["rid"].get<std::uint64_t>();
        EXPECT_EQ(store("entries", { { "rid", id } }), "[]");
        // Every load in this run names the copy, so a page loaded again can still tell the user.
        EXPECT_EQ(store.load_reply("window-state.json"), loaded);
        // Gives the emptied store a change, so that on_exit() writes a fresh file under the
        // original name beside the copy.
        EXPECT_EQ(store("set", { { "rid", id }, { "key", "windowState" }, { "value", 1 } }), "null");
        store.module.on_exit(store.app);
        EXPECT_EQ(read_text(data / "window-state.json"), "{\n  \"windowState\": 1\n}\n");
        auto const aside = damaged_copies(data, "window-state.json");
        // Two loads and one save must leave a single copy: the second load reports the first one's
        // copy instead of making another.
        ASSERT_EQ(aside.size(), 1u);
        EXPECT_EQ(aside.front().second, c.text);
        EXPECT_EQ(loaded["kept_aside"], aside.front().first);
    }
}

// Neither a folder, a named pipe (which would stall the worker on open) nor a link (which could
// lead the store to read or replace a file outside the data folder) is read as a store.
TEST_F(StoreModuleTest, NeitherFollowsLinksNorWaitsOnPipes)
{
    fs::create_directories(data / "folder.json");
    // Opening a pipe for reading waits until someone writes, and nobody does here, so a store that
    // opened it would hang the test.
    ASSERT_EQ(::mkfifo((data / "pipe.json").c_str(), 0600), 0);
    write_file(folder.path() / "outside.json", R"({"secret":1})");
    // The target lies outside the data folder but inside the temporary one, so the test can check
    // that it keeps its text.
    fs::create_symlink(folder.path() / "outside.json", data / "link.json");
    RunningStore store(data);
    for (std::string name : { "folder.json", "pipe.json", "link.json" }) {
        SCOPED_TRACE(name);
        auto id = store.load(name);
        // Each of the three loads as an empty store, and the entry itself is set aside under its
        // damaged name.
        EXPECT_EQ(store("entries", { { "rid", id } }), "[]");
        EXPECT_EQ(damaged_copies(data, name).size(), 1u);
    }
    EXPECT_EQ(read_text(folder.path() / "outside.json"), R"({"secret":1})");
}

TEST_F(StoreModuleTest, RefusesTheCoresOwnFiles)
{
    // A file with known text, to show that the refusal leaves it unchanged.
    write_file(data / "reminder_state.json", R"({"notified":{}})");
    RunningStore store(data);
    // The list covers names derived from others as well as fixed ones, such as the "-wal"
    // companion, an export and the copies set aside. So "window-state.json" can be loaded, as in
    // the tests above, but its ".damaged-" copy cannot be opened as a store of its own.
    for (std::string name : { "reminder_state.json", "quick-capture.json", "tasks.json", "tasks.sqlite3",
                              "tasks.sqlite3-wal", "events.log", "quorvel.lock", "quorvel-export-2026-01-05.json",
                              "window-state.json.damaged-20260105T120000Z", "tasks.sqlite3.unreadable-20260105T120000Z" }) {
        SCOPED_TRACE(name);
        EXPECT_EQ(store("load", { { "path", name } }),
                  "error: invalid store name: the name belongs to the application's own files");
    }
    EXPECT_EQ(read_text(data / "reminder_state.json"), R"({"notified":{}})");
}

}
}
