// The two set commands: each takes only its own field's lock, for the replacement alone.
#include "reminders/reminder_config.hpp"

#include <algorithm>

namespace quorvel::reminders {

// An empty list does more than silence reminders: the next check_due_tasks erases the state entry
// of an open task whose due date it can read, so after a switch back to another schedule its leads
// count as not yet fired.
std::vector<std::int64_t> resolve_schedule(std::string_view name)
{
    if (name == "off")
        return {};
    if (name == "full")
        return { 15, 10, 5, 0 };
    if (name == "tight")
        return { 5, 0 };
    if (name == "focused")
        return { 10, 5, 0 };
    return { DEFAULT_LEAD_MINUTES };
}

Result<nlohmann::ordered_json> set_reminder_schedule_command(ReminderConfig& config, std::string_view schedule)
{
    auto leads = resolve_schedule(schedule);
    if (!config.lead_minutes.modify([&](auto& value) { value = std::move(leads); }))
        return fail("failed to lock reminder schedule");
    return nlohmann::ordered_json(nullptr);
}

Result<nlohmann::ordered_json> set_reminder_repeat_interval_command(ReminderConfig& config, std::optional<std::int64_t> minutes)
{
    std::optional<std::int64_t> interval;
    // Anything else leaves `interval` absent, and that absence is stored too, ending repeats set
    // earlier: 45 is stored as 30, 0 as no value.
    if (minutes && *minutes >= 1)
        interval = std::min(*minutes, MAX_REPEAT_INTERVAL_MINUTES);
    if (!config.repeat_interval_minutes.modify([&](auto& value) { value = interval; }))
        return fail("failed to lock reminder repeat interval");
    return nlohmann::ordered_json(nullptr);
}

}
