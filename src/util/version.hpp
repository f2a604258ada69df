// A semantic version (MAJOR.MINOR.PATCH, optionally "-" pre-release and "+" build identifiers)
// and its parser. Only text in, a record out: how versions are ordered belongs to the updater.
#pragma once

#include "util/result.hpp"

#include <cstdint>
#include <string>
#include <string_view>

namespace quorvel::util {

struct Version {
    std::uint64_t major = 0;
    std::uint64_t minor = 0;
    std::uint64_t patch = 0;
    std::string pre_release; // without the "-"
    std::string build;       // without the "+"

    friend bool operator==(const Version&, const Version&) = default;
};

// Error "invalid version text: <text>" for anything that is not a semantic version (leading
// zeros, empty identifiers, missing parts, numbers above 2^64-1).
[[nodiscard]] Result<Version> parse_version(std::string_view text);

}
