// Strict reading and fixed-order writing of tasks. The reader never repairs a record: anything
// outside the record's shape is refused with a description of the first fault, so a bad file
// or argument changes nothing.
#include "database/task_json.hpp"

#include "util/json_nesting.hpp"

#include "util/time.hpp"

#include <array>
#include <exception>
#include <limits>
#include <set>
#include <utility>

namespace quorvel::database {
namespace {

constexpr std::array<char const*, 10> FIELD_NAMES {
    "id", "title", "due_date", "is_completed", "completed_at", "created_at", "sort_order", "recurrence", "ink", "priority",
};
enum Field { ID, TITLE, DUE_DATE, IS_COMPLETED, COMPLETED_AT, CREATED_AT, SORT_ORDER, RECURRENCE, INK, PRIORITY };
constexpr std::size_t REQUIRED_ELEMENTS = 4; // id, title, due_date and is_completed lead the array form

template<typename Json>
std::string describe(Json const& value)
{
    switch (value.type()) {
    case Json::value_t::null:
        return "null";
    case Json::value_t::boolean:
        return std::string("boolean `") + (value.template get<bool>() ? "true" : "false") + "`";
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
        return "integer `" + value.dump() + "`";
    case Json::value_t::number_float:
        return "floating point `" + value.dump() + "`";
    case Json::value_t::string:
        return "string " + value.dump(-1, ' ', false, Json::error_handler_t::replace);
    case Json::value_t::object:
        return "map";
    case Json::value_t::array:
        return "sequence";
    default:
        return "value";
    }
}

template<typename Json>
tl::unexpected<Error> wrong_type(Json const& value, char const* expected)
{
    return fail("invalid type: " + describe(value) + ", expected " + expected);
}

template<typename Json>
Result<std::string> read_text(Json const& value)
{
    if (!value.is_string())
        return wrong_type(value, "a string");
    return value.template get<std::string>();
}

template<typename Json>
Result<std::optional<std::string>> read_optional_text(Json const& value)
{
    if (value.is_null())
        return std::optional<std::string>();
    if (!value.is_string())
        return wrong_type(value, "a string or null");
    return std::optional<std::string>(value.template get<std::string>());
}

template<typename Json>
Result<std::int64_t> read_int64(Json const& value)
{
    if (value.is_number_integer() && !value.is_number_unsigned())
        return value.template get<std::int64_t>();
    if (value.is_number_unsigned()) {
        auto const number = value.template get<std::uint64_t>();
        if (number <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
            return static_cast<std::int64_t>(number);
        return fail("invalid value: " + describe(value) + ", expected i64");
    }
    return wrong_type(value, "i64");
}

template<typename Json>
VoidResult read_field(Task& task, std::size_t field, Json const& value)
{
    auto assign = [](auto& slot, auto read) -> VoidResult {
        if (!read)
            return tl::unexpected(read.error());
        slot = std::move(*read);
        return {};
    };
    VoidResult result;
    switch (field) {
    case ID:
        result = assign(task.id, read_text(value));
        break;
    case TITLE:
        result = assign(task.title, read_text(value));
        break;
    case DUE_DATE:
        result = assign(task.due_date, read_optional_text(value));
        break;
    case IS_COMPLETED:
        if (!value.is_boolean())
            result = wrong_type(value, "a boolean");
        else
            task.is_completed = value.template get<bool>();
        break;
    case COMPLETED_AT:
        result = assign(task.completed_at, read_optional_text(value));
        break;
    case CREATED_AT:
        result = assign(task.created_at, read_text(value));
        break;
    case SORT_ORDER:
        result = assign(task.sort_order, read_int64(value));
        break;
    case RECURRENCE:
        result = assign(task.recurrence, read_text(value));
        break;
    case INK:
        result = assign(task.ink, read_optional_text(value));
        break;
    case PRIORITY:
        result = assign(task.priority, read_text(value));
        break;
    }
    if (!result)
        return fail(std::string("field `") + FIELD_NAMES[field] + "`: " + result.error().message);
    return {};
}

template<typename Json>
Result<Task> read_object(Json const& object)
{
    Task task;
    std::array<bool, FIELD_NAMES.size()> seen {};
    for (auto it = object.begin(); it != object.end(); ++it) {
        std::size_t field = 0;
        while (field < FIELD_NAMES.size() && it.key() != FIELD_NAMES[field])
            ++field;
        if (field == FIELD_NAMES.size())
            continue; // a foreign key, skipped with its value
        seen[field] = true;
        auto read = read_field(task, field, it.value());
        if (!read)
            return tl::unexpected(read.error());
    }
    for (std::size_t field : { ID, TITLE, IS_COMPLETED }) {
        if (!seen[field])
            return fail(std::string("missing field `") + FIELD_NAMES[field] + "`");
    }
    if (!seen[CREATED_AT])
        task.created_at = util::now_iso_string();
    return task;
}

template<typename Json>
Result<Task> read_array(Json const& array)
{
    std::size_t const size = array.size();
    if (size < REQUIRED_ELEMENTS)
        return fail("invalid length " + std::to_string(size) + ", expected struct Task with 10 elements");
    if (size > FIELD_NAMES.size())
        return fail("invalid length " + std::to_string(size) + ", expected fewer elements in array");
    Task task;
    for (std::size_t field = 0; field < size; ++field) {
        auto read = read_field(task, field, array[field]);
        if (!read)
            return tl::unexpected(read.error());
    }
    if (size <= CREATED_AT)
        task.created_at = util::now_iso_string();
    return task;
}

template<typename Json>
Result<Task> read_task(Json const& value)
{
    if (value.is_object())
        return read_object(value);
    if (value.is_array())
        return read_array(value);
    return wrong_type(value, "struct Task");
}

template<typename Json>
Result<std::vector<Task>> read_list(Json const& value)
{
    if (!value.is_array())
        return wrong_type(value, "a sequence");
    std::vector<Task> tasks;
    tasks.reserve(value.size());
    for (std::size_t index = 0; index < value.size(); ++index) {
        auto task = read_task(value[index]);
        if (!task)
            return fail("task " + std::to_string(index + 1) + ": " + task.error().message);
        tasks.push_back(std::move(*task));
    }
    return tasks;
}

// Thrown from the parser callback to stop at a key that a task object holds twice.
struct DuplicateKey {
    std::size_t element; // 1-based position of the task in the list
    std::string key;
};

// Watches the parse of a task list for a key given twice in one task object. nlohmann's DOM
// parser would silently keep the last value. Depths as the parser reports them: the list is at
// depth 0, a task at depth 1, a task's keys at depth 2.
class DuplicateKeyWatch {
public:
    bool operator()(int depth, nlohmann::ordered_json::parse_event_t event, nlohmann::ordered_json& parsed)
    {
        using Event = nlohmann::ordered_json::parse_event_t;
        switch (event) {
        case Event::object_start:
            if (depth == 1)
                m_keys.clear();
            break;
        case Event::key:
            if (depth == 2 && !m_keys.insert(parsed.template get<std::string>()).second)
                throw DuplicateKey { m_finished_elements + 1, parsed.template get<std::string>() };
            break;
        case Event::object_end:
        case Event::array_end:
        case Event::value:
            if (depth == 1)
                ++m_finished_elements;
            break;
        default:
            break;
        }
        return true;
    }

private:
    std::set<std::string> m_keys;
    std::size_t m_finished_elements { 0 };
};

std::string const& without_library_prefix(std::string const& what, std::string& storage)
{
    // "[json.exception.parse_error.101] parse error at line 1, column 2: ..." → "parse error ..."
    auto const end = what.find("] ");
    if (what.starts_with("[json.exception.") && end != std::string::npos) {
        storage = what.substr(end + 2);
        return storage;
    }
    return what;
}

constexpr auto REPLACE_INVALID = nlohmann::ordered_json::error_handler_t::replace;

}

nlohmann::ordered_json to_json_value(Task const& task)
{
    auto optional = [](std::optional<std::string> const& text) {
        return text ? nlohmann::ordered_json(*text) : nlohmann::ordered_json(nullptr);
    };
    nlohmann::ordered_json object = nlohmann::ordered_json::object();
    object["id"] = task.id;
    object["title"] = task.title;
    object["due_date"] = optional(task.due_date);
    object["is_completed"] = task.is_completed;
    object["completed_at"] = optional(task.completed_at);
    object["created_at"] = task.created_at;
    object["sort_order"] = task.sort_order;
    object["recurrence"] = task.recurrence;
    object["ink"] = optional(task.ink);
    object["priority"] = task.priority;
    return object;
}

nlohmann::ordered_json to_json_value(MetricSummary const& summary)
{
    nlohmann::ordered_json object = nlohmann::ordered_json::object();
    object["kind"] = summary.kind;
    object["total"] = summary.total;
    object["last_7d"] = summary.last_7d;
    return object;
}

namespace {

template<typename Record>
nlohmann::ordered_json to_json_array(std::vector<Record> const& records)
{
    nlohmann::ordered_json array = nlohmann::ordered_json::array();
    array.get_ref<nlohmann::ordered_json::array_t&>().reserve(records.size());
    for (auto const& record : records)
        array.push_back(to_json_value(record));
    return array;
}

}

std::string to_compact_json(Task const& task)
{
    return to_json_value(task).dump(-1, ' ', false, REPLACE_INVALID);
}

std::string to_compact_json(std::vector<Task> const& tasks)
{
    CompactTaskList list;
    for (auto const& task : tasks)
        list.add(task);
    return list.finish();
}

std::string to_compact_json(std::vector<MetricSummary> const& summaries)
{
    std::string text = "[";
    for (auto const& summary : summaries) {
        if (text.size() > 1)
            text += ',';
        text += to_json_value(summary).dump(-1, ' ', false, REPLACE_INVALID);
    }
    text += ']';
    return text;
}

namespace {

// Puts `value` into a member of the reused record, keeping the member's own text buffer when it
// already holds a text.
void refill(nlohmann::ordered_json& member, std::string const& value)
{
    if (member.is_string())
        member.get_ref<std::string&>() = value;
    else
        member = value;
}

void refill(nlohmann::ordered_json& member, std::optional<std::string> const& value)
{
    if (value)
        refill(member, *value);
    else
        member = nullptr;
}

}

// A list is written task by task, never built as one JSON value first: that value holds a node
// and a text for every field of every task, all alive at once, and building, writing and freeing
// it takes several times as long as writing the text, more so the longer the list (at 50,000
// tasks, tens of megabytes that no cache holds). Even a fresh value per task allocates as much as
// writing it costs, so one record, made once in record order by to_json_value, is refilled in
// place for every task. Its text goes straight into the list's: a text of the record's own, then
// appended, would copy every byte of the list once more.
CompactTaskList::CompactTaskList()
    : m_text("[")
    , m_record(to_json_value(Task {}))
    , m_writer(nlohmann::detail::output_adapter<char>(m_text), ' ', REPLACE_INVALID)
{
}

void CompactTaskList::reserve(std::size_t bytes)
{
    try {
        m_text.reserve(bytes);
    } catch (std::exception const&) {
        // The list still grows as it is written.
    }
}

void CompactTaskList::add(Task const& task)
{
    auto member = m_record.get_ref<nlohmann::ordered_json::object_t&>().begin();
    refill((member++)->second, task.id);
    refill((member++)->second, task.title);
    refill((member++)->second, task.due_date);
    (member++)->second = task.is_completed;
    refill((member++)->second, task.completed_at);
    refill((member++)->second, task.created_at);
    (member++)->second = task.sort_order;
    refill((member++)->second, task.recurrence);
    refill((member++)->second, task.ink);
    refill((member++)->second, task.priority);
    if (m_text.size() > 1)
        m_text += ',';
    m_writer.dump(m_record, /*pretty_print=*/false, /*ensure_ascii=*/false, /*indent_step=*/0);
}

std::string CompactTaskList::finish()
{
    m_text += ']';
    std::string list = std::move(m_text);
    m_text.assign(1, '[');
    return list;
}

std::string to_pretty_json(std::vector<Task> const& tasks)
{
    return to_json_array(tasks).dump(2, ' ', false, REPLACE_INVALID);
}

Result<std::vector<Task>> parse_tasks(std::string_view text)
{
    if (auto nesting = util::check_json_nesting(text); !nesting)
        return tl::unexpected(nesting.error());
    nlohmann::ordered_json value;
    try {
        value = nlohmann::ordered_json::parse(text.begin(), text.end(), DuplicateKeyWatch());
    } catch (DuplicateKey const& duplicate) {
        return fail("task " + std::to_string(duplicate.element) + ": duplicate field `" + duplicate.key + "`");
    } catch (nlohmann::ordered_json::exception const& error) {
        std::string storage;
        return fail(without_library_prefix(error.what(), storage));
    }
    return read_list(value);
}

Result<std::vector<Task>> tasks_from_json(nlohmann::json const& value) { return read_list(value); }
Result<std::vector<Task>> tasks_from_json(nlohmann::ordered_json const& value) { return read_list(value); }

}
