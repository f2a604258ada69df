// A reminder check with everything around it faked: a task list, a fixed clock, a notifier and
// an event sink that record, a sound starter that counts, and a real state file in a temporary
// data directory.
#pragma once

#include "database/task.hpp"
#include "reminders/instant.hpp"
#include "reminders/reminder_check.hpp"
#include "reminders/reminder_state.hpp"
#include "test_daemon.hpp"

#include "support/temp_folder.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace quorvel::reminders::testing {

// The instant of an RFC 3339 text, as the clock would give it.
inline std::chrono::system_clock::time_point at(std::string_view text)
{
    // The text goes through the same parser that instant_test.cpp covers. Text it refuses throws,
    // so a mistyped time stops the test instead of running it at some other moment.
    auto const instant = parse_rfc3339(text);
    if (!instant)
        throw std::invalid_argument("not an RFC 3339 time: " + std::string(text));
    // Nanoseconds count forward from the second even before 1970: 1969-12-31T23:59:59.75Z parses
    // to -1 s and 750,000,000 ns, which add up to -0.25 s. The sum converts without a cast only
    // where system_clock ticks in nanoseconds.
    return std::chrono::system_clock::time_point(std::chrono::seconds(instant->seconds) + std::chrono::nanoseconds(instant->nanoseconds));
}

// The due date is stored as given, unparsed, so a test can pass malformed text, or nullopt for a
// task without one.
inline database::Task make_task(std::string id, std::optional<std::string> due_date, bool completed = false)
{
    database::Task task;
    // Must come before the move below, which leaves `id` unspecified.
    task.title = "Task " + id;
    task.id = std::move(id);
    task.due_date = std::move(due_date);
    task.is_completed = completed;
    task.created_at = "2026-01-01T00:00:00+00:00";
    return task;
}

class RecordingNotifier : public Notifier {
public:
    void show(std::string const& title, std::string const& body, NotificationDone done) override
    {
        // Recorded before the outcome is chosen, so a notification that fails still appears in
        // `shown`. `done` runs before show() returns.
        shown.emplace_back(title, body);
        if (failure)
            done(fail(*failure));
        else
            done({});
    }
    std::vector<std::pair<std::string, std::string>> shown;
    std::optional<std::string> failure;
};

class RecordingEvents : public shell::EventSink {
public:
    VoidResult emit(std::string_view name, nlohmann::ordered_json const& payload) override
    {
        // Unlike the notifier, a refused event leaves no entry in `emitted`.
        if (failure)
            return fail(*failure);
        emitted.emplace_back(std::string(name), payload.dump());
        return {};
    }
    std::vector<std::pair<std::string, std::string>> emitted;  // name, compact payload
    std::optional<std::string> failure;
};

class CheckFixture : public ::testing::Test {
protected:
    // Runs one check against the fixture's current members, so a test changes them between calls
    // to play out a sequence. Only `log_lines` starts afresh each time; `notifier.shown`,
    // `events.emitted` and `sounds` add up over all checks in a test.
    Result<std::vector<database::Task>> check(std::optional<bool> keep_overdue = std::nullopt)
    {
        log_lines.clear();
        CheckContext const context {
            .fetch_tasks = [this]() -> Result<std::vector<database::Task>> {
                if (store_failure)
                    return fail(*store_failure);
                return tasks;
            },
            .data_dir = data_dir_registered ? std::optional(data_dir) : std::nullopt,
            .notifier = notifier,
            .events = events,
            .log = [this](std::string_view line) { log_lines.emplace_back(line); },
            .play_sound = [this]() -> VoidResult {
                // Counts attempts: a sound that fails to start is included.
                ++sounds;
                if (sound_failure)
                    return fail(*sound_failure);
                return {};
            },
            .now = [this] { return now; },
        };
        return check_due_tasks(config, context, keep_overdue);
    }

    std::filesystem::path state_path() const { return data_dir / REMINDER_STATE_FILE_NAME; }

    std::string read_state_file() const { return quorvel::testing::read_file(state_path()); }

    // Replaces the whole file. Binary mode keeps the bytes exactly as given, and the temporary
    // stream closes before the function returns, so a following check reads the complete text.
    void write_state_file(std::string const& text) const { std::ofstream(state_path(), std::ios::binary) << text; }

    // Parses the file anew on each call, so it shows what was really written to disk. Unparsable
    // content throws, which GoogleTest reports as a failure of the test.
    ReminderState saved_state() const
    {
        auto state = parse_reminder_state(read_state_file());
        if (!state)
            throw std::runtime_error("state file unreadable: " + state.error().message);
        return *state;
    }

    // The state files kept aside as damaged.
    std::vector<std::filesystem::path> damaged_copies() const
    {
        std::vector<std::filesystem::path> found;
        for (auto const& entry : std::filesystem::directory_iterator(data_dir)) {
            // Matches by prefix, so whatever follows ".damaged-" is accepted. Directory order is
            // unspecified; with several copies, don't rely on positions in the result.
            if (entry.path().filename().string().starts_with(std::string(REMINDER_STATE_FILE_NAME) + ".damaged-"))
                found.push_back(entry.path());
        }
        return found;
    }

    // Compares entire lines, not parts of them, and sees only the last check.
    bool logged(std::string const& line) const
    {
        return std::find(log_lines.begin(), log_lines.end(), line) != log_lines.end();
    }

    // The "reminder triggered" lines of the last check, without their common prefix.
    std::vector<std::string> triggered() const
    {
        std::vector<std::string> lines;
        for (auto const& line : log_lines) {
            // The prefix is 21 characters long, the count cut off below; change both together.
            if (line.starts_with("reminder triggered | "))
                lines.push_back(line.substr(21));
        }
        return lines;
    }

    ReminderConfig config;
    std::vector<database::Task> tasks;
    // Starts at the clock's epoch until a test assigns it, usually through at().
    std::chrono::system_clock::time_point now;
    quorvel::testing::TempFolder folder;
    // Initialized from `folder`, which therefore has to be declared first.
    std::filesystem::path data_dir = folder.path();
    // When false, the check is given no data directory, while state_path() and the other helpers
    // still look in `data_dir`.
    bool data_dir_registered { true };
    std::optional<std::string> store_failure;
    std::optional<std::string> sound_failure;
    RecordingNotifier notifier;
    RecordingEvents events;
    std::vector<std::string> log_lines;
    int sounds { 0 };
};

}
