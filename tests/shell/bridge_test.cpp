/*
 * Checks the bridge's functions on plain text, without an app or a main loop. Most tests walk a
 * table of inputs and expected results, and SCOPED_TRACE names the row that failed. The common
 * thread is text that crosses between page and program: what comes in must turn into a well-formed
 * request or a clear refusal, and what goes out must stay valid JSON or a valid script literal
 * whatever characters it holds.
 */
#include "shell/bridge.hpp"
#include "shell/page_script.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quorvel::shell {
namespace {

TEST(PageRequest, IsReadOnlyFromAnObjectWithStringKeyAndCommand)
{
    struct Case {
        char const* message;
        bool accepted;
    };
    // Only the shape is judged here, so an empty key and an empty command pass; comparing the key
    // is a later step. args may be absent or null. The last row lacks its closing brace.
    Case const cases[] = {
        { R"({"key":"k","cmd":"get_tasks","args":{"a":1}})", true },
        { R"({"key":"k","cmd":"get_tasks"})", true },
        { R"({"key":"","cmd":"","args":null})", true },
        { "", false },
        { "not json", false },
        { R"(["k","get_tasks"])", false },
        { R"("k")", false },
        { "null", false },
        { R"({"cmd":"get_tasks"})", false },
        { R"({"key":1,"cmd":"get_tasks"})", false },
        { R"({"key":"k"})", false },
        { R"({"key":"k","cmd":["get_tasks"]})", false },
        { R"({"key":"k","cmd":"get_tasks")", false },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.message);
        auto request = parse_page_request(c.message);
        EXPECT_EQ(request.has_value(), c.accepted);
        // The error may be read only when there is no value, hence the guard.
        if (!request) {
            EXPECT_EQ(request.error().message, BRIDGE_REFUSAL);
        }
    }
}

TEST(PageRequest, KeepsTheArgumentsAndDefaultsThemToAnEmptyObject)
{
    auto with = parse_page_request(R"({"key":"k","cmd":"c","args":{"dueDate":null,"ids":["a"]}})");
    ASSERT_TRUE(with);
    // A null argument is kept as null and not dropped, so a command can tell it from an absent
    // one. The inner braces around "a" make an array of one text.
    EXPECT_EQ(with->args, (nlohmann::json { { "dueDate", nullptr }, { "ids", { "a" } } }));
    auto without = parse_page_request(R"({"key":"k","cmd":"c"})");
    ASSERT_TRUE(without);
    EXPECT_EQ(without->args, nlohmann::json::object());
    auto not_object = parse_page_request(R"({"key":"k","cmd":"c","args":"text"})");
    ASSERT_TRUE(not_object);
    // Arguments that are not an object get through unchanged, so a command cannot rely on
    // receiving an object.
    EXPECT_EQ(not_object->args, "text");
}

TEST(PageRequest, RepairsLoneSurrogatesInArgumentsToTheReplacementCharacter)
{
    // The title as the page's JSON text carries it; the title the command reads.
    struct Case {
        // A complete JSON literal with its own quotes, pasted unchanged into the request below.
        char const* title_json;
        char const* title;
    };
    // The first expected text is split before the b because b is a hex digit and would otherwise
    // be read as part of the escape \xbd. In the rows with backslashes their number decides: two
    // are one escaped backslash and leave ud800 as plain text, while a third starts a real escape.
    Case const cases[] = {
        { R"("a\ud800b")", "a\xef\xbf\xbd" "b" },                  // a lone high surrogate
        { R"("a\udc00")", "a\xef\xbf\xbd" },                      // a lone low surrogate
        { R"("\ud83d")", "\xef\xbf\xbd" },                         // half an emoji, cut at the end
        { R"("\udc00\ud800")", "\xef\xbf\xbd\xef\xbf\xbd" },      // a pair in the wrong order
        { R"("\ud800\ud83d\ude00")", "\xef\xbf\xbd\xf0\x9f\x98\x80" }, // lone high, then a whole pair
        { R"("\ud83d\ude00")", "\xf0\x9f\x98\x80" },                // a whole pair stays
        { R"("\\ud800")", "\\ud800" },                               // an escaped backslash, no escape
        { R"("\\\ud800")", "\\\xef\xbf\xbd" },                     // a backslash, then a lone surrogate
        { R"("\u00e9\n")", "\xc3\xa9\n" },                          // other escapes stay
        { "\"bad \xff byte\"", "bad \xef\xbf\xbd byte" },             // bytes that are not UTF-8
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.title_json);
        auto request = parse_page_request(std::string(R"({"key":"k","cmd":"create_task_command","args":{"title":)")
                                          + c.title_json + "}}");
        ASSERT_TRUE(request);
        EXPECT_EQ(request->args.at("title"), c.title);
    }
}

// Arguments nested this deep would overflow the stack when the store copies or writes them.
TEST(PageRequest, RefusesArgumentsNestedTooDeepWithAClearError)
{
    // The brackets sit inside args and the request object, so a depth of 500 makes 502 levels,
    // just under the limit of 512, while 30000 is far beyond it.
    auto const nested = [](std::size_t depth) {
        return R"({"key":"k","cmd":"c","args":{"value":)" + std::string(depth, '[') + std::string(depth, ']') + "}}";
    };
    EXPECT_TRUE(parse_page_request(nested(500)));
    auto refused = parse_page_request(nested(30000));
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message, "bridge request refused: the JSON is nested more than 512 levels deep");
}

