// The application the entry function runs: managed state, the shell's modules, the single command
// handler and the set-up hook, assembled in that order.
#pragma once

#include "config/host_config.hpp"
#include "shell/builder.hpp"
#include "shell/context.hpp"

#include <filesystem>

namespace quorvel::app {

// Assembles the application for `data_dir` (absolute, existing). Never fails: an optional feature
// that cannot be set up is printed and left out.
[[nodiscard]] shell::Builder build_app(std::filesystem::path const& data_dir);

// What the shell needs of the host configuration: identity, the window, the app's scheme serving
// the embedded page, the permission set, and the page's web storage under `data_dir`.
[[nodiscard]] shell::Context shell_context(config::AppContext const& context, std::filesystem::path const& data_dir);

}
