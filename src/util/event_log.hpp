// The native core's diagnostic log: `events.log` in the data directory, one line per event,
// appended and never rewritten. Writing to it can never fail towards the caller.
#pragma once

#include <filesystem>
#include <string_view>

namespace quorvel::util {

// The log's file name inside the data directory.
inline constexpr char const* EVENT_LOG_FILE_NAME = "events.log";

// Appends "<now as RFC 3339 UTC> | <message>\n" to `data_dir`/events.log. The directory (with
// its parents, mode 0777 before the umask) and the file (mode 0666 before the umask) are
// created when missing. The message is written verbatim, line breaks included.
//
// The whole line goes out in one write() on an O_APPEND descriptor, so lines written at the
// same time by other threads or processes never mix inside a line. The file is opened and
// closed on every call. Every failure (no directory, no file, a failed write) is swallowed.
// Safe to call from any thread.
void log_event(std::filesystem::path const& data_dir, std::string_view message) noexcept;

}
