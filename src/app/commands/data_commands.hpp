// The commands that work on the data directory itself rather than on the task store: the
// page's dated user-data export and the removal of its two sync queue files.
#pragma once

#include "util/result.hpp"

#include <chrono>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>

namespace quorvel::commands {

// "quorvel-export-YYYY-MM-DD.json" for the UTC date of `now`.
std::string user_data_export_file_name(std::chrono::system_clock::time_point now);

// Writes `snapshot` as pretty JSON (two-space indent, object members in ascending key order at
// every depth, no final line break) to the dated export file in `data_dir`, creating the
// directory when it went missing and replacing an export of the same UTC day. The file is
// replaced whole or not at all. Answers the file's full path.
// Errors: "failed to create data directory: ", "failed to serialise export payload: ",
// "failed to write export file: ", each followed by the cause.
[[nodiscard]] Result<std::string> export_user_data(std::filesystem::path const& data_dir, nlohmann::json const& snapshot,
    std::chrono::system_clock::time_point now);

// Removes `task-mutations.json`, then `scribble-mutations.json`, from `data_dir`. A file that is
// not there is skipped. Error: "failed to remove mutation queue <file name>: <cause>"; the
// second file is then not tried.
[[nodiscard]] VoidResult clear_mutation_queues(std::filesystem::path const& data_dir);

// A path as text for the page; bytes that are not valid UTF-8 become U+FFFD.
std::string path_text(std::filesystem::path const& path);

}
