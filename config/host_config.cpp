// Turns the configuration constants into the application context, parsing what is text.

#include "config/host_config.hpp"

#include <algorithm>
#include <cctype>
#include <charconv>

namespace quorvel::config {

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

BuildFlavour compiled_flavour()
{
#ifdef QUORVEL_DEV_BUILD
    return BuildFlavour::development;
#else
    return BuildFlavour::release;
#endif
}

UpdaterSettings updater_settings()
{
    UpdaterSettings settings;
    settings.endpoints.push_back("https://" + std::string(UPDATE_FEED_HOST) + std::string(UPDATE_FEED_PATH));
    settings.public_key = std::string(UPDATER_PUBLIC_KEY);
    return settings;
}

shell::WindowDefinition main_window_definition()
{
    shell::WindowDefinition window;
    window.label = "main";
    window.title = "Quorvel"; // names the window; the title bar never draws it
    // The window opens the page at the record's default start path, "/". (Assigning the
    // one-character literal again would trip g++ 12's false -Wrestrict at -O3, GCC bug 105329.)
    window.width = 400;
    window.height = 600;
    window.min_width = 400;
    window.min_height = 400;
    window.resizable = true;
    window.decorations = false;
    window.transparent = true;
    window.centre = true;
    window.visible = true;
    window.focus = true;
    window.developer_tools = true; // the web inspector can be opened
    return window;
}

Result<AppContext> build_context()
{
    return build_context(compiled_flavour());
}

Result<AppContext> build_context(BuildFlavour flavour)
{
    auto version = parse_version(VERSION_TEXT);
    if (!version)
        return tl::unexpected(version.error());

    auto permissions = PermissionSet::create(flavour);
    if (!permissions)
        return tl::unexpected(permissions.error());

    AppContext context;
    context.version = std::move(*version);
    context.updater = updater_settings();
    context.deep_link_schemes.assign(DEEP_LINK_SCHEMES.begin(), DEEP_LINK_SCHEMES.end());
    context.permissions = std::move(*permissions);
    return context;
}

}
