// RFC 3339 formatting on top of the date library; the library does the calendar, this file only
// chooses the fraction's length and the offset spelling.
#include "util/time.hpp"

#include <date/date.h>

namespace quorvel::util {

std::string rfc3339_utc(std::chrono::system_clock::time_point instant)
{
    using namespace std::chrono;
    auto const exact = floor<nanoseconds>(instant);
    auto const whole = floor<seconds>(exact);
    auto fraction = (exact - whole).count(); // 0 ..= 999'999'999

    std::string text = date::format("%FT%T", whole);

    // Drop trailing zero groups of three so the text keeps the fewest digits that still
    // represent the instant exactly.
    int digits = 9;
    while (digits > 0 && fraction % 1000 == 0) {
        fraction /= 1000;
        digits -= 3;
    }
    if (digits > 0) {
        std::string frac = std::to_string(fraction);
        text += '.';
        text.append(static_cast<std::size_t>(digits) - frac.size(), '0');
        text += frac;
    }
    text += "+00:00";
    return text;
}

std::string now_iso_string()
{
    return rfc3339_utc(std::chrono::system_clock::now());
}

}
