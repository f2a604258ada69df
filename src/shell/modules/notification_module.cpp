// Constant answers: nothing is asked of the desktop.
#include "shell/modules/notification_module.hpp"

namespace quorvel::shell::modules {

std::vector<NamedCommand> notification_commands()
{
    std::pair<char const*, nlohmann::ordered_json> const answers[] = {
        { "is_permission_granted", true },
        { "request_permission", "granted" },
        { "permission_state", "granted" },
    };
    std::vector<NamedCommand> commands;
    for (auto const& [command, answer] : answers) {
        // The handler holds its own copy of `answer`, because the `answers` array is local and
        // gone by the time the page calls. The call's arguments are not read, so malformed ones
        // get the same reply.
        ModuleHandler handler = [answer](ModuleCall const&) -> Result<nlohmann::ordered_json> { return answer; };
        commands.push_back(
            { command_name("notification", command), ModuleCommand { std::move(handler), Execution::MainThread } });
    }
    return commands;
}

Result<std::vector<NamedCommand>> NotificationModule::build_commands(App&)
{
    // The table needs nothing from the application, so no error is returned here.
    return notification_commands();
}

}
