// The single handler of the page's own commands. It matches the command name exactly, reads the
// command's arguments in order (the first bad one ends the request before anything runs), runs
// the command to its end and answers its JSON result or its error text. The commands over the
// task store run on the shell's command worker, in call order; the others on the main thread.
#pragma once

#include "shell/app.hpp"

#include <nlohmann/json.hpp>
#include <string_view>

namespace quorvel::commands {

// Answers nothing (std::nullopt) for a name that is not in its command table; the shell then
// refuses the call as not found; a store command answers with a shell::WorkerAnswer, which reads
// the arguments too. Needs the managed AppPaths for the data-directory commands.
shell::CommandOutcome command_handler(shell::App& app, std::string_view command, nlohmann::json args);

}
