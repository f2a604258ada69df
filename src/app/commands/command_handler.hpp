// The single handler of the page's own commands. It matches the command name exactly, reads the
// command's arguments in order (the first bad one ends the request before anything runs), runs
// the command to its end and answers its JSON result or its error text. The commands over the
// task store run on the shell's command worker, in call order; the others on the main thread.
#pragma once

#include "app/commands/command_context.hpp"
#include "shell/app.hpp"

#include <memory>

namespace quorvel::commands {

// The handler the builder gives the shell, working on `context` (not null), which it shares. It
// answers nothing (std::nullopt) for a name that is not in its command table, and the shell then
// refuses the call as not found; a store command answers with a shell::WorkerAnswer, which reads
// the arguments too.
[[nodiscard]] shell::CommandHandler command_handler(std::shared_ptr<CommandContext> context);

}
