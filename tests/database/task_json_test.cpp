/*
 * Checks both directions of the task JSON: strict reading into records and exact writing as
 * compact or pretty text. The reader is driven by one table of cases, run first on text and then,
 * without the cases that only text can express, on values already parsed by nlohmann::json.
 * expect_read judges both runs, so the two entry points are held to the same rules and messages.
 * The writer tests compare complete strings, and where the text is valid UTF-8 they also read it
 * back.
 */
#include "database/task_json.hpp"

#include "database/store_fixture.hpp"

#include <gtest/gtest.h>

#include <sstream>

namespace {

using quorvel::database::MetricSummary;
using quorvel::database::parse_tasks;
using quorvel::database::Task;
using quorvel::database::tasks_from_json;
using quorvel::database::to_compact_json;
using quorvel::database::to_pretty_json;

// created_at left empty in an expected task stands for "the time of reading".
Task expected(std::string id, std::string title, bool is_completed = false)
{
    // The fields not set here keep the defaults of Task, so a comparison also covers what the
    // reader fills in for absent keys.
    Task task;
    task.id = std::move(id);
    task.title = std::move(title);
    task.is_completed = is_completed;
    return task;
}

// An empty error_fragment means that the read must succeed; otherwise tasks is ignored.
struct ReaderCase {
    char const* name;
    std::string text;
    std::vector<Task> tasks;    // when the list is read
    std::string error_fragment; // when it is refused: a text the description contains
    bool text_only = false;     // the fault only exists in text (duplicate keys, trailing bytes)
};

std::vector<ReaderCase> reader_cases()
{
    // Every field differs from its default, so a dropped or swapped one shows in the comparison.
    // The single fraction digit in created_at is not a form is_store_time accepts, which proves
    // that a given time is kept as it is.
    Task full = expected("a", "Full", true);
    full.due_date = "2030-01-01T09:00:00.000Z";
    full.completed_at = "2030-01-02T10:00:00+00:00";
    full.created_at = "2029-12-31T08:00:00.5+00:00";
    full.sort_order = -42;
    full.recurrence = "custom:week:2";
    full.ink = "ember";
    full.priority = "later";

    Task six = expected("b", "Six");
    // A time without "T" and offset is taken over too: the reader asks for a text, not for a time
    // format.
    six.created_at = "2020-01-01 00:00:00";

    Task low = expected("c", "Low");
    low.sort_order = INT64_MIN;
    Task high = expected("d", "High");
    high.sort_order = INT64_MAX;

    // In the array form the position names the field, in the order id, title, due_date,
    // is_completed, completed_at, created_at, sort_order, recurrence, ink, priority. Four elements
    // are the least because is_completed, the last required one, stands fourth. Keys are
    // case-sensitive, so "Title" is foreign. A default replaces an absent key but not a null. For
    // sort_order 1e3 is refused although it equals 1000, since the parser makes it a
    // floating-point number, and 9223372036854775808 is one above the 64-bit limit. Errors count
    // tasks from 1.
    return {
        { "only required keys take every default", R"([{"id":"a","title":"T","is_completed":false}])", { expected("a", "T") }, "" },
        { "four-element array reads like the minimal object", R"([["a","T",null,false]])", { expected("a", "T") }, "" },
        { "all ten keys, any order",
            R"([{"priority":"later","ink":"ember","recurrence":"custom:week:2","sort_order":-42,"created_at":"2029-12-31T08:00:00.5+00:00",
                 "completed_at":"2030-01-02T10:00:00+00:00","is_completed":true,"due_date":"2030-01-01T09:00:00.000Z","title":"Full","id":"a"}])",
            { full }, "" },
        { "full array form", R"([["a","Full","2030-01-01T09:00:00.000Z",true,"2030-01-02T10:00:00+00:00","2029-12-31T08:00:00.5+00:00",-42,"custom:week:2","ember","later"]])",
            { full }, "" },
        { "array of six takes defaults for the rest", R"([["b","Six",null,false,null,"2020-01-01 00:00:00"]])", { six }, "" },
        { "both forms mixed in one list", R"([ ["a","T",null,false] , {"id":"b","title":"Six","is_completed":false,"created_at":"2020-01-01 00:00:00"} ])",
            { expected("a", "T"), six }, "" },
        { "foreign keys of any type are skipped",
            R"([{"id":"a","title":"T","is_completed":false,"extra":{"nested":[1,{"x":null}]},"Title":5,"dueDate":true}])", { expected("a", "T") }, "" },
        { "signed 64-bit bounds are accepted",
            R"([{"id":"c","title":"Low","is_completed":false,"sort_order":-9223372036854775808},{"id":"d","title":"High","is_completed":false,"sort_order":9223372036854775807}])",
            { low, high }, "" },
        { "empty list", " [ ] \n", {}, "" },

        { "array of two is too short", R"([["a","T"]])", {}, "struct Task with 10 elements" },
        { "array of eleven is too long", R"([["a","T",null,false,null,"x",0,"none",null,"next","extra"]])", {}, "fewer elements in array" },
        { "camelCase shape lacks is_completed",
            R"([{"id":"a","title":"T","dueDate":null,"isCompleted":false,"completedAt":null,"createdAt":"x","sortOrder":0}])", {}, "missing field `is_completed`" },
        { "missing id", R"([{"title":"T","is_completed":false}])", {}, "missing field `id`" },
        { "is_completed as 1", R"([{"id":"a","title":"T","is_completed":1}])", {}, "field `is_completed`" },
        { "sort_order with a fraction", R"([{"id":"a","title":"T","is_completed":false,"sort_order":1.5}])", {}, "field `sort_order`" },
        { "sort_order in exponent form", R"([{"id":"a","title":"T","is_completed":false,"sort_order":1e3}])", {}, "field `sort_order`" },
        { "sort_order above 64 bits", R"([{"id":"a","title":"T","is_completed":false,"sort_order":9223372036854775808}])", {}, "field `sort_order`" },
        { "priority null is not defaulted", R"([{"id":"a","title":"T","is_completed":false,"priority":null}])", {}, "field `priority`" },
        { "title null", R"([{"id":"a","title":null,"is_completed":false}])", {}, "field `title`" },
        { "created_at null", R"([["a","T",null,false,null,null]])", {}, "field `created_at`" },
        { "id as a number", R"([{"id":7,"title":"T","is_completed":false}])", {}, "field `id`" },
        { "a text where a task belongs", R"(["a"])", {}, "expected struct Task" },
        { "null where a task belongs", R"([null])", {}, "expected struct Task" },
        { "one bad element refuses the whole list",
            R"([{"id":"a","title":"T","is_completed":false},{"id":"b","title":"U"},{"id":"c","title":"V","is_completed":true}])", {}, "task 2: missing field `is_completed`" },
        { "list must be an array", R"({"id":"a","title":"T","is_completed":false})", {}, "expected a sequence" },
        { "key given twice", R"([{"id":"a","title":"T","is_completed":false,"id":"b"}])", {}, "task 1: duplicate field `id`", true },
        { "key given twice in a later element", R"([["x","T",null,false],{"id":"a","title":"T","title":"U","is_completed":false}])", {},
            "task 2: duplicate field `title`", true },
        { "bytes after the list", R"([] [])", {}, "parse error at line 1, column", true },
        { "syntax error carries line and column", "[\n  {\"id\": }\n]", {}, "line 2", true },
    };
}

