// Semantic version texts: the parser that the application's own version and the update feed's
// versions both go through.
#include "util/version.hpp"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <optional>

namespace quorvel::util {

namespace {

// A numeric identifier: digits only, no leading zero unless it is "0", fits in 64 bits.
std::optional<std::uint64_t> parse_number(std::string_view text)
{
    if (text.empty() || (text.size() > 1 && text.front() == '0'))
        return std::nullopt;
    std::uint64_t value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

// Dot-separated identifiers of [0-9A-Za-z-], none empty; numeric ones without leading zeros
// when `numeric_strict` (pre-release identifiers are compared as numbers, build ones are not).
bool valid_identifiers(std::string_view text, bool numeric_strict)
{
    for (std::size_t start = 0;;) {
        const auto dot = text.find('.', start);
        const std::string_view part = text.substr(start, dot == std::string_view::npos ? dot : dot - start);
        if (part.empty())
            return false;
        if (!std::all_of(part.begin(), part.end(),
                         [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '-'; }))
            return false;
        const bool numeric = std::all_of(part.begin(), part.end(),
                                         [](char c) { return std::isdigit(static_cast<unsigned char>(c)); });
        if (numeric_strict && numeric && part.size() > 1 && part.front() == '0')
            return false;
        if (dot == std::string_view::npos)
            return true;
        start = dot + 1;
    }
}

}

Result<Version> parse_version(std::string_view text)
{
    const auto invalid = [&] { return fail("invalid version text: " + std::string(text)); };

    std::string_view rest = text;
    Version version;
    if (const auto plus = rest.find('+'); plus != std::string_view::npos) {
        version.build = rest.substr(plus + 1);
        if (!valid_identifiers(version.build, false))
            return invalid();
        rest = rest.substr(0, plus);
    }
    if (const auto dash = rest.find('-'); dash != std::string_view::npos) {
        version.pre_release = rest.substr(dash + 1);
        if (!valid_identifiers(version.pre_release, true))
            return invalid();
        rest = rest.substr(0, dash);
    }

    std::uint64_t* parts[] = { &version.major, &version.minor, &version.patch };
    for (std::size_t i = 0; i < 3; ++i) {
        const auto dot = rest.find('.');
        if ((i < 2) == (dot == std::string_view::npos))
            return invalid();
        const auto number = parse_number(rest.substr(0, dot));
        if (!number)
            return invalid();
        *parts[i] = *number;
        rest = i < 2 ? rest.substr(dot + 1) : std::string_view {};
    }
    return version;
}

}
