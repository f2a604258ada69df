// Where reminder code writes its diagnostic lines. In the app that is `events.log` in the data
// directory; tests collect the lines instead. A logger is copied into the sound thread, so it
// must own what it refers to and be callable from any thread.
#pragma once

#include <filesystem>
#include <functional>
#include <string_view>

namespace quorvel::reminders {

using EventLogger = std::function<void(std::string_view message)>;

// A logger that appends each message to `events.log` in `data_dir` (never fails).
EventLogger events_log_in(std::filesystem::path data_dir);

}
