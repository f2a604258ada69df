// The managed state that holds the data directory chosen at start. It is set once, before the
// event loop, and never changes while the process lives.
#pragma once

#include <filesystem>

namespace quorvel::app {

struct AppPaths {
    std::filesystem::path data_dir; // absolute; exists when the application starts
};

}
