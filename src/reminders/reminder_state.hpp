// What the reminder check remembers between runs: per open dated task, the due-date text its
// reminders were made for, the last lead fired and when the last reminder went out. Kept in
// `reminder_state.json` in the data directory, rewritten whole (and atomically) by every
// successful check. An older form of the file mapped task ids to due-date texts only; it is
// still read, and the next save replaces it with the current form.
#pragma once

#include "util/result.hpp"

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace quorvel::reminders {

inline constexpr char const* REMINDER_STATE_FILE_NAME = "reminder_state.json";

struct ReminderEntry {
    std::optional<std::string> due_iso;          // the task's due-date text, byte for byte
    std::optional<std::int64_t> last_lead;       // lead (minutes) of the last reminder for it
    std::optional<std::string> last_repeat_iso;  // time of the last reminder, RFC 3339 UTC

    bool operator==(ReminderEntry const&) const = default;
};

// Task id → entry: the file's `notified` map.
using ReminderState = std::map<std::string, ReminderEntry>;

// `data_dir`/reminder_state.json; "application paths unavailable" without a data directory.
[[nodiscard]] Result<std::filesystem::path> reminder_state_path(std::optional<std::filesystem::path> const& data_dir);

// Reads the file's content: {"notified": {id: {"due_iso", "last_lead", "last_repeat_iso"}}}
// (missing `notified` or entry fields are empty; other keys are ignored; a field of the wrong
// type refuses the file), else the older {"notified": {id: due-date text}} form, whose
// `notified` is required. The error is the older form's reader's description of the fault.
[[nodiscard]] Result<ReminderState> parse_reminder_state(std::string_view text);

// The file's text: pretty JSON with a two-space indent and no final line break; every entry
// carries its three keys in order, null for an absent value. Error: the cause, for texts that
// are not UTF-8.
[[nodiscard]] Result<std::string> serialize_reminder_state(ReminderState const& state);

// The largest state file read; a state of ten thousand reminders stays far below it.
inline constexpr std::size_t REMINDER_STATE_LIMIT = 16 * 1024 * 1024;

// The file's text, or nullopt when it does not exist. Error "failed to read reminder state: " +
// cause when it cannot be read: unreadable, a link, not a regular file (a FIFO is refused at once,
// never waited on) or larger than REMINDER_STATE_LIMIT.
[[nodiscard]] Result<std::optional<std::string>> read_reminder_state_text(std::filesystem::path const& path);

// Replaces the file with serialize_reminder_state(state) through a temporary file and a rename,
// so a failed write leaves the old file whole. Errors "failed to serialize reminder state: " or
// "failed to write reminder state: " + cause.
[[nodiscard]] VoidResult save_reminder_state(std::filesystem::path const& path, ReminderState const& state);

}
