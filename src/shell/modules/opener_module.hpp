// The opener module ("opener"): opens a URL with the desktop's opener when the permission set's
// opener scope allows it (mailto, tel, http, https). The shell checks only that the command is
// granted; the scope is applied here, before anything is started. Local paths are never opened
// for the page. URLs are never printed.
#pragma once

#include "shell/modules/module_table.hpp"

#include <functional>

namespace quorvel::shell::modules {

using UrlCheck = std::function<bool(std::string_view url)>;
using UrlOpener = std::function<VoidResult(std::string_view url)>;

class OpenerModule final : public TableModule {
public:
    // `allowed`: the opener scope (the permission set's).
    explicit OpenerModule(UrlCheck allowed);

    [[nodiscard]] std::string_view name() const override { return "opener"; }

private:
    [[nodiscard]] Result<std::vector<NamedCommand>> build_commands(App& app) override;

    UrlCheck m_allowed;
};

// open_url {url} -> null: "url not allowed by the opener scope" outside the scope, else the URL
// handed to `open` ("failed to open url: <cause>" when that fails).
// open_path {path} -> always "opening local paths is not available".
[[nodiscard]] std::vector<NamedCommand> opener_commands(UrlCheck allowed, UrlOpener open);

}
