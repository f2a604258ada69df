// What the module tests share: an App with two of the shared fake windows (which record what the
// modules ask of them) and the events the modules send, a temporary folder, and calling a registered command by name.
#pragma once

#include "shell/app.hpp"
#include "shell/modules/module_table.hpp"
#include "support/fake_window.hpp"
#include "support/scoped_env.hpp"
#include "support/temp_folder.hpp"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

namespace quorvel::shell::modules::testing {

namespace fs = std::filesystem;

// The windows of the module tests: a 400×600 logical window at (50, 25) on a screen of scale 2.
inline quorvel::testing::FakeWindow fake_window(std::string label)
{
    quorvel::testing::FakeWindow window(std::move(label));
    window.position = { 100, 50 };
    window.inner = { 800, 1200 };
    window.outer = { 800, 1200 };
    window.scale = 2.0;
    return window;
}

struct SentEvent {
    std::string event;
    std::string payload_json;
};

// An App with the windows "main" and "picker"; the modules get their folders through their
// constructors, not from the App.
class FakeApp final : public App {
public:
    explicit FakeApp(Context context = {})
        : App(AppParts {}, std::move(context))
    {
    }

    quorvel::testing::FakeWindow main_window_fake = fake_window("main");
    quorvel::testing::FakeWindow picker_window_fake = fake_window("picker");
    std::vector<SentEvent> events;

private:
    Window* window_impl(std::string_view label) override
    {
        if (label == "main")
            return &main_window_fake;
        if (label == "picker")
            return &picker_window_fake;
        return nullptr;
    }
    void emit_impl(std::string_view event, std::string const& payload_json) override
    {
        events.push_back({ std::string(event), payload_json });
    }
    void exit_impl(int) override { }
};

using quorvel::testing::TempFolder;

// The whole file; empty when it cannot be read.
inline std::string read_text(fs::path const& path)
{
    return quorvel::testing::read_file(path);
}

// Sets (or, with nullptr, unsets) an environment variable for the life of the object.
using EnvOverride = quorvel::testing::ScopedEnv;

// Calls a module's registered command as the page would, from `window_label`: the reply as
// compact JSON, or "error: <text>".
inline std::string call(TableModule const& module, std::string_view command, nlohmann::json args,
                        std::string window_label = "main")
{
    ModuleCommand const* found = module.find_command(command);
    if (found == nullptr)
        return "not registered";
    ModuleCall module_call { std::string(command), std::move(args), std::move(window_label), "quorvel-app://localhost" };
    auto reply = found->handler(module_call);
    return reply ? reply->dump() : "error: " + reply.error().message;
}

}
