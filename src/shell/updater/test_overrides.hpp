// Test builds only: the end-to-end tests point the real app at a local feed through the
// environment — QUORVEL_TEST_UPDATER_ENDPOINT (the manifest URL), QUORVEL_TEST_UPDATER_PUBKEY
// (base64 minisign public-key file) and QUORVEL_TEST_UPDATER_CA_FILE (the test certificate
// authority libcurl trusts instead of the system's). Certificate checks stay on. A release build
// compiles this to the identity and reads none of these variables.
#pragma once

#include "shell/updater/updater.hpp"

namespace quorvel::shell::updater {

[[nodiscard]] UpdaterSettings with_test_overrides(UpdaterSettings settings);

}
