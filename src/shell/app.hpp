// The running application as commands, modules and the set-up hook see it: managed state, the
// windows, events to the page, the module command registry, restart and exit. The platform
// backend (shell/gtk) derives from it and supplies the *_impl hooks; everything that is the same
// on every platform (routing a page request, the launch key, permission checks, the worker, the
// exit sequence) lives here once.
//
// Threads: every method is for the main thread unless it says otherwise.
#pragma once

#include "shell/bridge.hpp"
#include "shell/context.hpp"
#include "shell/event_sink.hpp"
#include "shell/module.hpp"
#include "shell/state_registry.hpp"
#include "shell/window.hpp"
#include "shell/worker_queue.hpp"
#include "util/result.hpp"

#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <typeinfo>
#include <variant>
#include <vector>

namespace quorvel::shell {

// The exit code with which the event loop ends when a restart was requested; the process itself
// then relaunches the executable and exits with 0.
inline constexpr int RESTART_EXIT_CODE = 2147483647;

// An answer a command can give only once the window manager has acted on its requests (a state
// read back after a change): the shell calls `compute` when every window has settled.
struct LaterAnswer {
    std::function<Result<nlohmann::ordered_json>()> compute;
};

// An answer computed on the shell's command worker: one thread that runs these answers one at a
// time, in the order the page called their commands, so work that may wait (a database another
// program holds locked, a long read) never holds up the window. `compute` also writes the result
// as JSON text there (to_json_text, or record by record for a long list). Each reply reaches the
// page on the main thread after the replies of every earlier call answered this way. `compute`
// must not touch GTK/WebKit; events it emits are handed to the main thread (App::emit). At exit
// the calls already queued still run, and their replies are dropped.
struct WorkerAnswer {
    std::function<Result<JsonText>()> compute;
};
using CommandAnswer = std::variant<Result<nlohmann::ordered_json>, LaterAnswer, WorkerAnswer>;

// What the app's command handler answers: nothing when it does not know the command (the shell
// then refuses the call as not found), else the command's JSON result or its error text, now,
// (LaterAnswer) once the windows have settled, or (WorkerAnswer) from the command worker.
using CommandOutcome = std::optional<CommandAnswer>;

// The single handler of the app's own commands (everything that is not "plugin:..."). Called on
// the main thread, one request at a time. `args` is the page's argument value ({} when the page
// sent none; it may be any JSON value), handed over so that a WorkerAnswer can keep it without a
// copy. Exceptions it throws become the call's error text.
using CommandHandler = std::function<CommandOutcome(class App& app, std::string_view command, nlohmann::json args)>;

// What the user reads when start-up stops: a heading (also the dialog's title) and the lines
// below it.
struct StartFailureNotice {
    std::string heading;
    std::string detail;
};

// Why the set-up hook stopped start-up: `message` goes to standard error as it is; `notice`, when
// there is one, is then shown in a plain dialog, and the process exits once the user has closed it.
struct SetupFailure {
    std::string message;
    std::optional<StartFailureNotice> notice;
};
using SetupResult = tl::expected<void, SetupFailure>;

// Runs once on the main thread after the windows exist and before the page's first request is
// answered. A failure is fatal: the shell prints it, shows its notice, and the process exits
// with 101.
using SetupHook = std::function<SetupResult(class App& app)>;

// The calling page of one bridge message, as the backend knows it.
struct PageCaller {
    std::string window_label;
    std::string page_uri; // the web view's current URI when the message arrived
};

// Receives the one answer to a page request (on the main thread), as the bridge script gets it.
using PageReply = std::function<void(EncodedReply)>;

// The pieces Builder collects; the backend hands them to App's constructor.
struct AppParts {
    StateRegistry states;
    std::vector<std::unique_ptr<Module>> modules;
    CommandHandler command_handler;
    SetupHook setup_hook;
};

class App : public EventSink {
public:
    App(App const&) = delete;
    App& operator=(App const&) = delete;
    ~App() override;

    // Managed state by type; any thread. state<T>() is for states the builder always registers:
    // asking for one that was not registered is a programming error that stops the process with a
    // message (never a null dereference).
    template<typename T>
    [[nodiscard]] T& state() const
    {
        T* found = m_parts.states.find<T>();
        if (found == nullptr)
            missing_state(typeid(T).name());
        return *found;
    }
    template<typename T>
    [[nodiscard]] T* find_state() const { return m_parts.states.find<T>(); }

