// The single handler of the page's own commands. It matches the command name exactly, reads the
// command's arguments in order (the first bad one ends the request before anything runs), runs
// the command to its end on the main thread and answers its JSON result or its error text.
#pragma once

#include "shell/app.hpp"

#include <nlohmann/json.hpp>
#include <string_view>

namespace quorvel::commands {

// Answers nothing (std::nullopt) for a name that is not in its command table; the shell then
// refuses the call as not found. Needs the managed AppPaths for the data-directory commands.
shell::CommandOutcome command_handler(shell::App& app, std::string_view command, nlohmann::json const& args);

}
