// The launch-at-login module ("autostart"): an XDG autostart entry,
// $XDG_CONFIG_HOME/autostart/<application id>.desktop, that starts the executable captured at
// launch with no arguments. Enabled means the entry exists and the desktop has not been told to
// skip it (Hidden, or X-GNOME-Autostart-enabled set to false).
#pragma once

#include "shell/modules/desktop_entry.hpp"
#include "shell/modules/module_table.hpp"

#include <filesystem>
#include <memory>
#include <string>

namespace quorvel::shell::modules {

class LaunchAtLogin {
public:
    // `executable` may be empty (not resolved at start); enable() then fails.
    LaunchAtLogin(std::string application_id, std::string product_name, std::filesystem::path executable);

    // Where the entry lives now (the environment is read at every call).
    [[nodiscard]] std::filesystem::path entry_path() const;
    // The entry's whole text.
    [[nodiscard]] std::string entry_text() const;

    // Error "failed to read the launch-at-login entry: <cause>" when the entry exists but cannot
    // be read as a desktop entry.
    [[nodiscard]] Result<bool> is_enabled() const;
    // Writes the entry atomically (making the folder when missing). Error
    // "failed to enable launch at login: <cause>".
    [[nodiscard]] VoidResult enable() const;
    // Removes the entry; a missing entry is no error. Error "failed to disable launch at login: <cause>".
    [[nodiscard]] VoidResult disable() const;

private:
    std::string m_file_name;
    std::string m_product_name;
    std::filesystem::path m_executable;
};

class AutostartModule final : public TableModule {
public:
    explicit AutostartModule(std::filesystem::path executable);

    [[nodiscard]] std::string_view name() const override { return "autostart"; }

private:
    // The entry is named after the application id and the product name of the context.
    [[nodiscard]] Result<std::vector<NamedCommand>> build_commands(App& app) override;

    std::filesystem::path m_executable;
};

// is_enabled -> bool; enable, disable -> null. On the shell's worker (they touch files).
[[nodiscard]] std::vector<NamedCommand> autostart_commands(std::shared_ptr<LaunchAtLogin const> launch_at_login);

}
