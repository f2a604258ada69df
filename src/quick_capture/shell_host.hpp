// Quick capture's host in the running application: the shell's main window, its events to the
// page, the global-shortcut module and the data directory. The builder registers it as a managed
// state so that it lives as long as the application, since the shortcut handler keeps a
// reference to it.
#pragma once

#include "quick_capture/quick_capture_host.hpp"
#include "shell/global_shortcut.hpp"

#include <filesystem>
#include <memory>

namespace quorvel::shell {
class App;
}

namespace quorvel::quick_capture {

class ShellHost final : public QuickCaptureHost {
public:
    explicit ShellHost(std::filesystem::path data_dir);
    ~ShellHost() override;

    // Binds the host to the running application and creates the global-shortcut module. Call
    // once, on the main thread, once the toolkit is initialised (the set-up hook).
    void attach(shell::App& app);

    shell::Window* main_window() override;
    VoidResult emit(std::string_view event, nlohmann::ordered_json const& payload) override;
    shell::GlobalShortcut& global_shortcuts() override;
    std::filesystem::path data_dir() const override { return m_data_dir; }

private:
    std::filesystem::path m_data_dir;
    shell::App* m_app = nullptr;                        // set by attach()
    std::unique_ptr<shell::GlobalShortcut> m_shortcuts; // created by attach()
};

}
