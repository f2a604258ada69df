// The desktop opener. The URL is one argument of the vector, so nothing in it is ever read by a
// shell. Without G_SPAWN_DO_NOT_REAP_CHILD GLib double-forks and the opener is reparented, so no
// zombie is left and no SIGCHLD handling is needed.
#include "shell/system_opener.hpp"

#include <glib.h>

#include <string>

namespace quorvel::shell {

VoidResult open_with_system_opener(std::string_view url)
{
    if (url.empty() || url.find('\0') != std::string_view::npos)
        return fail("invalid URL");
    std::string opener = "xdg-open";
    std::string argument(url);
    char* argv[] = { opener.data(), argument.data(), nullptr };
    g_autoptr(GError) error = nullptr;
    auto flags = static_cast<GSpawnFlags>(G_SPAWN_SEARCH_PATH | G_SPAWN_STDOUT_TO_DEV_NULL
                                          | G_SPAWN_STDERR_TO_DEV_NULL | G_SPAWN_STDIN_FROM_DEV_NULL);
    if (!g_spawn_async(nullptr, argv, nullptr, flags, nullptr, nullptr, nullptr, &error))
        return fail(error->message);
    return {};
}

}
