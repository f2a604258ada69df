// The `.env` loader of start-up. It reads `.env` files but takes from them only the variables the
// program itself reads, and never overrides a variable that is already set, so a stray `.env`
// can never inject anything else (LD_PRELOAD, GTK_MODULES, ...) into the process.
#pragma once

#include "startup/environment.hpp"

#include <array>
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quorvel::startup {

// The only variables a `.env` file may supply.
inline constexpr std::array<std::string_view, 4> ENV_FILE_VARIABLES {
    "SUPABASE_URL",
    "SUPABASE_ANON_KEY",
    "QUORVEL_DISABLE_UPDATER",
    "QUORVEL_DEMO_CAPTURE_DEVICE",
};

// A `.env` file larger than this is not read; a value longer than ENV_VALUE_LIMIT is not set.
// Over-long values make no sense for any of the variables above, and a variable of hundreds of
// kilobytes breaks the start of WebKit's helper processes, which inherit the environment.
inline constexpr std::size_t ENV_FILE_LIMIT = 1024 * 1024;
inline constexpr std::size_t ENV_VALUE_LIMIT = 8 * 1024;

struct EnvEntry {
    std::string name;
    std::string value;

    friend bool operator==(const EnvEntry&, const EnvEntry&) = default;
};

// The entries of a `.env` text, in file order. A line is `NAME=value`, optionally preceded by
// `export `, with blanks allowed around the name and the "="; NAME is letters, digits and "_",
// not starting with a digit. The value is taken literally when unquoted (up to a "#" that follows
// a blank, trailing blanks dropped), literally between single quotes, or between double quotes
// with the escapes \n \r \t \" \\ \$. After a quoted value only blanks and a "#" comment may
// follow. Blank lines and lines starting with "#" are skipped; so is every line that does not
// read as above (and a value holding NUL), without affecting the other lines.
std::vector<EnvEntry> parse_env_text(std::string_view text);

// Loads one file: each of ENV_FILE_VARIABLES it sets, and `environment` does not, is set; the
// first of two lines for the same name wins. A value longer than ENV_VALUE_LIMIT is skipped with
// a warning on standard error. False when the file cannot be read (not a regular file, larger
// than ENV_FILE_LIMIT, or unreadable; nothing is set then). Never blocks on a FIFO in the file's
// place and never fails otherwise.
bool load_env_file(const std::filesystem::path& file, Environment& environment);

// The two start-up loads, in order: first `.env` in `executable_dir` (when given; an entry that is
// not a readable file is ignored), then the first regular file named `.env` in `working_dir` or
// the nearest of its ancestors. Neither overrides a variable already set, so the process
// environment wins over both files and the executable's file over the working directory's.
// Every failure is ignored. Call before any other thread starts.
void load_env_files(const std::optional<std::filesystem::path>& executable_dir,
                    const std::filesystem::path& working_dir, Environment& environment);

}
