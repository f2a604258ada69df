// What the module tests share: an App with a scripted window that records what the modules ask
// of it and the events they send, a temporary folder, and calling a registered command by name.
#pragma once

#include "app/commands/app_paths.hpp"
#include "shell/app.hpp"
#include "shell/modules/module_table.hpp"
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

class FakeWindow final : public Window {
public:
    explicit FakeWindow(std::string label)
        : m_label(std::move(label))
    {
    }

    PhysicalPosition position { 100, 50 };
    PhysicalSize inner { 800, 1200 };
    PhysicalSize outer { 800, 1200 };
    double scale = 2.0;
    bool maximized = false;
    bool minimized = false;
    bool on_top = false;
    std::vector<std::string> calls; // the changes asked for, e.g. "set_size 400x530"

    std::string_view label() const override { return m_label; }
    Result<bool> is_always_on_top() override { return on_top; }
    VoidResult set_always_on_top(bool value) override { return record("set_always_on_top " + std::to_string(value)); }
    VoidResult minimize() override { return record("minimize"); }
    Result<bool> is_minimized() override { return minimized; }
    VoidResult unminimize() override { return record("unminimize"); }
    VoidResult maximize() override { return record("maximize"); }
    VoidResult unmaximize() override { return record("unmaximize"); }
    Result<bool> is_maximized() override { return maximized; }
    VoidResult close() override { return record("close"); }
    VoidResult show() override { return record("show"); }
    VoidResult focus(std::uint32_t) override { return record("focus"); }
    Result<PhysicalPosition> outer_position() override { return position; }
    Result<PhysicalSize> outer_size() override { return outer; }
    Result<PhysicalSize> inner_size() override { return inner; }
    double scale_factor() override { return scale; }
    VoidResult set_size(LogicalSize size) override
    {
        return record("set_size " + number(size.width) + "x" + number(size.height));
    }
    VoidResult set_position(LogicalPosition at) override
    {
        return record("set_position " + number(at.x) + "," + number(at.y));
    }
    VoidResult start_dragging() override { return fail("no button held"); }
    VoidResult apply_vibrancy() override { return fail("not supported on this platform"); }

private:
    static std::string number(double value) { return nlohmann::json(value).dump(); }
    VoidResult record(std::string call)
    {
        calls.push_back(std::move(call));
        return {};
    }
    std::string m_label;
};

struct SentEvent {
    std::string event;
    std::string payload_json;
};

// An App with the windows "main" and "picker" and the AppPaths state for `data_dir`.
class FakeApp final : public App {
public:
    explicit FakeApp(fs::path const& data_dir, Context context = {})
        : App(parts(data_dir), std::move(context))
    {
    }

    FakeWindow main_window_fake { "main" };
    FakeWindow picker_window_fake { "picker" };
    std::vector<SentEvent> events;

private:
    static AppParts parts(fs::path const& data_dir)
    {
        AppParts parts;
        parts.states.manage(std::make_shared<app::AppPaths>(app::AppPaths { data_dir }));
        return parts;
    }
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
