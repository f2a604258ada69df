// A running application without GTK for tests of the shell core and the set-up hook: a window that
// records what it is asked, events and exit codes kept in memory, and the page's launch key read
// back from the script the page would get.
#pragma once

#include "shell/app.hpp"

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace quorvel::shell::testing {

class RecordingWindow final : public Window {
public:
    bool on_top = false;
    bool maximized = false;
    bool dragging = false;
    std::optional<std::string> pin_failure; // set_always_on_top fails with this text

    std::string_view label() const override { return "main"; }
    Result<bool> is_always_on_top() override { return on_top; }
    VoidResult set_always_on_top(bool value) override
    {
        if (pin_failure)
            return fail(*pin_failure);
        on_top = value;
        return {};
    }
    VoidResult minimize() override { return {}; }
    Result<bool> is_minimized() override { return false; }
    VoidResult unminimize() override { return {}; }
    VoidResult maximize() override
    {
        maximized = true;
        return {};
    }
    VoidResult unmaximize() override
    {
        maximized = false;
        return {};
    }
    Result<bool> is_maximized() override { return maximized; }
    VoidResult close() override { return {}; }
    VoidResult show() override { return {}; }
    VoidResult focus(std::uint32_t) override { return {}; }
    Result<PhysicalPosition> outer_position() override { return PhysicalPosition {}; }
    Result<PhysicalSize> outer_size() override { return PhysicalSize { 400, 600 }; }
    Result<PhysicalSize> inner_size() override { return PhysicalSize { 400, 600 }; }
    double scale_factor() override { return 1.0; }
    VoidResult set_size(LogicalSize) override { return {}; }
    VoidResult set_position(LogicalPosition) override { return {}; }
    VoidResult start_dragging() override
    {
        dragging = true;
        return {};
    }
    VoidResult apply_vibrancy() override { return fail("not supported on this platform"); }
};

inline Context test_context()
{
    Context context;
    context.identifier = "app.quorvel.test";
    context.product_name = "Quorvel";
    context.version = "0.6.15";
    context.page_scheme = "quorvel-app";
    context.is_allowed = [](std::string_view command, std::string_view window, std::string_view origin) {
        return window == "main" && origin == "quorvel-app://localhost" && command != "plugin:window|close";
    };
    return context;
}

class FakeApp final : public App {
public:
    explicit FakeApp(AppParts parts = {}, Context context = test_context(), bool with_window = true)
        : App(std::move(parts), std::move(context))
        , m_with_window(with_window)
    {
        initialise_modules();
    }

    RecordingWindow window;
    std::vector<std::pair<std::string, std::string>> emitted; // event, payload JSON
    std::optional<int> exit_code;

    // The key the page's script carries, as the page would get it.
    std::string launch_key() const
    {
        std::string script = page_script("main");
        auto open = script.rfind("})(\"");
        return script.substr(open + 4, 64);
    }

    std::string script(std::string_view label) const { return page_script(label); }
    bool restarting() const { return restart_requested(); }
    void finish() { shut_down(); }
    VoidResult set_up() { return run_setup_hook(); }

    // Sends one message as the page at `uri` would, and returns the reply it gets.
    std::optional<Result<nlohmann::ordered_json>> send(nlohmann::json const& message,
                                                       std::string uri = "quorvel-app://localhost/")
    {
        std::optional<Result<nlohmann::ordered_json>> reply;
        std::string text = message.dump();
        handle_page_message(std::string_view(text), PageCaller { "main", std::move(uri) },
                            [&reply](Result<nlohmann::ordered_json> answer) { reply = std::move(answer); });
        return reply;
    }
    std::optional<Result<nlohmann::ordered_json>> invoke(std::string command, nlohmann::json args = nlohmann::json::object())
    {
        return send({ { "key", launch_key() }, { "cmd", std::move(command) }, { "args", std::move(args) } });
    }

private:
    Window* window_impl(std::string_view label) override
    {
        return m_with_window && label == "main" ? &window : nullptr;
    }
    void emit_impl(std::string_view event, std::string const& payload_json) override
    {
        emitted.emplace_back(std::string(event), payload_json);
    }
    void exit_impl(int code) override { exit_code = code; }

    bool m_with_window;
};

}
