// The common frame of the shell modules here: a module builds its table of page-callable commands
// when it is initialised and registers every entry; the table stays readable afterwards so that
// tests can call the very handlers the page reaches. Also the argument readers the modules share,
// whose errors name the argument that failed.
#pragma once

#include "shell/app.hpp"
#include "shell/module.hpp"
#include "util/result.hpp"

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

namespace quorvel::shell::modules {

struct NamedCommand {
    std::string name; // "plugin:<module>|<command>"
    ModuleCommand command;
};

class TableModule : public Module {
public:
    // Builds the table and registers each command with `app`. Fails with the first failure of
    // either; the module is then left out by the shell.
    [[nodiscard]] VoidResult initialise(App& app) final;

    // The registered commands (empty before initialise).
    [[nodiscard]] std::vector<NamedCommand> const& commands() const { return m_commands; }
    // The command of that full name, or nullptr.
    [[nodiscard]] ModuleCommand const* find_command(std::string_view name) const;

protected:
    // Everything the module needs from the running application is taken here.
    [[nodiscard]] virtual Result<std::vector<NamedCommand>> build_commands(App& app) = 0;

private:
    std::vector<NamedCommand> m_commands;
};

// "plugin:" + module + "|" + command.
[[nodiscard]] std::string command_name(std::string_view module, std::string_view command);

// Readers of one member of a call's argument object. Errors read "invalid argument `key`: ..." and
// say what was expected; a missing member is invalid like a member of the wrong kind.
[[nodiscard]] Result<std::string> string_argument(nlohmann::json const& args, std::string_view key);
// A whole number from 0 to 2^53 (a page number without fraction, e.g. a resource id).
[[nodiscard]] Result<std::uint64_t> id_argument(nlohmann::json const& args, std::string_view key);
// Any JSON value, null included; only a missing member fails.
[[nodiscard]] Result<nlohmann::json> value_argument(nlohmann::json const& args, std::string_view key);

}
