// Checks and normalises an address the page asks to open outside the application. Only web and
// mail addresses leave the app; everything else (file, tel, javascript, custom schemes) is refused
// before any program is started.
#pragma once

#include "util/result.hpp"

#include <string>
#include <string_view>

namespace quorvel::commands {

// Trims Unicode white space, parses the rest as an absolute URL and answers its normalised form
// (lower-case scheme and host, "/" as the empty path of http and https, default port dropped).
// Errors: "invalid external url: " and the parser's description; "blocked external url scheme".
[[nodiscard]] Result<std::string> normalize_external_url(std::string_view url);

}
