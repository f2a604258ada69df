// The managed state that holds the data directory chosen at start: the builder registers it
// before the event loop and it never changes while the process lives. The commands take the task
// store's folder and every other data-folder path from it.
#pragma once

#include <filesystem>

namespace quorvel::app {

struct AppPaths {
    std::filesystem::path data_dir; // absolute; exists when the application starts
};

}
