// The set-up hook: finishes start-up once the event loop is ready and the window `main` exists,
// before the page's first request is answered. Only the task store step can stop start-up; every
// other failure is printed with its area's prefix and the application goes on without it.
#pragma once

#include "shell/app.hpp"
#include "util/result.hpp"

#include <optional>
#include <string_view>

namespace quorvel::app {

// Fails only when the task store cannot be opened: the failure's message is the store's error
// text, and its notice tells the user that the task database could not be opened, why (the same
// text) and where the file is.
[[nodiscard]] shell::SetupResult setup_hook(shell::App& app);

// Whether QUORVEL_DISABLE_UPDATER's value switches the updater off: exactly "1", or exactly the
// four letters of "true" in any case. Unset, "0", "yes", "true " and anything else leave it on.
[[nodiscard]] bool updater_switched_off(std::optional<std::string_view> value);

}
