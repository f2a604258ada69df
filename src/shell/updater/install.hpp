// Puts a checked release file in place of the running executable: written beside it, given the
// old file's permission bits, flushed, then renamed over it in one step, so the path holds either
// the old program or the whole new one, never a mix.
#pragma once

#include "util/result.hpp"

#include <filesystem>
#include <string_view>

namespace quorvel::shell::updater {

// `executable` is the path captured when the process started. Errors are the cause only
// ("cannot read the executable's mode: ...", "cannot write beside the executable: ...", ...);
// after any error the file at `executable` is unchanged.
[[nodiscard]] VoidResult install_executable(std::filesystem::path const& executable, std::string_view bytes);

}
