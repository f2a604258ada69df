// The updater module ("updater"): the page's update check, download and install, and the release
// of an update handle ("plugin:resources|close"; updates are the only shell resources the page
// closes that way). Added by the set-up hook unless switched off. Its network work runs on a
// thread of its own per call, so a slow feed never holds up the key-value store's worker.
//
// Page-facing shapes:
//   plugin:updater|check {} -> null, or {rid, version, currentVersion, date?, body?}
//   plugin:updater|download_and_install {rid} -> null once installed; meanwhile the event
//     "updater://download" carries {rid, event: "Started", data: {contentLength?}},
//     {rid, event: "Progress", data: {chunkLength}}, then {rid, event: "Finished", data: {}}
//   plugin:resources|close {rid} -> null (an id that is not open is already closed)
#pragma once

#include "shell/modules/module_table.hpp"
#include "shell/updater/updater.hpp"

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>

namespace quorvel::shell::updater {

inline constexpr std::string_view DOWNLOAD_EVENT = "updater://download";

// Sends an event to the page from the installing thread, so unlike shell::EventSink it must hand
// over to the main thread itself (the set-up hook's one uses dispatch()).
using PostEvent = std::function<void(std::string_view event, nlohmann::ordered_json payload)>;

class UpdaterModule final : public modules::TableModule {
public:
    UpdaterModule(std::shared_ptr<Updater const> updater, PostEvent events);

    [[nodiscard]] std::string_view name() const override { return "updater"; }

    // Stops a check or download in progress (it fails as "the application is shutting down").
    void on_exit(App& app) override;

private:
    [[nodiscard]] Result<std::vector<modules::NamedCommand>> build_commands(App& app) override;

    struct Handles;
    std::shared_ptr<Handles> m_handles;
};

// The commands over `updater` (what build_commands registers), for tests that call them directly.
[[nodiscard]] std::vector<modules::NamedCommand> updater_commands(std::shared_ptr<Updater const> updater,
                                                                   PostEvent events,
                                                                   std::shared_ptr<std::atomic<bool>> cancel);

}
