// Shell modules: bundles of page-callable commands named "plugin:<module>|<command>" (key-value
// store, notification, opener, ...). A module registers its commands when the application starts
// (or when it is added later, like the updater); every call is checked against the permission set
// before its handler runs.
#pragma once

#include "util/result.hpp"

#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

namespace quorvel::shell {

class App;

// One call of a module command by the page.
struct ModuleCall {
    std::string command;      // the full name, "plugin:store|load"
    nlohmann::json args;      // the page's argument object ({} when it sent none)
    std::string window_label; // the calling window
    std::string origin;       // the calling page's origin, e.g. "quorvel-app://localhost"
};

// Where a module command runs.
enum class Execution {
    MainThread, // synchronous, on the main thread (may use GTK through the shell's interfaces)
    Worker,     // on the shell's worker thread, one call at a time in arrival order; must not
                // touch GTK/WebKit (use dispatch() for that)
    OwnThread,  // on a thread of its own, for long blocking work (the updater's network calls)
                // that must not hold up the worker; same rules as Worker, and the module must make
                // it end promptly once on_exit has been called
};

// Answers one call with the JSON reply or an error text (which rejects the page's promise with
// that plain string). Thrown exceptions become their what() text.
using ModuleHandler = std::function<Result<nlohmann::ordered_json>(ModuleCall const& call)>;

// The reply of a command that answers nothing: null when `done` holds, else its error.
[[nodiscard]] inline Result<nlohmann::ordered_json> null_reply(VoidResult const& done)
{
    if (!done)
        return tl::unexpected(done.error());
    return nlohmann::ordered_json(nullptr);
}

struct ModuleCommand {
    ModuleHandler handler;
    Execution execution = Execution::MainThread;
};

class Module {
public:
    virtual ~Module() = default;

    // The module's name in its commands ("store" for "plugin:store|load").
    [[nodiscard]] virtual std::string_view name() const = 0;

    // Called once on the main thread when the event loop is ready, before the window exists (or
    // at once for a module added while running). Registers the module's commands through
    // App::register_command. A failure leaves the module out.
    [[nodiscard]] virtual VoidResult initialise(App& app) = 0;

    // Script text the page gets at document start after the shell's own bridge script (top frame,
    // app origin only), e.g. a binding under window.__QUORVEL_SHELL__.plugins. It may use only the
    // public bridge (invoke/listen); it never sees the launch key. Constant text of the module's
    // own source, never built from data.
    [[nodiscard]] virtual std::string_view page_script() const { return {}; }

    // A second launch of the program handed its arguments (argv[0] first) to this instance.
    virtual void on_second_instance(App&, std::vector<std::string> const& /*arguments*/) { }

    // Called once on the main thread after the event loop has ended and the worker has drained,
    // in reverse order of initialisation (the key-value store writes its files here).
    virtual void on_exit(App&) { }
};

}