class TaskReader : public ::testing::TestWithParam<ReaderCase> { };

// The ASSERT macros leave the function they stand in and need it to return void. A failure here
// ends this check but not the calling test, so the value reader's second call still runs.
void expect_read(ReaderCase const& c, quorvel::Result<std::vector<Task>> const& read)
{
    if (!c.error_fragment.empty()) {
        ASSERT_FALSE(read) << "read " << read->size() << " tasks";
        // Looks for a part of the message, so the words around it may change without breaking a
        // case.
        EXPECT_NE(read.error().message.find(c.error_fragment), std::string::npos) << read.error().message;
        return;
    }
    ASSERT_TRUE(read) << read.error().message;
    // Must hold before the loop, which uses one index for both lists.
    ASSERT_EQ(read->size(), c.tasks.size());
    for (std::size_t i = 0; i < c.tasks.size(); ++i) {
        // A copy, because the result is const and the time may have to be cleared before
        // comparing.
        Task actual = (*read)[i];
        // The time of reading cannot be known in advance, so its form is checked and it is then
        // emptied to match the expected task. The comparison below still covers the other nine
        // fields.
        if (c.tasks[i].created_at.empty()) {
            EXPECT_TRUE(quorvel::testing::is_store_time(actual.created_at)) << actual.created_at;
            actual.created_at.clear();
        }
        EXPECT_EQ(actual, c.tasks[i]) << to_compact_json((*read)[i]);
    }
}

