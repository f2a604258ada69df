// The reminder state file's two readers and its one writer. The current form is tried first;
// only when it refuses the text is the older form tried, and its complaint is the one reported,
// since a file that is neither is most likely an older file gone wrong.
#include "reminders/reminder_state.hpp"

#include "util/atomic_file.hpp"
#include "util/json_nesting.hpp"
#include "util/safe_file.hpp"

#include <nlohmann/json.hpp>

#include <limits>

namespace quorvel::reminders {

namespace {

using nlohmann::json;

// Dumping as JSON escapes quotes and control characters in a task id; the replace handler
// substitutes invalid UTF-8, where the default one would throw while an error message is being
// built.
std::string quoted(std::string const& text)
{
    return json(text).dump(-1, ' ', false, json::error_handler_t::replace);
}

Result<json> parse_json(std::string_view text)
{
    if (auto nesting = util::check_json_nesting(text); !nesting)
        return tl::unexpected(nesting.error());
    try {
        // Empty text throws here as well, so an empty file is a parse error, while load_state
        // starts fresh without complaint when the file does not exist.
        return json::parse(text);
    } catch (json::parse_error const& error) {
        return fail(error.what());
    }
}

// A field that may be missing or null; false when it holds a value of another type.
bool read_optional_text(json const& entry, char const* key, std::optional<std::string>& out)
{
    // A missing or null field leaves `out` untouched, so the fresh entry passed in by
    // parse_current_form keeps its absent value.
    auto const found = entry.find(key);
    if (found == entry.end() || found->is_null())
        return true;
    if (!found->is_string())
        return false;
    out = found->get<std::string>();
    return true;
}

// As above for a signed 64-bit integer: fractions, exponent forms and larger values are refused.
bool read_optional_integer(json const& entry, char const* key, std::optional<std::int64_t>& out)
{
    auto const found = entry.find(key);
    if (found == entry.end() || found->is_null())
        return true;
    // The parser stores non-negative integers as unsigned and negative ones as signed, so 15 takes
    // this branch and -1 the last one. The bound is checked before the cast because
    // 9223372036854775808 would otherwise turn negative.
    if (found->is_number_unsigned()) {
        if (found->get<std::uint64_t>() > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
            return false;
        out = static_cast<std::int64_t>(found->get<std::uint64_t>());
        return true;
    }
    // An integer too large for 64 bits is parsed as a floating-point number, so it is refused here
    // along with 15.0.
    if (!found->is_number_integer())
        return false;
    out = found->get<std::int64_t>();
    return true;
}

// The current form, or nullopt when the text is not in it (its reason is never reported).
std::optional<ReminderState> parse_current_form(json const& root)
{
    if (!root.is_object())
        return std::nullopt;
    ReminderState state;
    auto const notified = root.find("notified");
    if (notified == root.end())
        return state;
    if (!notified->is_object())
        return std::nullopt;
    for (auto const& [id, value] : notified->items()) {
        ReminderEntry entry;
        // One unfit entry refuses the whole form, never just that entry. This is also how an older
        // file is recognised: its values are strings, so is_object() fails on the first one.
        if (!value.is_object() || !read_optional_text(value, "due_iso", entry.due_iso)
            || !read_optional_integer(value, "last_lead", entry.last_lead)
            || !read_optional_text(value, "last_repeat_iso", entry.last_repeat_iso))
            return std::nullopt;
        state[id] = std::move(entry);
    }
    return state;
}

Result<ReminderState> parse_legacy_form(json const& root)
{
    if (!root.is_object())
        return fail("the reminder state must be an object, found " + std::string(root.type_name()));
    auto const notified = root.find("notified");
    if (notified == root.end())
        return fail("missing field `notified`");
    if (!notified->is_object())
        return fail("`notified` must be an object, found " + std::string(notified->type_name()));
    ReminderState state;
    for (auto const& [id, value] : notified->items()) {
        if (!value.is_string()) {
            return fail("`notified` must map task ids to due-date texts; task " + quoted(id) + " has "
                + std::string(value.type_name()));
        }
        // With no last lead, lead_to_fire treats every lead as not yet fired, so a reminder
        // already shown for this due date can appear once more after the older file is read.
        state[id] = ReminderEntry { value.get<std::string>(), std::nullopt, std::nullopt };
    }
    return state;
}

}

Result<std::filesystem::path> reminder_state_path(std::optional<std::filesystem::path> const& data_dir)
{
    if (!data_dir)
        return fail("application paths unavailable");
    return *data_dir / REMINDER_STATE_FILE_NAME;
}

Result<ReminderState> parse_reminder_state(std::string_view text)
{
    auto const root = parse_json(text);
    if (!root)
        return tl::unexpected(root.error());
    // Both forms are tried on the same parsed tree. For {"notified": {"a": {"last_lead": 1.5}}}
    // the current form refuses the fraction, then the older one reports that task "a" has an
    // object, so the message does not mention last_lead.
    if (auto current = parse_current_form(*root))
        return std::move(*current);
    return parse_legacy_form(*root);
}

Result<std::string> serialize_reminder_state(ReminderState const& state)
{
    nlohmann::ordered_json notified = nlohmann::ordered_json::object();
    // The map yields ids in sorted order and ordered_json keeps insertion order, so equal states
    // give identical text.
    for (auto const& [id, entry] : state) {
        nlohmann::ordered_json value = nlohmann::ordered_json::object();
        value["due_iso"] = entry.due_iso ? nlohmann::ordered_json(*entry.due_iso) : nullptr;
        value["last_lead"] = entry.last_lead ? nlohmann::ordered_json(*entry.last_lead) : nullptr;
        value["last_repeat_iso"] = entry.last_repeat_iso ? nlohmann::ordered_json(*entry.last_repeat_iso) : nullptr;
        notified[id] = std::move(value);
    }
    nlohmann::ordered_json root = nlohmann::ordered_json::object();
    root["notified"] = std::move(notified);
    // Building the tree accepts any bytes; UTF-8 is checked only by dump, which throws type_error
    // for a bad id or text.
    try {
        return root.dump(2);
    } catch (nlohmann::ordered_json::type_error const& error) {
        return fail(error.what());
    }
}

Result<std::optional<std::string>> read_reminder_state_text(std::filesystem::path const& path)
{
    auto text = util::read_small_file(path, REMINDER_STATE_LIMIT);
    if (!text)
        return fail("failed to read reminder state: " + text.error().message);
    return text;
}

VoidResult save_reminder_state(std::filesystem::path const& path, ReminderState const& state)
{
    // The text is complete before the disk is touched, so a state that cannot be serialized leaves
    // the old file as it was.
    auto const text = serialize_reminder_state(state);
    if (!text)
        return fail("failed to serialize reminder state: " + text.error().message);
    if (auto written = util::write_file_atomically(path, *text); !written)
        return fail("failed to write reminder state: " + written.error().message);
    return {};
}

}
