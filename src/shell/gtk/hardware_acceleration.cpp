// Picks the web view's hardware-acceleration policy from the environment (see the header).

#include "shell/gtk/hardware_acceleration.hpp"

#include "util/switch_text.hpp"

#include <cstdlib>
#include <optional>
#include <string_view>

namespace quorvel::shell::gtk {

WebKitHardwareAccelerationPolicy hardware_acceleration_policy()
{
    char const* value = std::getenv(HARDWARE_ACCELERATION_VARIABLE);
    bool requested = util::is_switched_on(value == nullptr ? std::nullopt : std::optional<std::string_view>(value));
    return requested ? WEBKIT_HARDWARE_ACCELERATION_POLICY_ON_DEMAND : WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER;
}

}
