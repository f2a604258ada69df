// Hands a URL to the desktop's opener (xdg-open), detached: the opener is started with an argument
// vector (never a shell line) and reaped by GLib; what it then does is not reported.
#pragma once

#include "util/result.hpp"

#include <string_view>

namespace quorvel::shell {

// Fails with the spawn error's text when the opener cannot be started. The caller decides which
// URLs may be opened; this checks nothing but that the text is not empty and has no NUL.
[[nodiscard]] VoidResult open_with_system_opener(std::string_view url);

}
