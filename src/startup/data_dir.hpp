// Where the native core keeps its files: `data` beside the executable when a `_PORTABLE` entry is
// there, otherwise the per-user folder named after the application identifier. Decided once at
// start-up; there is no fallback from one form to the other.
#pragma once

#include "util/result.hpp"

#include <filesystem>
#include <optional>
#include <string>

namespace quorvel::startup {

struct DataDirInputs {
    Result<std::filesystem::path> executable; // the running executable, or why it is unknown
    std::optional<std::string> xdg_data_home; // XDG_DATA_HOME; used only when absolute
    std::optional<std::string> home;          // the user's home directory; used only when absolute
};

// Resolves and creates the data directory (with missing parents, mode 0777 before the umask; an
// existing directory is kept as it is) and returns its absolute path. Errors, exactly:
// - the executable's own error ("failed to resolve executable path: ..."), even when the
//   per-user folder would be available;
// - "failed to resolve executable directory" when the executable's path has no parent;
// - "failed to create portable data directory: " + the system's error, when a `_PORTABLE` entry
//   (file, folder, or a link whose target exists) is beside the executable;
// - "failed to resolve system data directory" when neither an absolute XDG_DATA_HOME nor an
//   absolute home is known (the per-user folder is $XDG_DATA_HOME/app.quorvel.desktop, else
//   ~/.local/share/app.quorvel.desktop);
// - "failed to create app data directory: " + the system's error.
[[nodiscard]] Result<std::filesystem::path> resolve_data_dir(const DataDirInputs& inputs);

}
