// What start-up takes from the running process: the executable's path (read once, before an
// update can replace the file), the process's own `.env` loads and the inputs of the data
// directory. Everything else in src/startup works on injected values.
#pragma once

#include "startup/data_dir.hpp"
#include "util/result.hpp"

#include <filesystem>

namespace quorvel::startup {

// The running executable, from /proc/self/exe, read on the first call and kept for the life of
// the process: call it first thing in main, since after an update renames a new file over it the
// link names a deleted file. Error: "failed to resolve executable path: " + the system's error.
// Thread-safe.
const Result<std::filesystem::path>& executable_path();

// load_env_files() with the executable's folder, the current working directory and the process
// environment. Call before any other thread starts.
void load_process_env_files();

// The data directory's inputs as this process sees them: executable_path(); XDG_DATA_HOME; the
// home directory from HOME, else the user's account entry.
DataDirInputs process_data_dir_inputs();

// resolve_data_dir(process_data_dir_inputs()).
[[nodiscard]] Result<std::filesystem::path> resolve_data_dir();

}
