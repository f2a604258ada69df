// Copies of a task database the store cannot read, kept beside it under
// "tasks.sqlite3.unreadable-<UTC stamp>" so that nothing written afterwards can destroy what it
// held. One copy per state of the file: a failure that repeats on the same bytes names the copy
// already kept instead of copying the whole file again.
#pragma once

#include "util/result.hpp"

#include <filesystem>
#include <string>

namespace quorvel::database {

// The prefix of every kept copy's name in the data directory.
inline constexpr char const* UNREADABLE_COPY_PREFIX = "tasks.sqlite3.unreadable-";

// Keeps a copy of `dir`/tasks.sqlite3 (and of its journal, when there is one) and gives the
// copy's name. When a copy already holds the same bytes (the journal included, or the lack of
// one), gives that copy's name and writes nothing. A new copy is written whole or not at all
// (through a temporary file); it never replaces an existing file. The database file is never
// read through a link. Error: the cause only ("the file is a symbolic link", "not a regular
// file", "no database file", or the system's description).
[[nodiscard]] Result<std::string> keep_copy_of_database(std::filesystem::path const& dir);

}