TEST_P(TaskReader, ReadsTextStrictly)
{
    expect_read(GetParam(), parse_tasks(GetParam().text));
}

// A suite of its own, because GoogleTest binds a list of cases to a suite name and this one takes
// the shorter list.
class TaskValueReader : public TaskReader { };

TEST_P(TaskValueReader, ReadsAParsedValueByTheSameRules)
{
    // The first type sorts the keys of an object and the second keeps them as written, so the
    // reader must not depend on key order. Both parsers throw on a syntax error, hence the filter
    // in value_cases().
    expect_read(GetParam(), tasks_from_json(nlohmann::json::parse(GetParam().text)));
    expect_read(GetParam(), tasks_from_json(nlohmann::ordered_json::parse(GetParam().text)));
}

// GoogleTest allows letters, digits and underscores in a test name, so "missing id" becomes
// "missing_id". Names must stay unique after this, so two cases may not differ in punctuation
// alone.
std::string case_name(::testing::TestParamInfo<ReaderCase> const& info)
{
    std::string name;
    // The cast is needed because isalnum is undefined for negative values, which a plain char can
    // have.
    for (char c : std::string(info.param.name))
        name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    return name;
}

// Faults that only exist in text (a key given twice, bytes after the list) cannot reach a
// value: the parser has already merged or refused them.
std::vector<ReaderCase> value_cases()
{
    auto cases = reader_cases();
    std::erase_if(cases, [](ReaderCase const& c) { return c.text_only; });
    return cases;
}

// Both suites may use the prefix "Cases", as the suite name is part of the full test name.
INSTANTIATE_TEST_SUITE_P(Cases, TaskReader, ::testing::ValuesIn(reader_cases()), case_name);
INSTANTIATE_TEST_SUITE_P(Cases, TaskValueReader, ::testing::ValuesIn(value_cases()), case_name);

Task sample()
{
    Task task;
    task.id = "0b4f6a6e-5d7c-4a43-9a55-2f1c7b9e8d10";
    task.title = "Buy milk";
    task.created_at = "2030-01-01T08:00:00.123+00:00";
    // The creation time in microseconds since 1970, negated: 2030-01-01T08:00:00 is second
    // 1893484800, and .123 adds 123000 microseconds.
    task.sort_order = -1893484800123000;
    return task;
}

TEST(TaskWriter, CompactFormHasAllTenKeysInOrderAndNoBlanks)
{
    // Absent optional fields are written as null and not left out, so a record has the same ten
    // keys whatever it holds.
    EXPECT_EQ(to_compact_json(sample()),
        R"({"id":"0b4f6a6e-5d7c-4a43-9a55-2f1c7b9e8d10","title":"Buy milk","due_date":null,"is_completed":false,"completed_at":null,)"
        R"("created_at":"2030-01-01T08:00:00.123+00:00","sort_order":-1893484800123000,"recurrence":"none","ink":null,"priority":"next"})");
    EXPECT_EQ(to_compact_json(std::vector<Task> {}), "[]");
    EXPECT_EQ(to_compact_json(std::vector<MetricSummary> { { "task_created", 3, 2 }, { "x", 0, 0 } }),
        R"([{"kind":"task_created","total":3,"last_7d":2},{"kind":"x","total":0,"last_7d":0}])");
}