TEST(Reply, EncodesTheValueOnceInKeyOrderOrPassesTheErrorTextWithoutThrowingOnBadText)
{
    // The keys are deliberately out of alphabetical order: a JSON type that sorts them would put
    // due_date first and fail the comparison.
    nlohmann::ordered_json task { { "id", "1" }, { "title", "</script><b>\"x\"" }, { "due_date", nullptr } };
    struct Case {
        char const* name;
        Result<nlohmann::ordered_json> reply;
        bool ok;
        std::string text;
    };
    // Encoded once means the text is the record's JSON itself, not a JSON string with that JSON
    // inside. An error is no JSON at all: its quotes and line break stay raw.
    std::vector<Case> cases {
        { "a record keeps its key order, encoded once", task, true,
          R"({"id":"1","title":"</script><b>\"x\"","due_date":null})" },
        { "an error passes its text unchanged", fail("failed to open: \"x\"\n"), false, "failed to open: \"x\"\n" },
        { "invalid UTF-8 is replaced", nlohmann::ordered_json(std::string("bad \xff byte")), true,
          "\"bad \xef\xbf\xbd byte\"" },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        // Must not throw for the last row, although a strict JSON dump does on the byte ff.
        EncodedReply encoded = encode_reply(c.reply);
        EXPECT_EQ(encoded.ok, c.ok);
        EXPECT_EQ(encoded.text, c.text);
    }
}

TEST(LaunchKey, Is256RandomBitsAsHexAndComparesExactly)
{
    std::string first = generate_launch_key();
    std::string second = generate_launch_key();
    // Each hex digit carries 4 bits, so 256 bits need 64 digits. FakeApp cuts the same length out
    // of the page script.
    EXPECT_EQ(first.size(), 64u);
    EXPECT_EQ(first.find_first_not_of("0123456789abcdef"), std::string::npos);
    EXPECT_NE(first, second);

    EXPECT_TRUE(launch_keys_equal(first, first));
    EXPECT_FALSE(launch_keys_equal(first, second));
    // The first 63 of 64 characters all match, so the length has to count too.
    EXPECT_FALSE(launch_keys_equal(first, first.substr(0, 63)));
    EXPECT_FALSE(launch_keys_equal(first, ""));
}

TEST(AppOrigin, AcceptsOnlyPagesOfTheAppsOwnSchemeOnLocalhost)
{
    struct Case {
        char const* uri;
        bool app_page;
    };
    // Scheme and host are compared without regard to case, and the path may be missing. A port, a
    // user name or a longer host that merely begins with localhost makes it a different page.
    Case const cases[] = {
        { "quorvel-app://localhost/", true },
        { "quorvel-app://localhost/empty-states?x=1#y", true },
        { "QUORVEL-APP://LOCALHOST/", true },
        { "quorvel-app://localhost", true },
        { "quorvel-app://localhost:1420/", false },
        { "quorvel-app://user@localhost/", false },
        { "quorvel-app://localhost.example.org/", false },
        { "quorvel-app://example.org/", false },
        { "quorvel://localhost/", false },
        { "https://localhost/", false },
        { "http://localhost:1420/", false },
        { "about:blank", false },
        { "data:text/html,hi", false },
        { "", false },
        { "not a uri", false },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.uri);
        EXPECT_EQ(is_app_page(c.uri, "quorvel-app"), c.app_page);
    }
    // Written without a trailing slash, the form in which permission checks receive it.
    EXPECT_EQ(app_origin("quorvel-app"), "quorvel-app://localhost");
}

TEST(EventName, AllowsLettersDigitsAndSeparatorsOnly)
{
    struct Case {
        std::string name;
        bool valid;
    };
    // The limit is inclusive: 256 characters pass, 257 do not. Letters means ASCII letters, so the
    // two bytes of the accented e are refused.
    Case const cases[] = {
        { "reminder-triggered", true },
        { "window://resized", true },
        { "deep-link://new-url", true },
        { "a_b:c/d-1", true },
        { std::string(256, 'a'), true },
        { std::string(257, 'a'), false },
        { "", false },
        { "has space", false },
        { "quote'", false },
        { "new\nline", false },
        { "caf\xc3\xa9", false },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(is_valid_event_name(c.name), c.valid);
    }
}

TEST(BridgeScript, CarriesKeyAndLabelOnlyAsStringLiterals)
{
    // The label holds what could end a string literal or a script early: a quote, a closing script
    // tag, a line feed and the line separator U+2028.
    std::string script = bridge_script("0123abcd", "main\"</script>\n\u2028");
    EXPECT_NE(script.find(R"(})("0123abcd", "main\"</script>\n\u2028", "quorvel", "data-quorvel-drag-region");)"),
              std::string::npos)
        << script.substr(script.size() - 200);
    // Searching from the closing call, the first line feed found must be the script's last
    // character.
    EXPECT_EQ(script.find('\n', script.rfind("})(")), script.size() - 1); // the literal holds no raw line break
}

}
}
