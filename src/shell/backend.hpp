// The seam between the platform-independent shell and its one backend, chosen by CMake
// (shell/gtk on Linux). Nothing outside src/shell includes this.
#pragma once

#include "shell/app.hpp"
#include "shell/context.hpp"
#include "util/result.hpp"

namespace quorvel::shell::backend {

void prepare_process_environment();
[[nodiscard]] Result<int> run(AppParts parts, Context context, Launch launch);

}
