/*
 * Ranks two parsed versions by returning at the first difference: the three numbers, then whether
 * a pre-release exists, then its dot-separated identifiers. The helpers split the pre-release text
 * into views and compare one pair at a time, without converting digits to integers.
 */
#include "shell/updater/version_order.hpp"

#include <algorithm>
#include <cctype>
#include <string_view>
#include <vector>

namespace quorvel::shell::updater {

namespace {

// "rc.1" gives "rc" and "1"; empty text gives an empty list. The views point into `text`, which
// must outlive them.
std::vector<std::string_view> identifiers(std::string_view text)
{
    std::vector<std::string_view> parts;
    if (text.empty())
        return parts;
    for (std::size_t start = 0;;) {
        auto dot = text.find('.', start);
        parts.push_back(text.substr(start, dot == std::string_view::npos ? dot : dot - start));
        if (dot == std::string_view::npos)
            return parts;
        start = dot + 1;
    }
}

bool numeric(std::string_view part)
{
    // The cast matters because isdigit is undefined for negative char values.
    return std::all_of(part.begin(), part.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)); });
}

std::strong_ordering compare_identifier(std::string_view left, std::string_view right)
{
    bool const left_number = numeric(left);
    bool const right_number = numeric(right);
    if (left_number && right_number) {
        // Parsed versions carry no leading zeros, so the longer number is the larger one.
        if (left.size() != right.size())
            return left.size() <=> right.size();
        // With equal lengths, text order is number order: "19" comes before "21", while "9"
        // against "10" was settled by length. No digit string can overflow this way.
        return left.compare(right) <=> 0;
    }
    if (left_number != right_number)
        return left_number ? std::strong_ordering::less : std::strong_ordering::greater;
    return left.compare(right) <=> 0;
}

}

std::strong_ordering compare_versions(util::Version const& left, util::Version const& right)
{
    if (auto order = left.major <=> right.major; order != 0)
        return order;
    if (auto order = left.minor <=> right.minor; order != 0)
        return order;
    if (auto order = left.patch <=> right.patch; order != 0)
        return order;
    // false orders before true, so for 1.2.0 against 1.2.0-rc.1 the result is greater; two plain
    // releases come out equal.
    if (left.pre_release.empty() || right.pre_release.empty())
        return left.pre_release.empty() <=> right.pre_release.empty(); // a release ranks above its pre-releases
    auto left_parts = identifiers(left.pre_release);
    auto right_parts = identifiers(right.pre_release);
    for (std::size_t i = 0; i < std::min(left_parts.size(), right_parts.size()); ++i) {
        if (auto order = compare_identifier(left_parts[i], right_parts[i]); order != 0)
            return order;
    }
    // All shared identifiers were equal, so "rc" ranks below "rc.1".
    return left_parts.size() <=> right_parts.size();
}

}
