// The reminder cadence the page chooses: the lead times and the optional repeat interval. Lives
// for the whole process, is never saved (the page sends both values whenever it loads or changes
// its settings), and each field has its own lock; no code holds both locks at once.
#pragma once

#include "util/guarded.hpp"
#include "util/result.hpp"

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string_view>
#include <vector>

namespace quorvel::reminders {

inline constexpr std::int64_t DEFAULT_LEAD_MINUTES = 15;
inline constexpr std::int64_t MAX_REPEAT_INTERVAL_MINUTES = 30;

struct ReminderConfig {
    // Minutes before the due time at which a reminder fires (0 = at the due time).
    util::Guarded<std::vector<std::int64_t>> lead_minutes { { DEFAULT_LEAD_MINUTES } };
    // Minutes between repeated reminders, 1..30; absent means no repeats.
    util::Guarded<std::optional<std::int64_t>> repeat_interval_minutes { std::nullopt };
};

// The lead list of a schedule name, matched exactly and case-sensitively: "off" → none,
// "full" → 15, 10, 5, 0; "tight" → 5, 0; "focused" → 10, 5, 0; anything else → 15.
std::vector<std::int64_t> resolve_schedule(std::string_view name);

// Replaces the lead list with resolve_schedule(schedule) and answers null.
// Error "failed to lock reminder schedule" (value unchanged) when that lock is broken.
[[nodiscard]] Result<nlohmann::ordered_json> set_reminder_schedule_command(ReminderConfig& config, std::string_view schedule);

// minutes >= 1 stores min(minutes, 30); 0, a negative number or absent turns repeats off.
// Answers null. Error "failed to lock reminder repeat interval" (value unchanged) when that
// lock is broken.
[[nodiscard]] Result<nlohmann::ordered_json> set_reminder_repeat_interval_command(
    ReminderConfig& config, std::optional<std::int64_t> minutes);

}
