// build_app: the managed states, the shell's modules, the command handler and the set-up hook, in
// this order. Each later feature fills its place below; nothing here may fail.
#include "app/build_app.hpp"

#include "app/commands/app_paths.hpp"
#include "app/commands/command_handler.hpp"
#include "app/setup_hook.hpp"
#include "app/window_icon.hpp"
#include "assets/assets.hpp"
#include "backend/supabase_client.hpp"
#include "config/permission_set.hpp"
#include "quick_capture/quick_capture_state.hpp"
#include "quick_capture/shell_host.hpp"
#include "reminders/reminder_config.hpp"
#include "shell/modules/app_module.hpp"
#include "shell/modules/autostart_module.hpp"
#include "shell/modules/deep_link_module.hpp"
#include "shell/modules/notification_module.hpp"
#include "shell/modules/opener_module.hpp"
#include "shell/modules/store_module.hpp"
#include "shell/modules/window_module.hpp"
#include "startup/process.hpp"

namespace quorvel::app {

shell::Builder build_app(std::filesystem::path const& data_dir)
{
    shell::Builder builder;

    // The hosted-backend client comes from SUPABASE_URL/SUPABASE_ANON_KEY (a failure is printed
    // and leaves the state empty), then quick-capture.json gives quick capture's enabled flag.
    auto supabase = std::make_shared<backend::SupabaseState>(backend::set_up_supabase_state());
    auto paths = std::make_shared<AppPaths>(AppPaths { data_dir });
    auto reminder_config = std::make_shared<reminders::ReminderConfig>();
    auto quick_capture = std::make_shared<quick_capture::QuickCaptureState>(data_dir);
    // Quick capture's view of the application; bound to it by the set-up hook.
    auto quick_capture_host = std::make_shared<quick_capture::ShellHost>(data_dir);
    // The command table works on the same states, reached without a lookup.
    auto commands = std::make_shared<commands::CommandContext>(paths, reminder_config, quick_capture, quick_capture_host);

    // Managed state, in this order: AppPaths, ReminderConfig, SupabaseState, QuickCaptureState,
    // ShellHost.
    builder.manage(std::move(paths));
    builder.manage(std::move(reminder_config));
    builder.manage(std::move(supabase));
    builder.manage(std::move(quick_capture));
    builder.manage(std::move(quick_capture_host));

    // Shell modules, in this order: deep links, URL opener, notifications, launch at login,
    // key-value store, global shortcuts (the updater is added by the set-up hook).
    // The modules that write desktop entries get the executable captured at start (empty when it
    // could not be resolved).
    auto const& captured = startup::executable_path();
    std::filesystem::path const executable = captured ? *captured : std::filesystem::path {};
    builder.add_module(std::make_unique<shell::modules::DeepLinkModule>(
        std::vector<std::string>(config::DEEP_LINK_SCHEMES.begin(), config::DEEP_LINK_SCHEMES.end()), executable));
    builder.add_module(std::make_unique<shell::modules::OpenerModule>(config::configured_opener_scope()));
    builder.add_module(std::make_unique<shell::modules::NotificationModule>());
    builder.add_module(std::make_unique<shell::modules::AutostartModule>(executable));
    builder.add_module(std::make_unique<shell::modules::StoreModule>(data_dir));
    // The page's window operations and the app's identity.
    builder.add_module(std::make_unique<shell::modules::WindowModule>());
    builder.add_module(std::make_unique<shell::modules::AppModule>());

    builder.set_command_handler(commands::command_handler(std::move(commands)));
    builder.set_setup_hook(setup_hook);
    return builder;
}

shell::Context shell_context(config::AppContext const& context, std::filesystem::path const& data_dir)
{
    shell::Context shell;
    shell.identifier = std::string(context.identifier);
    shell.product_name = std::string(context.product_name);
    shell.version = std::string(context.version_text);
    shell.page_scheme = std::string(config::APP_SCHEME);

    shell.windows.push_back(context.main_window);
    shell.icon = shell::WindowIcon { WINDOW_ICON_SIZE, WINDOW_ICON_SIZE, window_icon_rgba() };

    shell.assets = [](std::string_view request_path) -> std::optional<shell::ServedFile> {
        assets::Asset const* asset = assets::resolve(request_path);
        if (asset == nullptr)
            return std::nullopt;
        return shell::ServedFile { assets::decompress(*asset), std::string(asset->content_type) };
    };
    shell.is_allowed = [permissions = context.permissions](std::string_view command, std::string_view window_label,
                                                           std::string_view origin) {
        return permissions.is_allowed(command, window_label, origin);
    };
    shell.web_storage_dir = (data_dir / "webview").string();
    shell.locked_data_dir = data_dir.string();
    return shell;
}

}
