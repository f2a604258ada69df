// Assembles the application before the event loop starts: managed state, modules, the command
// handler and the set-up hook; run() then hands everything to the platform backend.
#pragma once

#include "shell/app.hpp"
#include "shell/context.hpp"
#include "util/result.hpp"

#include <memory>
#include <utility>

namespace quorvel::shell {

// Settles the process environment the shell relies on; call first thing in main, before any
// thread exists. On Linux: GDK_BACKEND=x11 when it is not set (keep-above, positions and key
// grabs need X11; XWayland serves on Wayland desktops).
void prepare_process_environment();

class Builder {
public:
    // Registers a managed state built in place (types with locks cannot be moved).
    template<typename T, typename... Args>
    Builder& emplace_state(Args&&... args)
    {
        m_parts.states.manage(std::make_shared<T>(std::forward<Args>(args)...));
        return *this;
    }
    template<typename T>
    Builder& manage(std::shared_ptr<T> state)
    {
        m_parts.states.manage(std::move(state));
        return *this;
    }

    // Modules are initialised in the order they were added.
    Builder& add_module(std::unique_ptr<Module> module)
    {
        m_parts.modules.push_back(std::move(module));
        return *this;
    }
    Builder& set_command_handler(CommandHandler handler)
    {
        m_parts.command_handler = std::move(handler);
        return *this;
    }
    Builder& set_setup_hook(SetupHook hook)
    {
        m_parts.setup_hook = std::move(hook);
        return *this;
    }

    [[nodiscard]] StateRegistry const& states() const { return m_parts.states; }
    [[nodiscard]] std::vector<std::unique_ptr<Module>> const& modules() const { return m_parts.modules; }

    // Builds the application from `context` and runs its event loop on the calling (main) thread:
    // single-instance check (a second launch hands its arguments to the first and returns 0),
    // modules, windows, the set-up hook, then the page. Returns the process's exit code once the
    // loop has ended: 0 after the last window closed or after a restart (the executable has been
    // started again by then), 101 when the set-up hook failed (its text already printed). Fails
    // when the application cannot be built at all (no display, no window definition).
    [[nodiscard]] Result<int> run(Context context, Launch launch) &&;

private:
    AppParts m_parts;
};

}
