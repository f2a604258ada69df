// The export goes through an atomic replacement so that a failed export never destroys the
// previous file of the day; the queue removal unlinks files only, so a folder that happens to
// carry a queue's name is reported rather than deleted.
#include "app/commands/data_commands.hpp"

#include "util/atomic_file.hpp"

#include <array>
#include <cerrno>
#include <cstring>
#include <date/date.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quorvel::commands {

namespace {

constexpr std::array MUTATION_QUEUE_FILES { "task-mutations.json", "scribble-mutations.json" };

}

std::string user_data_export_file_name(std::chrono::system_clock::time_point now)
{
    auto day = date::year_month_day { date::floor<date::days>(now) };
    return "quorvel-export-" + date::format("%F", day) + ".json";
}

std::string path_text(std::filesystem::path const& path)
{
    nlohmann::json text = path.string();
    // Dumping with the replace handler turns invalid bytes into U+FFFD; parse it back to a string.
    return nlohmann::json::parse(text.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace)).get<std::string>();
}

Result<std::string> export_user_data(std::filesystem::path const& data_dir, nlohmann::json const& snapshot,
    std::chrono::system_clock::time_point now)
{
    auto target = data_dir / user_data_export_file_name(now);

    std::error_code error;
    std::filesystem::create_directories(data_dir, error);
    if (error)
        return fail("failed to create data directory: " + error.message());

    std::string bytes;
    try {
        bytes = snapshot.dump(2);
    } catch (nlohmann::json::exception const& exception) {
        return fail("failed to serialise export payload: " + std::string(exception.what()));
    }

    if (auto written = util::write_file_atomically(target, bytes); !written)
        return fail("failed to write export file: " + written.error().message);
    return path_text(target);
}

VoidResult clear_mutation_queues(std::filesystem::path const& data_dir)
{
    for (char const* name : MUTATION_QUEUE_FILES) {
        auto path = data_dir / name;
        struct stat info { };
        if (::lstat(path.c_str(), &info) != 0)
            continue;
        if (::unlink(path.c_str()) != 0 && errno != ENOENT)
            return fail("failed to remove mutation queue " + std::string(name) + ": " + std::strerror(errno));
    }
    return {};
}

}
