// Desktop entry files (the freedesktop.org format) as the launch-at-login and deep-link modules
// write them: quoting of the Exec key, the XDG base folders, and writing an entry only when its
// text changed.
#pragma once

#include "util/result.hpp"

#include <filesystem>
#include <string>
#include <string_view>

namespace quorvel::shell::modules {

// One argument of an Exec key, as it is written after "Exec=" in the file: always in double
// quotes, with `"`, `` ` ``, `$` and `\` escaped by a backslash and `%` doubled (the quoting
// rule), then every backslash doubled and line breaks and tabs written as \n, \r and \t (the
// rule for string values, applied on top).
[[nodiscard]] std::string quote_exec_argument(std::string_view argument);

// A string value of a key (no quoting): backslashes doubled, line breaks and tabs escaped.
[[nodiscard]] std::string escape_entry_value(std::string_view value);

// The first lines of an application entry: the group, Type, Version and Name, each ending in
// a line break.
[[nodiscard]] std::string application_entry_header(std::string_view product_name);

// The entry's file name for an application id: the id itself when it already ends in
// ".desktop", else the id followed by ".desktop".
[[nodiscard]] std::string entry_file_name(std::string_view application_id);

// $XDG_CONFIG_HOME, else $HOME/.config; $XDG_DATA_HOME, else $HOME/.local/share. A variable that
// is empty or not an absolute path counts as unset. Read from the environment at every call.
[[nodiscard]] std::filesystem::path config_home();
[[nodiscard]] std::filesystem::path data_home();

// Makes the folder of `path` when missing and replaces the file atomically with `text`, unless
// it already holds exactly `text`. Answers whether it wrote. The error is the cause only.
[[nodiscard]] Result<bool> write_entry_if_changed(std::filesystem::path const& path, std::string_view text);


}
