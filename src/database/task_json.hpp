// The JSON forms of Task and MetricSummary: the compact replies to the page, the pretty export
// file, and the strict reader of task lists from files and from the page's arguments.
// Writers never fail: bytes that are not UTF-8 are written as U+FFFD.
#pragma once

#include "database/task.hpp"
#include "util/result.hpp"

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

namespace quorvel::database {

// The ten members of `task` in record order; absent values are null.
nlohmann::ordered_json to_json_value(Task const& task);
nlohmann::ordered_json to_json_value(MetricSummary const& summary);

// Compact JSON: no white space outside texts, standard escapes (quotation mark, backslash and
// characters below U+0020), everything else as UTF-8.
std::string to_compact_json(Task const& task);
std::string to_compact_json(std::vector<Task> const& tasks);
std::string to_compact_json(std::vector<MetricSummary> const& summaries);

// A list of tasks written in that compact form one task at a time, as the tasks come (from the
// database's rows), never held whole: the text of to_compact_json without the vector.
class CompactTaskList {
public:
    CompactTaskList();
    // The writer holds on to its own text: it is neither copied nor moved.
    CompactTaskList(CompactTaskList const&) = delete;
    CompactTaskList& operator=(CompactTaskList const&) = delete;

    // Makes room for a list text of about `bytes`, so that a long list is not moved to a larger
    // buffer again and again as it grows. A hint: when no room can be had, the list grows as it goes.
    void reserve(std::size_t bytes);
    void add(Task const& task);
    // The list's text; the writer starts a new, empty list afterwards.
    [[nodiscard]] std::string finish();

private:
    std::string m_text;
    nlohmann::ordered_json m_record; // the ten members, refilled in place for every task
    // Writes each record straight onto the end of m_text, with no text of its own in between.
    nlohmann::detail::serializer<nlohmann::ordered_json> m_writer;
};

// The export file's form: two-space indentation, "key": value, "[]" for an empty list, and no
// line break after the closing bracket.
std::string to_pretty_json(std::vector<Task> const& tasks);

// Reads a list of tasks from JSON text: one array and nothing after it but white space. Each
// element is an object (keys id, title and is_completed required; the others defaulted;
// unknown keys skipped; a key given twice refused) or an array of 4 to 10 elements in record
// order. Types are strict: texts must be strings (null only for due_date, completed_at and ink),
// is_completed a boolean, sort_order an integer within signed 64 bits. A missing created_at
// becomes the current time, taken as each record is read. The first refused element refuses
// the whole list. The error is the description of the first fault only (no caller prefix),
// for example "task 2: missing field `is_completed`"; faults in the text itself carry their
// line and column.
[[nodiscard]] Result<std::vector<Task>> parse_tasks(std::string_view text);

// The same reading rules for a list already parsed into a JSON value (the page's `tasks`
// argument). Duplicate keys cannot be seen here: the parser has already merged them.
[[nodiscard]] Result<std::vector<Task>> tasks_from_json(nlohmann::json const& value);
[[nodiscard]] Result<std::vector<Task>> tasks_from_json(nlohmann::ordered_json const& value);

}
