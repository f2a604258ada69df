// Time texts written by the native core: RFC 3339 in UTC with the offset spelled +00:00 (never
// Z) and the fewest of 0, 3, 6 or 9 fractional-second digits that hold the instant exactly.
#pragma once

#include <chrono>
#include <string>

namespace quorvel::util {

// Formats `instant` (nanosecond resolution; anything finer is cut off) as
// "YYYY-MM-DDTHH:MM:SS[.fff|.ffffff|.fffffffff]+00:00".
std::string rfc3339_utc(std::chrono::system_clock::time_point instant);

// The current UTC time in the form of rfc3339_utc.
std::string now_iso_string();

}
