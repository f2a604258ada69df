// Turns the configuration constants into the application context, parsing what is text.

#include "config/host_config.hpp"


namespace quorvel::config {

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
    auto version = util::parse_version(VERSION_TEXT);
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
