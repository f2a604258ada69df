// The registered runtime directory is process-wide state written once at start and read by
// every operation, also from the reminder sound thread (through the event log), hence the lock.
#include "database/store_dir.hpp"

#include <mutex>
#include <system_error>

namespace quorvel::database {
namespace {

std::mutex g_runtime_dir_lock;
std::optional<std::filesystem::path> g_runtime_dir;

}

void set_runtime_data_dir(std::filesystem::path dir)
{
    std::lock_guard guard(g_runtime_dir_lock);
    g_runtime_dir = std::move(dir);
}

Result<std::filesystem::path> app_data_dir_for_runtime(StoreDir const& store)
{
    std::filesystem::path dir;
    if (store.fixed_dir()) {
        dir = *store.fixed_dir();
    } else {
        std::lock_guard guard(g_runtime_dir_lock);
        if (!g_runtime_dir)
            return fail("failed to resolve app data dir: application paths unavailable");
        dir = *g_runtime_dir;
    }

    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    if (ec)
        return fail("failed to create app data directory: " + ec.message());
    return dir;
}

}
