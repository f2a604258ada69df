// The scope is handed in by the application builder (the permission set's opener scope).
#include "shell/modules/opener_module.hpp"

#include "shell/system_opener.hpp"

#include <memory>

namespace quorvel::shell::modules {

std::vector<NamedCommand> opener_commands(UrlCheck allowed, UrlOpener open)
{
    // Both functions are captured by value, since the handler runs long after this call has
    // returned.
    ModuleHandler open_url = [allowed, open](ModuleCall const& call) -> Result<nlohmann::ordered_json> {
        auto url = string_argument(call.args, "url");
        if (!url)
            return tl::unexpected(url.error());
        // This test has to stay ahead of `open`, which acts on the URL at once. The message leaves
        // the URL out.
        if (!allowed(*url))
            return fail("url not allowed by the opener scope");
        if (auto opened = open(*url); !opened)
            return fail("failed to open url: " + opened.error().message);
        return nlohmann::ordered_json(nullptr);
    };
    // The command is registered although it does nothing, so the page gets this message as its
    // answer. Its arguments are not read.
    ModuleHandler open_path = [](ModuleCall const&) -> Result<nlohmann::ordered_json> {
        return fail("opening local paths is not available");
    };
    return {
        { command_name("opener", "open_url"), ModuleCommand { std::move(open_url), Execution::MainThread } },
        { command_name("opener", "open_path"), ModuleCommand { std::move(open_path), Execution::MainThread } },
    };
}

OpenerModule::OpenerModule(UrlCheck allowed)
    : m_allowed(std::move(allowed))
{
}

Result<std::vector<NamedCommand>> OpenerModule::build_commands(App&)
{
    // The system opener is chosen here and not in opener_commands, so another caller can pass its
    // own `open`.
    return opener_commands(m_allowed, open_with_system_opener);
}

}
