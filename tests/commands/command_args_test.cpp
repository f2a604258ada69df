/*
 * Feeds JSON payloads to CommandArgs and checks which ones each reader accepts and what value
 * comes back. read() chooses the reader by Kind and turns its result into text, so one table and
 * one loop cover readers with different return types. A second test pins the exact error messages.
 */
#include "app/commands/command_args.hpp"

#include <gtest/gtest.h>

using nlohmann::json;
using quorvel::commands::CommandArgs;

namespace {

// Each kind stands for one CommandArgs reader; a new one also needs a branch in the switch of
// read().
enum class Kind { Text, OptionalText, Boolean, OptionalBoolean, OptionalInteger, TextList, Any, OptionalAny };

struct Case {
    const char* name;
    Kind kind;
    const char* payload; // JSON text of the whole payload; the key read is always "k"
    bool accepted;
    // Null in the refused cases, where it is not looked at.
    const char* value;   // the value read, as compact JSON ("absent" for an absent optional)
};

// Returns the value as JSON text, or the error message when the reader refuses; `ok` tells the two
// apart.
std::string read(Kind kind, CommandArgs const& args, bool& ok)
{
    auto show = [&](auto const& result, auto&& to_json) -> std::string {
        ok = result.has_value();
        return ok ? to_json(*result) : result.error().message;
    };
    // An absent value is shown without quotes, so it cannot be confused with the text "absent",
    // which dumps with them.
    auto optional = [](auto const& value) { return value ? json(*value).dump() : std::string("absent"); };
    auto plain = [](auto const& value) { return json(value).dump(); };
    switch (kind) {
    case Kind::Text: return show(args.text("k"), plain);
    case Kind::OptionalText: return show(args.optional_text("k"), optional);
    case Kind::Boolean: return show(args.boolean("k"), plain);
    case Kind::OptionalBoolean: return show(args.optional_boolean("k"), optional);
    case Kind::OptionalInteger: return show(args.optional_integer("k"), optional);
    case Kind::TextList: return show(args.text_list("k"), plain);
    case Kind::Any: return show(args.any("k"), plain);
    case Kind::OptionalAny: return show(args.optional_any("k"), optional);
    }
    return {};
}

// A null is refused by the required readers, counts as absent for the optional ones and is a value
// for `any`. 5.0 and 1e2 are whole numbers, but the JSON parser stores them as floating point, so
// they are refused. 9223372036854775807 is 2^63 - 1, the last value accepted; one more is out of
// range. A payload that is not an object behaves like one without keys.
const Case CASES[] = {
    { "empty text is a text", Kind::Text, R"({"k":""})", true, R"("")" },
    { "text missing", Kind::Text, R"({})", false, nullptr },
    { "text null", Kind::Text, R"({"k":null})", false, nullptr },
    { "text given a number", Kind::Text, R"({"k":5})", false, nullptr },
    { "optional text null is absent", Kind::OptionalText, R"({"k":null})", true, "absent" },
    { "optional text missing is absent", Kind::OptionalText, R"({"other":1})", true, "absent" },
    { "optional text given a boolean", Kind::OptionalText, R"({"k":true})", false, nullptr },
    { "boolean given the string true", Kind::Boolean, R"({"k":"true"})", false, nullptr },
    { "boolean false", Kind::Boolean, R"({"k":false})", true, "false" },
    { "optional boolean null", Kind::OptionalBoolean, R"({"k":null})", true, "absent" },
    { "integer 5", Kind::OptionalInteger, R"({"k":5})", true, "5" },
    { "integer written 5.0", Kind::OptionalInteger, R"({"k":5.0})", false, nullptr },
    { "integer written 1e2", Kind::OptionalInteger, R"({"k":1e2})", false, nullptr },
    { "integer as a string", Kind::OptionalInteger, R"({"k":"5"})", false, nullptr },
    { "largest signed integer", Kind::OptionalInteger, R"({"k":9223372036854775807})", true, "9223372036854775807" },
    { "smallest signed integer", Kind::OptionalInteger, R"({"k":-9223372036854775808})", true, "-9223372036854775808" },
    { "integer above the signed range", Kind::OptionalInteger, R"({"k":9223372036854775808})", false, nullptr },
    { "list of texts", Kind::TextList, R"({"k":["a","b"]})", true, R"(["a","b"])" },
    { "list with one number", Kind::TextList, R"({"k":["a",1]})", false, nullptr },
    { "list given null", Kind::TextList, R"({"k":null})", false, nullptr },
    { "any value accepts null", Kind::Any, R"({"k":null})", true, "null" },
    { "any value missing", Kind::Any, R"({})", false, nullptr },
    { "optional value null is absent", Kind::OptionalAny, R"({"k":null})", true, "absent" },
    { "payload that is not an object has no keys", Kind::OptionalText, R"(["k"])", true, "absent" },
    { "required key in a payload that is not an object", Kind::Text, R"("k")", false, nullptr },
};

}

TEST(CommandArgs, ReadsEachKindByItsRules)
{
    for (auto const& c : CASES) {
        SCOPED_TRACE(c.name);
        auto payload = json::parse(c.payload);
        CommandArgs args("some_command", payload);
        bool ok = false;
        auto shown = read(c.kind, args, ok);
        // If a case is refused by mistake, `shown` holds the error message and explains why.
        EXPECT_EQ(ok, c.accepted) << shown;
        // Compares values only when there is one on both sides; otherwise `shown` is an error
        // message or c.value is null.
        if (c.accepted && ok) {
            EXPECT_EQ(shown, c.value);
        }
    }
}

TEST(CommandArgs, ErrorsNameTheCommandAndTheKey)
{
    // One payload serves both errors: "title" is missing, and "id" is present with the wrong type.
    auto payload = json::parse(R"({"id":7})");
    CommandArgs args("delete_task_command", payload);
    EXPECT_EQ(args.text("title").error().message, "command delete_task_command missing required key title");
    // A wrong type is reported with the value found as well as the type expected.
    EXPECT_EQ(args.text("id").error().message,
        "invalid args `id` for command `delete_task_command`: invalid type: integer 7, expected a string");
}
