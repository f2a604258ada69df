// The updater module as the set-up hook adds it: the host configuration's feed and public key,
// this build's version, the executable path captured at start, and events handed to the main
// thread before they reach the page.
#pragma once

#include "shell/app.hpp"
#include "util/result.hpp"

#include <memory>

namespace quorvel::app {

// Fails when the executable's path could not be captured at start, or with the updater's own
// error (no endpoint, an unusable public key, a version that does not parse).
[[nodiscard]] Result<std::unique_ptr<shell::Module>> make_updater_module(shell::App& app);

}
