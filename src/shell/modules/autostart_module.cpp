// The entry is read with GKeyFile, so a desktop's own edits (Hidden=true, or GNOME's
// X-GNOME-Autostart-enabled=false written when the user turns the entry off in its settings)
// count as disabled, as the desktop itself would treat them.
#include "shell/modules/autostart_module.hpp"

#include <glib.h>

#include <cerrno>
#include <system_error>
#include <unistd.h>

namespace quorvel::shell::modules {

namespace {

// Switches launch at login on and off through one desktop entry in the autostart folder: written
// to enable, unlinked to disable, read to query. At initialisation the module builds one
// LaunchAtLogin from the app's context and its own executable path, and the three commands share
// it. That object caches no state: each call works out the path again and goes to the file system,
// so a change made outside the program shows at the next query.
constexpr char const* ENTRY_GROUP = "Desktop Entry";

// A boolean key that is present and false (or true, for `when`).
bool key_is(GKeyFile* file, char const* key, bool when)
{
    // GLib returns FALSE both for a missing key and for a key set to false; only the error tells
    // them apart. Without it, an entry lacking X-GNOME-Autostart-enabled would read as switched
    // off.
    g_autoptr(GError) error = nullptr;
    gboolean value = g_key_file_get_boolean(file, ENTRY_GROUP, key, &error);
    if (error != nullptr)
        return false;
    return static_cast<bool>(value) == when;
}

}

LaunchAtLogin::LaunchAtLogin(std::string application_id, std::string product_name, std::filesystem::path executable)
    : m_file_name(entry_file_name(application_id))
    , m_product_name(std::move(product_name))
    , m_executable(std::move(executable))
{
}

std::filesystem::path LaunchAtLogin::entry_path() const
{
    return config_home() / "autostart" / m_file_name;
}

std::string LaunchAtLogin::entry_text() const
{
    return application_entry_header(m_product_name)
        + "Exec=" + quote_exec_argument(m_executable.string()) + "\n"
        + "Terminal=false\n"
          "X-GNOME-Autostart-enabled=true\n";
}

Result<bool> LaunchAtLogin::is_enabled() const
{
    // The link itself is examined, not its target, so a dangling link counts as an existing entry
    // and the load below reports the error instead of answering "not enabled".
    auto path = entry_path();
    std::error_code missing;
    if (!std::filesystem::exists(std::filesystem::symlink_status(path, missing)))
        return false;
    g_autoptr(GKeyFile) file = g_key_file_new();
    g_autoptr(GError) error = nullptr;
    if (!g_key_file_load_from_file(file, path.c_str(), G_KEY_FILE_NONE, &error))
        return fail("failed to read the launch-at-login entry: " + std::string(error->message));
    // An entry with neither key is enabled, since both calls answer false. Hidden=true alone makes
    // the first call true and the result false.
    return !key_is(file, "Hidden", true) && !key_is(file, "X-GNOME-Autostart-enabled", false);
}

VoidResult LaunchAtLogin::enable() const
{
    if (m_executable.empty())
        return fail("failed to enable launch at login: the executable path is unknown");
    // An entry that the desktop switched off differs from our text, so enabling replaces it and
    // drops those edits. An identical entry is left untouched and still counts as success.
    if (auto written = write_entry_if_changed(entry_path(), entry_text()); !written)
        return fail("failed to enable launch at login: " + written.error().message);
    return {};
}

VoidResult LaunchAtLogin::disable() const
{
    // unlink, not std::filesystem::remove: a folder in the entry's place is reported, not removed.
    if (::unlink(entry_path().c_str()) != 0 && errno != ENOENT)
        return fail("failed to disable launch at login: " + std::generic_category().message(errno));
    return {};
}

std::vector<NamedCommand> autostart_commands(std::shared_ptr<LaunchAtLogin const> launch_at_login)
{
    using Reply = Result<nlohmann::ordered_json>;
    // Each handler holds its own shared_ptr, so the object lives as long as any of the three
    // commands does.
    ModuleHandler is_enabled = [launch_at_login](ModuleCall const&) -> Reply {
        auto enabled = launch_at_login->is_enabled();
        if (!enabled)
            return tl::unexpected(enabled.error());
        return nlohmann::ordered_json(*enabled);
    };
    ModuleHandler enable = [launch_at_login](ModuleCall const&) -> Reply {
        return null_reply(launch_at_login->enable());
    };
    ModuleHandler disable = [launch_at_login](ModuleCall const&) -> Reply {
        return null_reply(launch_at_login->disable());
    };
    return {
        { command_name("autostart", "is_enabled"), ModuleCommand { std::move(is_enabled), Execution::Worker } },
        { command_name("autostart", "enable"), ModuleCommand { std::move(enable), Execution::Worker } },
        { command_name("autostart", "disable"), ModuleCommand { std::move(disable), Execution::Worker } },
    };
}

AutostartModule::AutostartModule(std::filesystem::path executable)
    : m_executable(std::move(executable))
{
}

Result<std::vector<NamedCommand>> AutostartModule::build_commands(App& app)
{
    auto launch_at_login
        = std::make_shared<LaunchAtLogin const>(app.context().identifier, app.context().product_name, m_executable);
    return autostart_commands(std::move(launch_at_login));
}

}
