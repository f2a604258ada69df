// A strict reader of the RFC 3339 "date-time" production; the date library does the calendar.
#include "reminders/instant.hpp"

#include <date/date.h>

namespace quorvel::reminders {

namespace {

// Turns date-time text or a system clock value into whole seconds since 1970 plus a nanosecond
// part, and measures the gap between two such instants. The parser walks the text once with a
// cursor that read_digits and read_char move only when they succeed, checks the date and time
// ranges once the whole text has matched, and shifts to UTC last. Both ways of building an instant
// keep the nanosecond part non-negative and below one second.
constexpr std::int32_t NANOS_PER_SECOND = 1'000'000'000;

// Reads `count` decimal digits at `position` and moves past them.
std::optional<int> read_digits(std::string_view text, std::size_t& position, std::size_t count)
{
    if (position + count > text.size())
        return std::nullopt;
    int value = 0;
    for (std::size_t i = 0; i < count; ++i) {
        char const c = text[position + i];
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + (c - '0');
    }
    position += count;
    return value;
}

bool read_char(std::string_view text, std::size_t& position, std::string_view accepted)
{
    if (position >= text.size() || accepted.find(text[position]) == std::string_view::npos)
        return false;
    ++position;
    return true;
}

}

Instant Instant::from(std::chrono::system_clock::time_point time)
{
    auto const exact = std::chrono::floor<std::chrono::nanoseconds>(time);
    // Flooring, not truncating, keeps the remainder non-negative before 1970: -0.25 s becomes -1 s
    // plus 750'000'000 ns.
    auto const whole = std::chrono::floor<std::chrono::seconds>(exact);
    return { whole.time_since_epoch().count(), static_cast<std::int32_t>((exact - whole).count()) };
}

std::int64_t whole_seconds_between(Instant earlier, Instant later)
{
    std::int64_t const seconds = later.seconds - earlier.seconds;
    // From 10.9 s to 12.1 s the parts are 2 and -800'000'000, so the answer is 1; the reverse
    // gives -2 and +800'000'000, so -1.
    std::int32_t const nanoseconds = later.nanoseconds - earlier.nanoseconds;
    // The sub-second part has the opposite sign of the whole part only when it pulls the
    // difference one whole second closer to zero.
    if (seconds > 0 && nanoseconds < 0)
        return seconds - 1;
    if (seconds < 0 && nanoseconds > 0)
        return seconds + 1;
    return seconds;
}

std::optional<Instant> parse_rfc3339(std::string_view text)
{
    std::size_t at = 0;
    auto const year = read_digits(text, at, 4);
    if (!year || !read_char(text, at, "-"))
        return std::nullopt;
    auto const month = read_digits(text, at, 2);
    if (!month || !read_char(text, at, "-"))
        return std::nullopt;
    auto const day = read_digits(text, at, 2);
    if (!day || !read_char(text, at, "Tt "))
        return std::nullopt;
    auto const hour = read_digits(text, at, 2);
    if (!hour || !read_char(text, at, ":"))
        return std::nullopt;
    auto const minute = read_digits(text, at, 2);
    if (!minute || !read_char(text, at, ":"))
        return std::nullopt;
    auto const second = read_digits(text, at, 2);
    if (!second)
        return std::nullopt;

    std::int32_t nanoseconds = 0;
    if (read_char(text, at, ".")) {
        std::size_t digits = 0;
        // The weight of the next digit: ".25" adds 2 * 100'000'000 and 5 * 10'000'000. After nine
        // digits it reaches 0, so further digits are consumed but add nothing.
        std::int32_t scale = NANOS_PER_SECOND / 10;
        while (at < text.size() && text[at] >= '0' && text[at] <= '9') {
            nanoseconds += (text[at] - '0') * scale;
            scale /= 10;
            ++digits;
            ++at;
        }
        if (digits == 0)
            return std::nullopt;
    }

    int offset_minutes = 0;
    if (!read_char(text, at, "Zz")) {
        if (at >= text.size() || (text[at] != '+' && text[at] != '-'))
            return std::nullopt;
        int const sign = text[at++] == '-' ? -1 : 1;
        auto const offset_hour = read_digits(text, at, 2);
        if (!offset_hour || !read_char(text, at, ":"))
            return std::nullopt;
        auto const offset_minute = read_digits(text, at, 2);
        if (!offset_minute || *offset_hour > 23 || *offset_minute > 59)
            return std::nullopt;
        // The sign covers hours and minutes alike: "-05:30" gives -330.
        offset_minutes = sign * (*offset_hour * 60 + *offset_minute);
    }
    if (at != text.size())
        return std::nullopt;

    date::year_month_day const date { date::year { *year }, date::month { static_cast<unsigned>(*month) },
        date::day { static_cast<unsigned>(*day) } };
    // Must come before sys_days, which needs a valid date.
    if (!date.ok() || *hour > 23 || *minute > 59 || *second > 60)
        return std::nullopt;

    std::int64_t const days = date::sys_days(date).time_since_epoch().count();
    // Local time is ahead of UTC for a positive offset, hence the subtraction:
    // 1970-01-01T01:00:00+01:00 gives 3'600 - 3'600 = 0.
    std::int64_t const seconds = days * 86'400 + *hour * 3'600 + *minute * 60 + *second - offset_minutes * 60;
    return Instant { seconds, nanoseconds };
}

}
