// The files the native core keeps in the data folder under fixed names. The page's key-value
// stores share that folder; they must never reach these files.
#pragma once

#include <array>
#include <string_view>

namespace quorvel::util {

// The lock file held for the process's life (see DataFolderLock).
inline constexpr char const* LOCK_FILE_NAME = "quorvel.lock";

// Every fixed name the core writes, reads or appends in the data folder; the database's
// companion files (journal, write-ahead log, shared memory) included.
inline constexpr std::array<std::string_view, 10> CORE_FILE_NAMES {
    "tasks.sqlite3", "tasks.sqlite3-journal", "tasks.sqlite3-wal", "tasks.sqlite3-shm", "tasks.json",
    "events.log",    "reminder_state.json",   "quick-capture.json", "quorvel.lock", "webview",
};

// Whether `name` is one of CORE_FILE_NAMES, a dated user-data export ("quorvel-export-…"), or a
// copy of a damaged file kept aside ("….damaged-…", "tasks.sqlite3.unreadable-…").
[[nodiscard]] constexpr bool is_core_file_name(std::string_view name)
{
    for (auto const reserved : CORE_FILE_NAMES) {
        if (name == reserved)
            return true;
    }
    // Files kept aside as damaged or unreadable are the user's to recover, never a store's to replace.
    return name.starts_with("quorvel-export-") || name.find(".damaged-") != std::string_view::npos
        || name.starts_with("tasks.sqlite3.unreadable-");
}

}
