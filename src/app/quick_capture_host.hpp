// Quick capture's view of the running application: the main window, events to the page, the
// global-shortcut module and the data directory. It is a managed state so that it lives as long
// as the application, since the shortcut handler keeps a reference to it.
#pragma once

#include "quick_capture/quick_capture_host.hpp"
#include "shell/global_shortcut.hpp"

#include <filesystem>
#include <memory>

namespace quorvel::shell {
class App;
}

namespace quorvel::app {

class AppQuickCaptureHost final : public quick_capture::QuickCaptureHost {
public:
    explicit AppQuickCaptureHost(std::filesystem::path data_dir);
    ~AppQuickCaptureHost() override;

    // Binds the host to the running application and creates the global-shortcut module. Call
    // once, on the main thread, once the toolkit is initialised (the set-up hook).
    void attach(shell::App& app);

    quick_capture::WindowReveal* main_window() override;
    VoidResult emit(std::string_view event, nlohmann::ordered_json const& payload) override;
    shell::GlobalShortcut& global_shortcuts() override;
    std::filesystem::path data_dir() const override { return m_data_dir; }

private:
    class Reveal;

    std::filesystem::path m_data_dir;
    shell::App* m_app = nullptr;                     // set by attach()
    std::unique_ptr<shell::GlobalShortcut> m_shortcuts; // created by attach()
    std::unique_ptr<Reveal> m_reveal;                // the adapter over the current main window
};

}