TEST(TaskWriter, CompactFormEscapesControlsAndKeepsOtherTextAsUtf8)
{
    struct Case {
        std::string title;
        std::string written;
    };
    // The second title gives its length of 32 because it contains a zero byte, at which a plain
    // literal would end. DEL, "</script>" and the line separator U+2028 pass unescaped. In the
    // last one the lone FF and the cut-off sequence E6 97 become one replacement character each,
    // so three bytes turn into two characters.
    std::vector<Case> const cases {
        { "say \"hi\" \\ now", R"("say \"hi\" \\ now")" },
        { std::string("nul\0bell\x07 tab\t nl\n cr\r esc\x1b del\x7f", 32), R"("nul\u0000bell\u0007 tab\t nl\n cr\r esc\u001b del)" "\x7f\"" },
        { "</script><b>x</b>", R"("</script><b>x</b>")" },
        { "caf\xC3\xA9 \xE6\x97\xA5\xE6\x9C\xAC \xF0\x9F\x98\x80 \xE2\x80\xA8", "\"caf\xC3\xA9 \xE6\x97\xA5\xE6\x9C\xAC \xF0\x9F\x98\x80 \xE2\x80\xA8\"" },
        { "broken \xFF\xE6\x97 end", "\"broken \xEF\xBF\xBD\xEF\xBF\xBD end\"" },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.written);
        Task task = sample();
        task.title = c.title;
        auto const json = to_compact_json(task);
        // "title": with its quotes and colon is 8 characters long, so start is the opening quote
        // of the value. A title cannot fake the end mark, since quotes inside it are written with
        // a backslash.
        auto const start = json.find("\"title\":") + 8;
        auto const end = json.find(",\"due_date\"");
        EXPECT_EQ(json.substr(start, end - start), c.written);
        // Replaced bytes cannot come back, so the title that is not UTF-8 is left out of the round
        // trip.
        if (c.title.find('\xFF') == std::string::npos) {
            auto const back = parse_tasks("[" + json + "]");
            ASSERT_TRUE(back) << back.error().message;
            EXPECT_EQ(back->at(0).title, c.title);
        }
    }
}

// The list is written task by task through one reused record: nothing of one task may show in
// the next, whether a member goes from text to null and back, gets shorter, or holds text that
// is not UTF-8.
TEST(TaskWriter, CompactListWritesEveryTaskAsItsOwnRecord)
{
    Task full = sample();
    full.title = "a long title that needs a buffer of its own \"quoted\" </script>";
    full.due_date = "2030-01-02T09:00:00.000Z";
    full.is_completed = true;
    full.completed_at = "2030-01-03T10:00:00+00:00";
    full.ink = "ember";
    full.priority = "later";
    // Has null where full has text, and a shorter id and title, so a rest of the previous record
    // would be visible.
    Task bare = sample();
    bare.id = "b";
    bare.title = "";
    Task broken = full;
    broken.title = "broken \xFF end";
    broken.ink = "\xE6\x97";
    // The order gives the transitions that matter: text to null, null to text, valid to invalid
    // UTF-8, and invalid back to a plain record.
    std::vector<Task> const tasks { full, bare, full, broken, bare };

    std::string expected = "[";
    for (auto const& task : tasks)
        expected += (expected.size() > 1 ? "," : "") + to_compact_json(task);
    expected += "]";
    EXPECT_EQ(to_compact_json(tasks), expected);

    // The same list built by adding tasks one at a time must give the same bytes as the call on
    // the whole vector.
    quorvel::database::CompactTaskList list;
    for (auto const& task : tasks)
        list.add(task);
    EXPECT_EQ(list.finish(), expected);
    // A finished writer starts a new list.
    list.add(bare);
    EXPECT_EQ(list.finish(), "[" + to_compact_json(bare) + "]");
    // finish() without any added task gives an empty list, and nothing of the list before it.
    EXPECT_EQ(list.finish(), "[]");
}

TEST(TaskWriter, PrettyListSpansFourteenLinesWithoutFinalNewline)
{
    Task task = sample();
    // Sets ink so that the output shows an optional field with text beside two that are null.
    task.ink = "lagoon";
    std::string const pretty = to_pretty_json({ task });
    // Two brackets, two braces and ten keys make the fourteen lines. The exact comparison also
    // rules out a newline at the end.
    EXPECT_EQ(pretty,
        "[\n"
        "  {\n"
        "    \"id\": \"0b4f6a6e-5d7c-4a43-9a55-2f1c7b9e8d10\",\n"
        "    \"title\": \"Buy milk\",\n"
        "    \"due_date\": null,\n"
        "    \"is_completed\": false,\n"
        "    \"completed_at\": null,\n"
        "    \"created_at\": \"2030-01-01T08:00:00.123+00:00\",\n"
        "    \"sort_order\": -1893484800123000,\n"
        "    \"recurrence\": \"none\",\n"
        "    \"ink\": \"lagoon\",\n"
        "    \"priority\": \"next\"\n"
        "  }\n"
        "]");
    // An empty list stays on one line even in the pretty form.
    EXPECT_EQ(to_pretty_json({}), "[]");
}

}
