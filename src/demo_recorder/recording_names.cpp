// Slugs are built code point by code point so that multi-byte white space (no-break space,
// ideographic space) separates words like an ASCII blank does.
#include "demo_recorder/recording_names.hpp"

#include "util/utf8.hpp"

#include <array>

namespace quorvel::demo_recorder {

std::string slug_from_label(std::optional<std::string_view> label)
{
    std::string slug;
    if (label) {
        std::string_view text = *label;
        for (std::size_t pos = 0; pos < text.size();) {
            auto decoded = util::decode_utf8_at(text, pos);
            if (decoded.length == 0) {
                ++pos; // a byte that is not UTF-8 is dropped like any other character
                continue;
            }
            pos += decoded.length;
            char32_t c = decoded.code_point;
            char kept = 0;
            if (c >= U'A' && c <= U'Z')
                kept = static_cast<char>(c - U'A' + 'a');
            else if ((c >= U'a' && c <= U'z') || (c >= U'0' && c <= U'9') || c == U'_' || c == U'-')
                kept = static_cast<char>(c);
            else if (util::is_unicode_white_space(c))
                kept = '-';
            // Runs of "-" collapse as they are built: the same as replacing "--" until none is left.
            if (kept == '-' && !slug.empty() && slug.back() == '-')
                continue;
            if (kept != 0)
                slug.push_back(kept);
        }
    }
    auto first = slug.find_first_not_of('-');
    if (first == std::string::npos)
        return "demo";
    return slug.substr(first, slug.find_last_not_of('-') - first + 1);
}

std::string recording_file_name(std::string_view slug, std::tm const& local_time)
{
    // Only digit fields, so the C locale and the user's locale give the same text.
    std::array<char, 32> stamp {};
    std::strftime(stamp.data(), stamp.size(), "%Y%m%d-%H%M%S", &local_time);
    return "Quorvel-" + std::string(slug) + "-" + stamp.data() + ".mp4";
}

}
