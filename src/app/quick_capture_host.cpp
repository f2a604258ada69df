// Adapts the shell's window and events to what quick capture needs.
#include "app/quick_capture_host.hpp"

#include "shell/app.hpp"

#include <cassert>

namespace quorvel::app {

// Forwards each call to the window in `window` without a null check, so main_window() sets that
// pointer before handing the adapter out.
class AppQuickCaptureHost::Reveal final : public quick_capture::WindowReveal {
public:
    shell::Window* window = nullptr;

    Result<bool> is_minimized() override { return window->is_minimized(); }
    VoidResult unminimize() override { return window->unminimize(); }
    VoidResult show() override { return window->show(); }
    VoidResult focus(std::uint32_t timestamp) override { return window->focus(timestamp); }
};

AppQuickCaptureHost::AppQuickCaptureHost(std::filesystem::path data_dir)
    : m_data_dir(std::move(data_dir))
    , m_reveal(std::make_unique<Reveal>())
{
}

// Defined here because destroying m_reveal needs the complete Reveal type, which the header only
// declares.
AppQuickCaptureHost::~AppQuickCaptureHost() = default;

void AppQuickCaptureHost::attach(shell::App& app)
{
    assert(!m_app && "attached twice");
    m_app = &app;
    m_shortcuts = shell::create_global_shortcut();
}

quick_capture::WindowReveal* AppQuickCaptureHost::main_window()
{
    shell::Window* window = m_app ? m_app->main_window() : nullptr;
    if (!window)
        return nullptr;
    // One adapter is reused for every call, so a pointer returned earlier also acts on this window
    // from now on; the host keeps ownership.
    m_reveal->window = window;
    return m_reveal.get();
}

VoidResult AppQuickCaptureHost::emit(std::string_view event, nlohmann::ordered_json const& payload)
{
    // Before attach() this is an error the caller can report, where main_window() answers null.
    if (!m_app)
        return fail("the application is not running");
    m_app->emit(event, payload);
    return {};
}

shell::GlobalShortcut& AppQuickCaptureHost::global_shortcuts()
{
    // Null until attach() has run, so attach() must come first.
    assert(m_shortcuts && "global shortcuts used before the set-up hook");
    return *m_shortcuts;
}

}
