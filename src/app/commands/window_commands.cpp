// Window commands over the shell's window interface. The window manager confirms maximise
// asynchronously, so the last request (kept by the caller) is trusted for a short while over a
// state read that still shows the old value.
#include "app/commands/window_commands.hpp"

#include <chrono>
#include <optional>

namespace quorvel::commands {

namespace {

using nlohmann::ordered_json;

// How long a maximise request counts as pending when the window manager has not confirmed it.
constexpr std::chrono::milliseconds MAXIMIZE_CONFIRMATION_WINDOW { 1000 };

Result<shell::Window*> main_window(shell::App& app)
{
    if (auto* window = app.main_window())
        return window;
    return fail("main window not found");
}

Result<ordered_json> failed(std::string_view step, Error const& error)
{
    return fail("failed to " + std::string(step) + ": " + error.message);
}

// The window's keep-above state; `step` names the reading in the error.
Result<ordered_json> read_always_on_top(shell::App& app, std::string_view step)
{
    auto window = main_window(app);
    if (!window)
        return tl::unexpected(window.error());
    auto on_top = (*window)->is_always_on_top();
    if (!on_top)
        return failed(step, on_top.error());
    return ordered_json(*on_top);
}

}

Result<ordered_json> get_always_on_top_state(shell::App& app)
{
    return read_always_on_top(app, "query always-on-top state");
}

shell::CommandAnswer set_always_on_top_state(shell::App& app, bool value)
{
    auto window = main_window(app);
    if (!window)
        return Result<ordered_json>(tl::unexpected(window.error()));
    if (auto set = (*window)->set_always_on_top(value); !set)
        return failed("set always-on-top state", set.error());
    // The state is read back once the window manager has acted on the request.
    return shell::LaterAnswer { [&app] { return read_always_on_top(app, "verify always-on-top state"); } };
}

Result<ordered_json> minimize_window(shell::App& app)
{
    auto window = main_window(app);
    if (!window)
        return tl::unexpected(window.error());
    if (auto minimized = (*window)->minimize(); !minimized)
        return failed("minimize window", minimized.error());
    return ordered_json(nullptr);
}

Result<ordered_json> toggle_maximize_window(shell::App& app, std::optional<MaximizeRequest>& last_request)
{
    auto window = main_window(app);
    if (!window)
        return tl::unexpected(window.error());
    auto maximized = (*window)->is_maximized();
    if (!maximized)
        return failed("read maximize state", maximized.error());

    bool current = *maximized;
    auto const now = std::chrono::steady_clock::now();
    if (last_request && last_request->maximized != current && now - last_request->at < MAXIMIZE_CONFIRMATION_WINDOW)
        current = last_request->maximized;

    if (current) {
        if (auto restored = (*window)->unmaximize(); !restored)
            return failed("restore window", restored.error());
    } else if (auto done = (*window)->maximize(); !done) {
        return failed("maximize window", done.error());
    }
    last_request = MaximizeRequest { !current, now };
    return ordered_json(!current);
}

Result<ordered_json> close_window(shell::App& app)
{
    auto window = main_window(app);
    if (!window)
        return tl::unexpected(window.error());
    if (auto closed = (*window)->close(); !closed)
        return failed("close window", closed.error());
    return ordered_json(nullptr);
}

Result<ordered_json> set_window_vibrancy(shell::App& app, bool enabled)
{
    auto window = main_window(app);
    if (!window)
        return tl::unexpected(window.error());
    if (enabled) {
        if (auto applied = (*window)->apply_vibrancy(); !applied)
            return failed("apply vibrancy", applied.error());
    }
    return ordered_json(nullptr);
}

}
