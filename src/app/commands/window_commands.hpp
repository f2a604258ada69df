// The page's window buttons and pin, acting on the window `main` whichever window asked.
#pragma once

#include "shell/app.hpp"
#include "util/result.hpp"

#include <chrono>
#include <nlohmann/json.hpp>
#include <optional>

namespace quorvel::commands {

// A maximise (or restore) request and when it was sent.
struct MaximizeRequest {
    bool maximized = false; // what was asked for
    std::chrono::steady_clock::time_point at;
};

// Each fails with "main window not found" when there is no window `main`, else with
// "failed to <step>: <cause>" naming the step that failed.
[[nodiscard]] Result<nlohmann::ordered_json> get_always_on_top_state(shell::App& app);
// Answers the state read back after the window manager confirmed (or did not within the
// window's bounded wait): a later answer, so the main loop runs on meanwhile.
[[nodiscard]] shell::CommandAnswer set_always_on_top_state(shell::App& app, bool value);
[[nodiscard]] Result<nlohmann::ordered_json> minimize_window(shell::App& app);
// Answers the state it asked for (true after maximising), not the state read back. While the
// request in `last_request` is not yet confirmed by the window manager (for at most a second) the
// toggle starts from the requested state, so two quick clicks maximise and restore rather than
// maximise twice; a sent request is remembered there.
[[nodiscard]] Result<nlohmann::ordered_json> toggle_maximize_window(shell::App& app,
                                                                    std::optional<MaximizeRequest>& last_request);
[[nodiscard]] Result<nlohmann::ordered_json> close_window(shell::App& app);
// Linux has no blur-behind effect: `enabled` true fails with the window's reason; false only
// checks that the window exists.
[[nodiscard]] Result<nlohmann::ordered_json> set_window_vibrancy(shell::App& app, bool enabled);

}
