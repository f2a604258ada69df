// The scope comes from the same permission set the shell checks commands against, built once
// for this module; a set that cannot be built (never with the shipped patterns) allows nothing.
#include "shell/modules/opener_module.hpp"

#include "config/host_config.hpp"
#include "config/permission_set.hpp"
#include "shell/system_opener.hpp"

#include <memory>

namespace quorvel::shell::modules {

UrlCheck configured_opener_scope()
{
    auto permissions = config::PermissionSet::create(config::compiled_flavour());
    if (!permissions)
        return [](std::string_view) { return false; };
    auto set = std::make_shared<config::PermissionSet>(std::move(*permissions));
    return [set](std::string_view url) { return set->opener_url_allowed(url); };
}

std::vector<NamedCommand> opener_commands(UrlCheck allowed, UrlOpener open)
{
    ModuleHandler open_url = [allowed, open](ModuleCall const& call) -> Result<nlohmann::ordered_json> {
        auto url = string_argument(call.args, "url");
        if (!url)
            return tl::unexpected(url.error());
        if (!allowed(*url))
            return fail("url not allowed by the opener scope");
        if (auto opened = open(*url); !opened)
            return fail("failed to open url: " + opened.error().message);
        return nlohmann::ordered_json(nullptr);
    };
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
    return opener_commands(m_allowed, open_with_system_opener);
}

}
