// The reminder cadence the page sets: schedule names, the repeat interval's bounds, and the
// refusal of writers once a lock is broken.
#include "reminders/reminder_config.hpp"

#include <gtest/gtest.h>

#include <stdexcept>

namespace quorvel::reminders {
namespace {

// What a reader of the repeat interval gets while the lock is sound.
using Interval = std::optional<std::optional<std::int64_t>>;

TEST(ResolveSchedule, MatchesNamesExactly)
{
    struct Case {
        char const* name;
        std::vector<std::int64_t> leads;
    };
    // Case and spaces count. A name that does not match exactly gives the single fifteen-minute
    // lead and not an empty list, so a misspelt name never silences reminders; only "off" does
    // that.
    std::vector<Case> const cases {
        { "off", {} },
        { "full", { 15, 10, 5, 0 } },
        { "tight", { 5, 0 } },
        { "focused", { 10, 5, 0 } },
        { "single", { 15 } },
        { "Off", { 15 } },
        { "full ", { 15 } },
        { "", { 15 } },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(std::string("schedule \"") + c.name + "\"");
        EXPECT_EQ(resolve_schedule(c.name), c.leads);
    }
}

TEST(ReminderConfig, StartsWithOneFifteenMinuteLeadAndNoRepeats)
{
    ReminderConfig const config;
    EXPECT_EQ(config.lead_minutes.read(), (std::vector<std::int64_t> { 15 }));
    // The value has two layers. The outer one is empty when the lock is broken, the inner one when
    // repeats are off, so this expects a sound lock holding "no repeats".
    EXPECT_EQ(config.repeat_interval_minutes.read(), Interval(std::optional<std::int64_t>()));
}

TEST(SetReminderSchedule, ReplacesTheLeadsAndAnswersNull)
{
    ReminderConfig config;
    auto const reply = set_reminder_schedule_command(config, "tight");
    ASSERT_TRUE(reply);
    EXPECT_TRUE(reply->is_null());
    EXPECT_EQ(config.lead_minutes.read(), (std::vector<std::int64_t> { 5, 0 }));
}

TEST(SetReminderRepeatInterval, KeepsOneToThirtyMinutes)
{
    struct Case {
        std::optional<std::int64_t> minutes;
        std::optional<std::int64_t> stored;
    };
    // Values above 30 are cut to 30, so 45 is stored as 30. Zero, negative and absent values
    // switch repeats off and are not raised to 1.
    std::vector<Case> const cases {
        { 5, 5 },
        { 1, 1 },
        { 30, 30 },
        { 45, 30 },
        { INT64_MAX, 30 },
        { 0, std::nullopt },
        { -3, std::nullopt },
        { INT64_MIN, std::nullopt },
        { std::nullopt, std::nullopt },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE("minutes " + (c.minutes ? std::to_string(*c.minutes) : std::string("absent")));
        ReminderConfig config;
        // Starting from 12 makes "off" visible: a command that ignored its input would leave 12
        // behind, whereas a fresh config already has no repeats.
        ASSERT_TRUE(set_reminder_repeat_interval_command(config, 12));
        auto const reply = set_reminder_repeat_interval_command(config, c.minutes);
        ASSERT_TRUE(reply);
        EXPECT_TRUE(reply->is_null());
        EXPECT_EQ(config.repeat_interval_minutes.read(), Interval(c.stored));
    }
}

TEST(ReminderConfig, BrokenLocksRefuseWritersAndLeaveTheOtherFieldAlone)
{
    ReminderConfig config;
    // The list is emptied before the throw, so the value is left half changed. An empty list would
    // otherwise read as "off".
    EXPECT_THROW(config.lead_minutes.modify([](auto& leads) {
        leads.clear();
        throw std::runtime_error("interrupted halfway");
    }),
        std::runtime_error);

    EXPECT_EQ(set_reminder_schedule_command(config, "full").error().message, "failed to lock reminder schedule");
    // A reader gets nothing at all, not the emptied list, and can choose its own fallback.
    EXPECT_EQ(config.lead_minutes.read(), std::nullopt);
    // Each field has its own lock, so the interval can still be set while the leads are out of
    // reach.
    ASSERT_TRUE(set_reminder_repeat_interval_command(config, 5));

    EXPECT_THROW(config.repeat_interval_minutes.modify([](auto&) { throw std::runtime_error("interrupted"); }),
        std::runtime_error);
    EXPECT_EQ(set_reminder_repeat_interval_command(config, 10).error().message,
        "failed to lock reminder repeat interval");
    EXPECT_EQ(config.repeat_interval_minutes.read(), std::nullopt);
}

}
}
