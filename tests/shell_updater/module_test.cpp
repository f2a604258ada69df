// The page-facing commands' handle rules: an install needs an open handle from a check, and
// closing is harmless for a handle that is already closed.
#include "shell/updater/updater_module.hpp"

#include "config/host_config.hpp"

#include <gtest/gtest.h>

namespace quorvel::shell::updater {
namespace {

// No check is run, so no handle is ever opened and rid 1 stands for a handle that is not open. The
// argument's type is tested separately: text and a missing value get a different error from a
// closed handle.
TEST(UpdaterCommands, AnInstallNeedsAnOpenHandle)
{
    UpdaterSettings settings;
    settings.endpoints = { "https://127.0.0.1:9/latest.json" };
    settings.public_key = std::string(config::UPDATER_PUBLIC_KEY);
    // Creation succeeds without contacting the endpoint or needing a program at this path.
    auto updater = Updater::create(settings, "0.6.15", "/nonexistent/quorvel");
    ASSERT_TRUE(updater) << updater.error().message;
    int events = 0;
    auto commands = updater_commands(std::make_shared<Updater const>(std::move(*updater)),
                                     [&](std::string_view, nlohmann::ordered_json) { ++events; },
                                     std::make_shared<std::atomic<bool>>(false));
    // Returns a reference into the command list, so the list must stay alive and unchanged while
    // the results are used.
    auto find = [&](std::string_view name) -> ModuleCommand const& {
        for (auto const& entry : commands) {
            if (entry.name == name)
                return entry.command;
        }
        ADD_FAILURE() << "no command " << name;
        // A reference has to be returned even after the failure is recorded, so the first command
        // stands in; the test is already marked failed.
        return commands.front().command;
    };
    auto const& install = find("plugin:updater|download_and_install");
    auto const& close = find("plugin:resources|close");
    // Installing and checking must both be declared to run on a thread of their own.
    EXPECT_EQ(install.execution, Execution::OwnThread);
    EXPECT_EQ(find("plugin:updater|check").execution, Execution::OwnThread);

    struct Case {
        ModuleCommand const* command;
        nlohmann::json args;
        char const* error; // nullptr: answers null
    };
    // Closing rid 1 answers null although it was never opened, while -1 is refused as an argument
    // because handles are not negative.
    Case const cases[] = {
        { &install, { { "rid", 1 } }, "failed to install update: the update handle is closed" },
        { &install, { { "rid", "1" } }, "invalid argument `rid`: expected a whole number" },
        { &install, nlohmann::json::object(), "invalid argument `rid`: expected a whole number" },
        { &close, { { "rid", 1 } }, nullptr },
        { &close, { { "rid", -1 } }, "invalid argument `rid`: expected a whole number" },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.args.dump());
        auto reply = c.command->handler(ModuleCall { "", c.args, "main", "quorvel-app://localhost" });
        if (c.error == nullptr) {
            ASSERT_TRUE(reply) << reply.error().message;
            EXPECT_TRUE(reply->is_null());
        } else {
            ASSERT_FALSE(reply);
            EXPECT_EQ(reply.error().message, c.error);
        }
    }
    EXPECT_EQ(events, 0); // nothing was downloaded, so nothing was reported
}

}
}