    // The web-view window with this label, or nullptr.
    [[nodiscard]] Window* window(std::string_view label);
    [[nodiscard]] Window* main_window() { return window("main"); }

    // Sends `event` with `payload` to every web view. The payload crosses as JSON data (compact;
    // invalid UTF-8 replaced), never as script text. Event names are letters, digits and "-/:_";
    // any other name is dropped with a message on standard error and the error "invalid event
    // name". Callers that send a fixed, valid name may ignore the result. Main thread, or the
    // command worker (a WorkerAnswer): from there the event is handed to the main thread, where it
    // reaches the page before the reply of the command that emitted it.
    VoidResult emit(std::string_view event, nlohmann::ordered_json const& payload) override;

    // Ends the event loop with RESTART_EXIT_CODE; the shell then gives up its single-instance
    // name, starts the executable captured at launch again with the same arguments, and the old
    // process exits with 0.
    void request_restart();
    // Ends the event loop; the process exits with `code`.
    void exit(int code);

    // Adds a module while running (the set-up hook adds the updater this way): initialises it at
    // once. Fails with the module's own error; the module is then dropped.
    [[nodiscard]] VoidResult add_module(std::unique_ptr<Module> module);

    // Registers a page-callable module command. `name` must be "plugin:<module>|<command>" and
    // not registered yet.
    [[nodiscard]] VoidResult register_command(std::string name, ModuleCommand command);

    [[nodiscard]] Context const& context() const { return m_context; }
    // The page's own origin, e.g. "quorvel-app://localhost".
    [[nodiscard]] std::string const& origin() const { return m_origin; }
    // The whole-page URI of `path` on the app origin ("quorvel-app://localhost" + path).
    [[nodiscard]] std::string page_uri(std::string_view path) const;

    // Backend entry: one bridge message of a page (its JSON text, or nullopt when the posted value
    // had no JSON form). Checks the launch key and the caller's origin, then routes the request:
    // "plugin:..." to the module registry (after the permission check), anything else to the
    // command handler. `reply` is called exactly once, on the main thread, possibly later.
    void handle_page_message(std::optional<std::string_view> message_json, PageCaller const& caller,
                             PageReply reply);

protected:
    App(AppParts parts, Context context);

    // Initialises the modules given to the builder, in order. Call once when the loop is ready.
    void initialise_modules();
    // Runs the set-up hook (once). Anything it throws becomes a failure without a notice.
    [[nodiscard]] SetupResult run_setup_hook();
    // The script every page of the app origin gets at document start: the bridge (holding the
    // launch key in a closure), the drag-region handler, then each module's page script.
    [[nodiscard]] std::string page_script(std::string_view window_label) const;
    // After the loop has ended: drains the command worker (the commands the page called before
    // exit complete; their replies are dropped) and the modules' worker, then lets modules write
    // out, in reverse order.
    void shut_down();
    [[nodiscard]] bool restart_requested() const { return m_restart_requested; }
    // Second launch handed over its arguments.
    void handle_second_instance(std::vector<std::string> const& arguments);

    [[nodiscard]] virtual Window* window_impl(std::string_view label) = 0;
    virtual void emit_impl(std::string_view event, std::string const& payload_json) = 0;
    virtual void exit_impl(int code) = 0;
    // Calls `then` once every window has settled (Window::when_settled); at once by default.
    virtual void when_windows_settled_impl(std::function<void()> then) { then(); }

private:
    [[noreturn]] static void missing_state(char const* type_name);
    [[nodiscard]] PageReply marking_first_reply(PageReply reply);
    void route(struct PageRequest request, PageCaller const& caller, PageReply reply);
    void run_command(struct PageRequest& request, PageCaller const& caller, PageReply reply);
    void run_on_command_worker(std::function<Result<JsonText>()> compute, PageReply reply);
    void run_module_command(ModuleCommand const& command, ModuleCall call, PageReply reply);
    void register_builtin_commands();

    AppParts m_parts;
    Context m_context;
    std::string m_origin;
    std::string m_launch_key;                                 // never logged, never stored
    std::map<std::string, ModuleCommand, std::less<>> m_module_commands;
    std::vector<Module*> m_initialised_modules;               // in initialisation order
    std::vector<std::unique_ptr<Module>> m_added_modules;     // added while running
    WorkerQueue m_worker;                                     // asynchronous module commands
    WorkerQueue m_command_worker;                             // WorkerAnswers of the app's commands
    bool m_restart_requested = false;
    bool m_shut_down = false;
    bool m_first_reply_marked = false; // test builds: the benchmark's marker was armed
};

}
