/*
 * Lets environment variables replace the feed, key and certificate file in a test build, each one
 * on its own, and otherwise hands the settings back as they came.
 */
#include "shell/updater/test_overrides.hpp"

#include <cstdlib>

namespace quorvel::shell::updater {

UpdaterSettings with_test_overrides(UpdaterSettings settings)
{
#ifdef QUORVEL_TEST_BUILD
    // An empty variable counts as unset, so the configured value stays.
    auto value = [](char const* name) -> char const* {
        char const* text = std::getenv(name);
        return text != nullptr && *text != '\0' ? text : nullptr;
    };
    if (char const* endpoint = value("QUORVEL_TEST_UPDATER_ENDPOINT"))
        settings.endpoints = { endpoint };
    if (char const* key = value("QUORVEL_TEST_UPDATER_PUBKEY"))
        settings.public_key = key;
    if (char const* ca_file = value("QUORVEL_TEST_UPDATER_CA_FILE"))
        settings.ca_file = ca_file;
#endif
    return settings;
}

}
