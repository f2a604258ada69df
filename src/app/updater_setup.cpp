#include "app/updater_setup.hpp"

#include "config/host_config.hpp"
#include "shell/dispatch.hpp"
#include "shell/updater/test_overrides.hpp"
#include "shell/updater/updater_module.hpp"
#include "startup/process.hpp"

namespace quorvel::app {

Result<std::unique_ptr<shell::Module>> make_updater_module(shell::App& app)
{
    namespace updater = shell::updater;

    auto const& executable = startup::executable_path();
    if (!executable)
        return tl::unexpected(executable.error());

    config::UpdaterSettings const configured = config::updater_settings();
    updater::UpdaterSettings settings;
    settings.endpoints = configured.endpoints;
    settings.public_key = configured.public_key;
    settings = updater::with_test_overrides(std::move(settings));

    auto created = updater::Updater::create(std::move(settings), app.context().version, *executable);
    if (!created)
        return tl::unexpected(created.error());

    // Events come from the installing thread; App::emit is for the main thread only. The app
    // outlives every dispatched job that runs (jobs queued after the loop has ended never run).
    updater::PostEvent events = [&app](std::string_view event, nlohmann::ordered_json payload) {
        shell::dispatch([&app, event = std::string(event), payload = std::move(payload)] { app.emit(event, payload); });
    };
    return std::unique_ptr<shell::Module>(std::make_unique<updater::UpdaterModule>(
        std::make_shared<updater::Updater const>(std::move(*created)), std::move(events)));
}

}
