// Resolving and creating the data directory.

#include "startup/data_dir.hpp"

#include "config/host_config.hpp"

#include <system_error>

namespace quorvel::startup {

namespace fs = std::filesystem;

namespace {

std::optional<fs::path> absolute_or_none(const std::optional<std::string>& value)
{
    if (!value || value->empty())
        return std::nullopt;
    fs::path path(*value);
    if (!path.is_absolute())
        return std::nullopt;
    return path;
}

// create_directories makes each missing folder with mode 0777, which the umask then narrows.
// It fails when something that is not a folder stands anywhere on the path.
std::error_code create_folder(const fs::path& path)
{
    std::error_code ec;
    fs::create_directories(path, ec);
    if (!ec && !fs::is_directory(path, ec) && !ec)
        ec = std::make_error_code(std::errc::not_a_directory);
    return ec;
}

}

Result<fs::path> resolve_data_dir(const DataDirInputs& inputs)
{
    if (!inputs.executable)
        return tl::unexpected(inputs.executable.error());
    const fs::path executable_dir = inputs.executable->parent_path();
    if (executable_dir.empty())
        return fail("failed to resolve executable directory");

    // Any entry counts as the marker; a link to nothing, or an error while looking, is no marker.
    std::error_code ec;
    if (fs::exists(executable_dir / "_PORTABLE", ec)) {
        const fs::path data = executable_dir / "data";
        if (auto error = create_folder(data))
            return fail("failed to create portable data directory: " + error.message());
        return data;
    }

    std::optional<fs::path> user_data = absolute_or_none(inputs.xdg_data_home);
    if (!user_data) {
        const auto home = absolute_or_none(inputs.home);
        if (!home)
            return fail("failed to resolve system data directory");
        user_data = *home / ".local" / "share";
    }
    const fs::path data = *user_data / std::string(config::IDENTIFIER);
    if (auto error = create_folder(data))
        return fail("failed to create app data directory: " + error.message());
    return data;
}

}
