// How a demo recording is named: a slug made from the page's label and the local start time.
// Pure functions; nothing here touches the file system.
#pragma once

#include <ctime>
#include <optional>
#include <string>
#include <string_view>

namespace quorvel::demo_recorder {

// The label reduced to lower-case ASCII letters, digits, "_" and "-": white space (any Unicode
// White_Space character) becomes "-", everything else (non-ASCII letters, punctuation, bytes
// that are not UTF-8) is dropped, runs of "-" become one, and "-" is trimmed from both ends.
// No label, or nothing left, gives "demo".
[[nodiscard]] std::string slug_from_label(std::optional<std::string_view> label);

// "Quorvel-" + slug + "-" + local time as YYYYMMDD-HHMMSS + ".mp4".
[[nodiscard]] std::string recording_file_name(std::string_view slug, std::tm const& local_time);

}
