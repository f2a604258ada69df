#pragma once
// The texts that switch a feature on or off through an environment variable.

#include <optional>
#include <string_view>

namespace quorvel::util {

// True for exactly "1", or exactly "true" in any letter case; false for anything else or no value.
[[nodiscard]] bool is_switched_on(std::optional<std::string_view> value);

}
