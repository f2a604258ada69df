// The process-wide inputs of start-up.

#include "startup/process.hpp"

#include "startup/env_file.hpp"
#include "startup/environment.hpp"

#include <pwd.h>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace quorvel::startup {

namespace fs = std::filesystem;

namespace {

// Gathers what start-up needs from the running process and hands it to functions that work on
// given values. The executable's path is read once and kept, whether it is a path or an error, so
// the `.env` loads and the data directory rest on the same answer. The account database is asked
// for a home directory only when HOME is missing or empty.
Result<fs::path> read_executable_path()
{
    std::error_code ec;
    fs::path path = fs::read_symlink("/proc/self/exe", ec);
    if (ec)
        return fail("failed to resolve executable path: " + ec.message());
    return path;
}

std::optional<std::string> account_home()
{
    // sysconf gives -1 when it has no size to suggest; 16384 bytes are used then.
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
    struct passwd entry {};
    struct passwd* found = nullptr;
    // A user without an entry gives 0 with `found` null, so the return value alone does not prove
    // success.
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found || !found->pw_dir)
        return std::nullopt;
    return std::string(found->pw_dir);
}

}

const Result<fs::path>& executable_path()
{
    static const Result<fs::path> path = read_executable_path();
    return path;
}

void load_process_env_files()
{
    std::optional<fs::path> executable_dir;
    if (const auto& executable = executable_path(); executable && executable->has_parent_path())
        executable_dir = executable->parent_path();
    std::error_code ec;
    const fs::path working_dir = fs::current_path(ec);
    // If the working directory cannot be read, an empty path makes load_env_files skip the upward
    // search, but the executable's `.env` is still loaded.
    load_env_files(executable_dir, ec ? fs::path() : working_dir, process_environment());
}

DataDirInputs process_data_dir_inputs()
{
    const Environment& environment = process_environment();
    DataDirInputs inputs { executable_path(), environment.get("XDG_DATA_HOME"), environment.get("HOME") };
    if (!inputs.home || inputs.home->empty())
        inputs.home = account_home();
    return inputs;
}

Result<fs::path> resolve_data_dir()
{
    return resolve_data_dir(process_data_dir_inputs());
}

}
