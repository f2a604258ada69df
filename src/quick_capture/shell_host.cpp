// Quick capture's host over the shell: the application's own main window and events, handed
// through as they are.
#include "quick_capture/shell_host.hpp"

#include "shell/app.hpp"

#include <cassert>

namespace quorvel::quick_capture {

ShellHost::ShellHost(std::filesystem::path data_dir)
    : m_data_dir(std::move(data_dir))
{
}

ShellHost::~ShellHost() = default;

void ShellHost::attach(shell::App& app)
{
    assert(!m_app && "attached twice");
    m_app = &app;
    m_shortcuts = shell::create_global_shortcut();
}

shell::Window* ShellHost::main_window()
{
    return m_app ? m_app->main_window() : nullptr;
}

VoidResult ShellHost::emit(std::string_view event, nlohmann::ordered_json const& payload)
{
    if (!m_app)
        return fail("the application is not running");
    return m_app->emit(event, payload);
}

shell::GlobalShortcut& ShellHost::global_shortcuts()
{
    assert(m_shortcuts && "global shortcuts used before the set-up hook");
    return *m_shortcuts;
}

}
