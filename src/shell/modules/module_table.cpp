// Registration of a module's table and the shared argument readers.
#include "shell/modules/module_table.hpp"

#include <cmath>

namespace quorvel::shell::modules {

namespace {

// Registers a module's commands with the app and reads the arguments that command handlers
// receive. Initialisation asks the derived module for its table, registers the entries in order
// and then keeps the table for find_command. The readers return either the value or an error that
// names the key, so a handler can pass the error straight on.
tl::unexpected<Error> invalid(std::string_view key, std::string_view expected)
{
    return fail("invalid argument `" + std::string(key) + "`: expected " + std::string(expected));
}

}

VoidResult TableModule::initialise(App& app)
{
    auto built = build_commands(app);
    if (!built)
        return tl::unexpected(built.error());
    for (auto const& entry : *built) {
        if (auto registered = app.register_command(entry.name, entry.command); !registered)
            return registered;
    }
    // The table is moved only after the loop has read it. If a registration fails, m_commands is
    // left unset and find_command does not see the new entries.
    m_commands = std::move(*built);
    return {};
}

// The pointer refers into m_commands, so it must not be used after the table is replaced or the
// module destroyed.
ModuleCommand const* TableModule::find_command(std::string_view name) const
{
    for (auto const& entry : m_commands) {
        if (entry.name == name)
            return &entry.command;
    }
    return nullptr;
}

std::string command_name(std::string_view module, std::string_view command)
{
    // For example, "autostart" and "enable" give "plugin:autostart|enable".
    std::string name = "plugin:";
    name += module;
    name += '|';
    name += command;
    return name;
}

Result<std::string> string_argument(nlohmann::json const& args, std::string_view key)
{
    if (!args.is_object())
        return invalid(key, "a string");
    auto found = args.find(key);
    if (found == args.end() || !found->is_string())
        return invalid(key, "a string");
    return found->get<std::string>();
}

Result<std::uint64_t> id_argument(nlohmann::json const& args, std::string_view key)
{
    // Up to 2^53 a double holds every whole number exactly; beyond it, neighbouring ids could
    // arrive as the same number.
    constexpr std::uint64_t LARGEST_EXACT = std::uint64_t { 1 } << 53;
    if (!args.is_object())
        return invalid(key, "a whole number");
    auto found = args.find(key);
    if (found == args.end())
        return invalid(key, "a whole number");
    if (found->is_number_unsigned()) {
        if (found->get<std::uint64_t>() <= LARGEST_EXACT)
            return found->get<std::uint64_t>();
        return invalid(key, "a whole number");
    }
    if (found->is_number_integer() && found->get<std::int64_t>() >= 0)
        return static_cast<std::uint64_t>(found->get<std::int64_t>());
    // A page number such as 3.0 arrives as a float; its value is still a whole number.
    if (found->is_number_float()) {
        double value = found->get<double>();
        // The range is tested before the cast, because converting a double that does not fit is
        // undefined. 3.0 gives 3; 3.5 is refused because its floor is 3.
        if (std::isfinite(value) && value >= 0 && value <= static_cast<double>(LARGEST_EXACT) && std::floor(value) == value)
            return static_cast<std::uint64_t>(value);
    }
    return invalid(key, "a whole number");
}

Result<nlohmann::json> value_argument(nlohmann::json const& args, std::string_view key)
{
    if (!args.is_object())
        return fail("missing argument `" + std::string(key) + "`");
    auto found = args.find(key);
    if (found == args.end())
        return fail("missing argument `" + std::string(key) + "`");
    // A key present with JSON null is returned as null; only an absent key is an error.
    return *found;
}

}
