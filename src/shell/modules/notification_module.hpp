// The notification module ("notification"): the page's permission check at mount. The Linux
// desktop's notification service has no permission model, so permission is always granted; the
// reminders themselves are sent by the native core, not through this module.
#pragma once

#include "shell/modules/module_table.hpp"

namespace quorvel::shell::modules {

class NotificationModule final : public TableModule {
public:
    [[nodiscard]] std::string_view name() const override { return "notification"; }

private:
    [[nodiscard]] Result<std::vector<NamedCommand>> build_commands(App& app) override;
};

// is_permission_granted -> true; request_permission -> "granted"; permission_state -> "granted".
[[nodiscard]] std::vector<NamedCommand> notification_commands();

}
