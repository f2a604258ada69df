// Instants of the reminder check: due dates and repeat stamps read from RFC 3339 texts, and the
// check's own "now". Kept as whole seconds plus nanoseconds, so every year an RFC 3339 text can
// spell (0000..9999) compares and subtracts without overflow, at full precision.
#pragma once

#include <chrono>
#include <compare>
#include <cstdint>
#include <optional>
#include <string_view>

namespace quorvel::reminders {

struct Instant {
    std::int64_t seconds { 0 };      // since 1970-01-01T00:00:00Z
    std::int32_t nanoseconds { 0 };  // 0 ..= 999'999'999

    auto operator<=>(Instant const&) const = default;

    static Instant from(std::chrono::system_clock::time_point time);
    Instant plus_seconds(std::int64_t count) const { return { seconds + count, nanoseconds }; }
};

// (later - earlier) in whole seconds, truncated toward zero; negative when `later` is earlier.
std::int64_t whole_seconds_between(Instant earlier, Instant later);

// Reads an RFC 3339 date-time with an offset: "YYYY-MM-DDTHH:MM:SS[.fraction](Z|+HH:MM|-HH:MM)".
// The separator may also be "t" or a blank and the zone "z"; a fraction may have any number of
// digits (those beyond nanoseconds are cut off); a leap second (":60") reads as the next
// minute's first second. Anything else (a date alone, no offset, an impossible date such as
// February 30) gives nullopt.
std::optional<Instant> parse_rfc3339(std::string_view text);

}
