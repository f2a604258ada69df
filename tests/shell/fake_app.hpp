// A running application without GTK for tests of the shell core and the set-up hook: the shared
// fake window, events and exit codes kept in memory, and the page's launch key read
// back from the script the page would get.
#pragma once

#include "shell/app.hpp"
#include "support/fake_window.hpp"

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace quorvel::shell::testing {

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

    quorvel::testing::FakeWindow window;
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
    SetupResult set_up() { return run_setup_hook(); }

    // Sends one message as the page at `uri` would, and returns the reply it gets.
    std::optional<Result<nlohmann::ordered_json>> send(nlohmann::json const& message,
                                                       std::string uri = "quorvel-app://localhost/")
    {
        std::optional<Result<nlohmann::ordered_json>> reply;
        std::string text = message.dump();
        handle_page_message(std::string_view(text), PageCaller { "main", std::move(uri) },
                            [&reply](EncodedReply answer) { reply = decoded(answer); });
        return reply;
    }
    std::optional<Result<nlohmann::ordered_json>> invoke(std::string command, nlohmann::json args = nlohmann::json::object())
    {
        return send({ { "key", launch_key() }, { "cmd", std::move(command) }, { "args", std::move(args) } });
    }

    // A reply as the page reads it: the result's JSON text parsed, or the error text.
    static Result<nlohmann::ordered_json> decoded(EncodedReply const& reply)
    {
        if (!reply.ok)
            return fail(reply.text);
        return nlohmann::ordered_json::parse(reply.text);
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
