// Local time comes from localtime_r; only the month name needs a table of its own.
#include "reminders/reminder_body.hpp"

#include <array>
#include <ctime>

namespace quorvel::reminders {

namespace {

constexpr std::array<char const*, 12> MONTHS { "Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct",
    "Nov", "Dec" };

void append_padded(std::string& text, long value, std::size_t width)
{
    std::string digits = std::to_string(value < 0 ? -value : value);
    if (value < 0)
        text += '-';
    if (digits.size() < width)
        text.append(width - digits.size(), '0');
    text += digits;
}

}

std::string format_reminder_body(Instant due)
{
    // localtime_r need not re-read TZ; tzset makes a changed zone count.
    tzset();
    std::time_t const seconds = static_cast<std::time_t>(due.seconds);
    std::tm local {};
    if (!localtime_r(&seconds, &local))
        gmtime_r(&seconds, &local);

    std::string body = "Due ";
    body += MONTHS.at(static_cast<std::size_t>(local.tm_mon));
    body += ' ';
    append_padded(body, local.tm_mday, 2);
    body += ", ";
    append_padded(body, static_cast<long>(local.tm_year) + 1900, 4);
    body += ' ';
    append_padded(body, local.tm_hour, 2);
    body += ':';
    append_padded(body, local.tm_min, 2);
    return body;
}

}
