#pragma once
// Whether the web view composites its page through GL. The page is a short list of cards that the
// CPU paints quickly; GL compositing only costs, above all on software GL (every machine without a
// GPU), where shader compilation keeps the window white for over a second and takes ≈100 MiB.
// So it is off unless the user turns it on.

#include <webkit2/webkit2.h>

namespace quorvel::shell::gtk {

// The variable that turns GL compositing on ("1" or "true" in any letter case); read at start.
inline constexpr char const* HARDWARE_ACCELERATION_VARIABLE = "QUORVEL_HARDWARE_ACCELERATION";

// NEVER by default; ON_DEMAND (the page decides, WebKit's own default) when the variable asks for it.
[[nodiscard]] WebKitHardwareAccelerationPolicy hardware_acceleration_policy();

}
