/*
 * Makes sure a store's data directory exists before handing out its path; an existing directory is
 * no error.
 */
#include "database/store_dir.hpp"

#include <system_error>

namespace quorvel::database {

Result<std::filesystem::path> app_data_dir_for_runtime(StoreDir const& store)
{
    std::error_code ec;
    std::filesystem::create_directories(store.dir(), ec);
    if (ec)
        return fail("failed to create app data directory: " + ec.message());
    return store.dir();
}

}
