// The app module ("app"): the application's identity as the page reads it for the settings'
// About section.
#pragma once

#include "shell/context.hpp"
#include "shell/modules/module_table.hpp"

namespace quorvel::shell::modules {

class AppModule final : public TableModule {
public:
    [[nodiscard]] std::string_view name() const override { return "app"; }

private:
    [[nodiscard]] Result<std::vector<NamedCommand>> build_commands(App& app) override;
};

// name -> the product name; version -> the version text; identifier -> the application id;
// shell_version -> the shell's version, which is the program's own (the shell is built with it).
[[nodiscard]] std::vector<NamedCommand> app_commands(Context const& context);

}
