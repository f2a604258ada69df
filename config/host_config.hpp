// The host configuration the executable carries: identity, the window `main`, the app's own
// scheme, the updater and deep-link settings and the permission set, as
// constants compiled in. build_context() turns them into the AppContext the shell runs with; the
// program never changes or writes any of it.
#pragma once

#include "config/permission_set.hpp"
#include "config/updater_feed.hpp"
#include "shell/context.hpp"
#include "util/result.hpp"
#include "util/version.hpp"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quorvel::config {

// Identity, also the package information the shell reports.
inline constexpr std::string_view IDENTIFIER = "app.quorvel.desktop"; // also names the data folder
inline constexpr std::string_view PRODUCT_NAME = "Quorvel";
inline constexpr std::string_view VERSION_TEXT = "0.6.15";
inline constexpr std::string_view DESCRIPTION = "Quorvel desktop app";
inline constexpr std::string_view PACKAGE_NAME = "quorvel";
inline constexpr std::string_view AUTHORS = "Quorvel";

// The app's own scheme, on which the shell serves the embedded page. It is not `quorvel`, which
// is the deep-link scheme. The shell registers it secure and CORS-enabled.
inline constexpr std::string_view APP_SCHEME = "quorvel-app";
inline constexpr std::string_view APP_ORIGIN = "quorvel-app://localhost";
// The first page the window loads. The origin's root, not "/index.html": the asset lookup answers
// "/" with index.html, and the page's router must see the path "/" to render the main route.
inline constexpr std::string_view START_URL = "quorvel-app://localhost/";

// The update feed: a minisign-signed manifest on the deployment's backend host, over https.
// The host and the public key (UPDATE_FEED_HOST, UPDATER_PUBLIC_KEY) belong to the deployment:
// they come from config/updater.json through the generated header included above.
inline constexpr std::string_view UPDATE_FEED_PATH = "/storage/v1/object/public/quorvel-updates/latest.json";

inline constexpr std::array<std::string_view, 1> DEEP_LINK_SCHEMES { "quorvel" };

// The only window, in the shell's own record. Sizes are logical pixels. It is frameless (the page
// draws its own title bar), transparent, centred at creation, resizable with no maximum size,
// and can be minimised, maximised and closed; settings not listed keep the shell's default.
// Always-on-top is not set here: the set-up hook pins the window at start.
[[nodiscard]] shell::WindowDefinition main_window_definition();

struct UpdaterSettings {
    std::vector<std::string> endpoints; // the https URL of the feed
    std::string public_key;             // UPDATER_PUBLIC_KEY
};

// The feed URL (https, UPDATE_FEED_HOST and UPDATE_FEED_PATH) and UPDATER_PUBLIC_KEY.
[[nodiscard]] UpdaterSettings updater_settings();

struct AppContext {
    std::string_view identifier = IDENTIFIER;
    std::string_view product_name = PRODUCT_NAME;
    std::string_view version_text = VERSION_TEXT;
    util::Version version;
    std::string_view description = DESCRIPTION;
    std::string_view package_name = PACKAGE_NAME;
    std::string_view authors = AUTHORS;
    shell::WindowDefinition main_window = main_window_definition();
    UpdaterSettings updater;
    std::vector<std::string> deep_link_schemes;
    PermissionSet permissions;
};

// The flavour this executable was built as (CMake option QUORVEL_DEV_BUILD).
BuildFlavour compiled_flavour();

// Builds the context, parsing the version text and the permission set's URL patterns. The shipped values always parse; an error (its text names the value) means the
// configuration was edited wrongly, and start-up must stop. Runs on the start-up thread.
[[nodiscard]] Result<AppContext> build_context();
[[nodiscard]] Result<AppContext> build_context(BuildFlavour flavour);

}
