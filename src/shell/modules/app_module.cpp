// The answers are copied from the context when the module starts; they never change.
#include "shell/modules/app_module.hpp"

namespace quorvel::shell::modules {

// Builds one command per row of a table that pairs a command name with a text from the context;
// the module passes in the app's context. Each handler ignores its call and returns the stored
// text.
std::vector<NamedCommand> app_commands(Context const& context)
{
    std::pair<char const*, std::string> const answers[] = {
        { "name", context.product_name },
        { "version", context.version },
        { "identifier", context.identifier },
        { "shell_version", context.version },
    };
    std::vector<NamedCommand> commands;
    for (auto const& [command, answer] : answers) {
        // The text is captured by copy because the table is gone once this function returns.
        ModuleHandler handler = [answer](ModuleCall const&) -> Result<nlohmann::ordered_json> {
            return nlohmann::ordered_json(answer);
        };
        commands.push_back({ command_name("app", command), ModuleCommand { std::move(handler), Execution::MainThread } });
    }
    return commands;
}

Result<std::vector<NamedCommand>> AppModule::build_commands(App& app)
{
    return app_commands(app.context());
}

}
