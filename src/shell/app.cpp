// Routing of page requests and the platform-independent parts of the running application. A
// request is checked (launch key, app origin) before anything else looks at it; refusals say
// nothing about which check failed and are never logged, since the message carries the key.
#include "shell/app.hpp"

#include "shell/bridge.hpp"
#include "shell/dispatch.hpp"
#include "shell/page_script.hpp"

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <system_error>
#include <thread>
#include <type_traits>

namespace quorvel::shell {

namespace {

// Runs a handler and turns anything it throws into its error text, so no exception ever crosses
// a GLib callback.
template<typename Handler>
std::invoke_result_t<Handler> guarded(Handler&& handler)
{
    try {
        return handler();
    } catch (std::exception const& error) {
        return fail(error.what());
    } catch (...) {
        return fail("unknown failure");
    }
}

// The reply of a request refused before any command ran.
EncodedReply refusal(std::string text)
{
    return { false, std::move(text) };
}

bool is_module_command_name(std::string_view name)
{
    constexpr std::string_view PREFIX = "plugin:";
    if (!name.starts_with(PREFIX))
        return false;
    auto bar = name.find('|', PREFIX.size());
    return bar != std::string_view::npos && bar > PREFIX.size() && bar + 1 < name.size()
        && name.find('|', bar + 1) == std::string_view::npos;
}

}

App::App(AppParts parts, Context context)
    : m_parts(std::move(parts))
    , m_context(std::move(context))
    , m_origin(app_origin(m_context.page_scheme))
    , m_launch_key(generate_launch_key())
{
}

App::~App()
{
    m_command_worker.stop();
    m_worker.stop();
}

void App::missing_state(char const* type_name)
{
    std::fprintf(stderr, "[shell] managed state not registered: %s\n", type_name);
    std::abort();
}

Window* App::window(std::string_view label)
{
    return window_impl(label);
}

VoidResult App::emit(std::string_view event, nlohmann::ordered_json const& payload)
{
    if (!is_valid_event_name(event)) {
        std::fprintf(stderr, "[shell] event not sent: invalid event name\n");
        return fail("invalid event name");
    }
    auto payload_json = payload.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
    // An event from the command worker goes through the same queue as the worker's replies, so
    // the page gets it before the reply of the command that emitted it.
    if (m_command_worker.runs_here()) {
        dispatch([this, event = std::string(event), payload_json = std::move(payload_json)] {
            emit_impl(event, payload_json);
        });
        return {};
    }
    emit_impl(event, payload_json);
    return {};
}

void App::request_restart()
{
    m_restart_requested = true;
    exit_impl(RESTART_EXIT_CODE);
}

void App::exit(int code)
{
    exit_impl(code);
}

VoidResult App::add_module(std::unique_ptr<Module> module)
{
    if (auto initialised = module->initialise(*this); !initialised)
        return initialised;
    m_initialised_modules.push_back(module.get());
    m_added_modules.push_back(std::move(module));
    return {};
}

VoidResult App::register_command(std::string name, ModuleCommand command)
{
    if (!is_module_command_name(name))
        return fail("invalid module command name: " + name);
    if (!command.handler)
        return fail("module command without a handler: " + name);
    if (m_module_commands.contains(name))
        return fail("module command registered twice: " + name);
    m_module_commands.emplace(std::move(name), std::move(command));
    return {};
}

std::string App::page_uri(std::string_view path) const
{
    std::string uri = m_origin;
    if (!path.starts_with('/'))
        uri += '/';
    uri += path;
    return uri;
}

#ifdef QUORVEL_TEST_BUILD
// Test builds only: the start-up benchmark learns when the first bridge reply went out from a file
// named by QUORVEL_FIRST_REPLY_MARKER, created right after that reply.
PageReply App::marking_first_reply(PageReply reply)
{
    if (m_first_reply_marked)
        return reply;
    m_first_reply_marked = true;
    return [reply = std::move(reply)](EncodedReply answer) {
        reply(std::move(answer));
        if (char const* marker = std::getenv("QUORVEL_FIRST_REPLY_MARKER"); marker != nullptr && *marker != '\0') {
            if (std::FILE* file = std::fopen(marker, "w"))
                std::fclose(file);
        }
    };
}
#endif

void App::handle_page_message(std::optional<std::string_view> message_json, PageCaller const& caller,
                              PageReply reply)
{
#ifdef QUORVEL_TEST_BUILD
    reply = marking_first_reply(std::move(reply));
#endif
    if (!message_json) {
        reply(refusal(std::string(BRIDGE_REFUSAL)));
        return;
    }
    auto request = parse_page_request(*message_json);
    if (!request) {
        reply(refusal(request.error().message));
        return;
    }
    // The key proves the message comes from our own bridge script; the URI check keeps the
    // bridge to the app's own pages even if a foreign page could somehow post to the channel.
    if (!launch_keys_equal(m_launch_key, request->key) || !is_app_page(caller.page_uri, m_context.page_scheme)) {
        reply(refusal(std::string(BRIDGE_REFUSAL)));
        return;
    }
    route(std::move(*request), caller, std::move(reply));
}

// Window-manager changes are confirmed asynchronously, and the main loop keeps serving the page
// meanwhile. So a request runs only once the changes asked for before it have settled (a read
// sees them), and its reply waits for the changes it asked for itself (the page learns of a
// change once it is done), exactly as if each change had been waited for in place.
void App::route(PageRequest request, PageCaller const& caller, PageReply reply)
{
    when_windows_settled_impl([this, request = std::move(request), caller, reply = std::move(reply)]() mutable {
        run_command(request, caller, [this, reply = std::move(reply)](EncodedReply answer) mutable {
            when_windows_settled_impl([reply = std::move(reply), answer = std::move(answer)]() mutable {
                reply(std::move(answer));
            });
        });
    });
}

void App::run_command(PageRequest& request, PageCaller const& caller, PageReply reply)
{
    if (request.command.starts_with("plugin:")) {
        if (!m_context.is_allowed || !m_context.is_allowed(request.command, caller.window_label, m_origin)) {
            reply(refusal(request.command + " not allowed"));
            return;
        }
        auto found = m_module_commands.find(request.command);
        if (found == m_module_commands.end()) {
            reply(refusal(request.command + " not found"));
            return;
        }
        ModuleCall call { request.command, request.args, caller.window_label, m_origin };
        run_module_command(found->second, std::move(call), std::move(reply));
        return;
    }

    if (!m_parts.command_handler) {
        reply(refusal("command " + request.command + " not found"));
        return;
    }
    CommandOutcome outcome;
    try {
        outcome = m_parts.command_handler(*this, request.command, std::move(request.args));
    } catch (std::exception const& error) {
        outcome = Result<nlohmann::ordered_json>(fail(error.what()));
    } catch (...) {
        outcome = Result<nlohmann::ordered_json>(fail("unknown failure"));
    }
    if (!outcome) {
        reply(refusal("command " + request.command + " not found"));
        return;
    }
    if (auto* later = std::get_if<LaterAnswer>(&*outcome)) {
        when_windows_settled_impl([compute = std::move(later->compute), reply = std::move(reply)]() mutable {
            reply(encode_reply(guarded([&] { return compute(); })));
        });
        return;
    }
    if (auto* work = std::get_if<WorkerAnswer>(&*outcome)) {
        run_on_command_worker(std::move(work->compute), std::move(reply));
        return;
    }
    reply(encode_reply(std::get<Result<nlohmann::ordered_json>>(*outcome)));
}

// The reply (which holds the page's reply channel) only ever lives on the main thread: the job
// hands it on to dispatch() without calling or destroying it on the worker. Replies of jobs that
// end after the loop has stopped are never delivered and never destroyed off the main thread.
// dispatch() runs its work in the order it was queued, so the replies keep the jobs' order.
void App::run_on_command_worker(std::function<Result<JsonText>()> compute, PageReply reply)
{
    auto shared_reply = std::make_shared<PageReply>(std::move(reply));
    bool queued = m_command_worker.post([compute = std::move(compute), shared_reply]() mutable {
        auto result = encode_reply(guarded([&] { return compute(); }));
        dispatch([shared_reply = std::move(shared_reply), result = std::move(result)]() mutable {
            (*shared_reply)(std::move(result));
        });
    });
    if (!queued)
        (*shared_reply)(refusal("the application is shutting down"));
}

void App::run_module_command(ModuleCommand const& command, ModuleCall call, PageReply reply)
{
    if (command.execution == Execution::MainThread) {
        reply(encode_reply(guarded([&] { return command.handler(call); })));
        return;
    }
    if (command.execution == Execution::OwnThread) {
        // Detached: the process never waits for it at exit (the module cancels its work in
        // on_exit), and a reply dispatched after the loop has ended is never delivered.
        try {
            std::thread([handler = command.handler, call = std::move(call), reply]() mutable {
                auto result = encode_reply(guarded([&] { return handler(call); }));
                dispatch([reply = std::move(reply), result = std::move(result)]() mutable { reply(std::move(result)); });
            }).detach();
        } catch (std::system_error const& error) {
            reply(refusal(std::string("failed to start a thread: ") + error.what()));
        }
        return;
    }
    // The handler is copied into the job so that the registry may change meanwhile; the answer
    // goes back to the main thread, where the reply channel lives.
    bool queued = m_worker.post([handler = command.handler, call = std::move(call), reply]() mutable {
        auto result = encode_reply(guarded([&] { return handler(call); }));
        dispatch([reply = std::move(reply), result = std::move(result)]() mutable { reply(std::move(result)); });
    });
    if (!queued)
        reply(refusal("the application is shutting down"));
}

void App::register_builtin_commands()
{
    // Event subscriptions are checked against the permission set like any module command; the
    // page keeps the handlers, the core only validates the name.
    auto listen = [](ModuleCall const& call) -> Result<nlohmann::ordered_json> {
        auto event = call.args.find("event");
        auto handler = call.args.find("handler");
        if (event == call.args.end() || !event->is_string() || !is_valid_event_name(event->get<std::string>()))
            return fail("invalid event name");
        if (handler == call.args.end() || !handler->is_number_unsigned())
            return fail("invalid event handler id");
        return nlohmann::ordered_json(handler->get<std::uint64_t>());
    };
    auto unlisten = [](ModuleCall const& call) -> Result<nlohmann::ordered_json> {
        auto event = call.args.find("event");
        if (event == call.args.end() || !event->is_string() || !is_valid_event_name(event->get<std::string>()))
            return fail("invalid event name");
        return nlohmann::ordered_json(nullptr);
    };
    // The drag-region script's two window calls act on the calling page's own window.
    auto start_dragging = [this](ModuleCall const& call) -> Result<nlohmann::ordered_json> {
        Window* target = window(call.window_label);
        if (target == nullptr)
            return fail("window not found");
        if (auto started = target->start_dragging(); !started)
            return tl::unexpected(started.error());
        return nlohmann::ordered_json(nullptr);
    };
    auto toggle_maximize = [this](ModuleCall const& call) -> Result<nlohmann::ordered_json> {
        Window* target = window(call.window_label);
        if (target == nullptr)
            return fail("window not found");
        auto maximized = target->is_maximized();
        if (!maximized)
            return tl::unexpected(maximized.error());
        auto changed = *maximized ? target->unmaximize() : target->maximize();
        if (!changed)
            return tl::unexpected(changed.error());
        return nlohmann::ordered_json(nullptr);
    };

    struct Builtin {
        char const* name;
        ModuleHandler handler;
    };
    Builtin const builtins[] = {
        { "plugin:event|listen", listen },
        { "plugin:event|unlisten", unlisten },
        { "plugin:window|start_dragging", start_dragging },
        { "plugin:window|internal_toggle_maximize", toggle_maximize },
    };
    for (auto const& builtin : builtins) {
        auto registered = register_command(builtin.name, ModuleCommand { builtin.handler, Execution::MainThread });
        assert(registered);
        (void)registered;
    }
}

void App::initialise_modules()
{
    register_builtin_commands();
    for (auto& module : m_parts.modules) {
        if (auto initialised = module->initialise(*this); !initialised) {
            std::fprintf(stderr, "[shell] failed to initialise the %.*s module: %s\n",
                         static_cast<int>(module->name().size()), module->name().data(),
                         initialised.error().message.c_str());
            continue;
        }
        m_initialised_modules.push_back(module.get());
    }
}

SetupResult App::run_setup_hook()
{
    if (!m_parts.setup_hook)
        return {};
    try {
        return m_parts.setup_hook(*this);
    } catch (std::exception const& error) {
        return tl::unexpected(SetupFailure { error.what(), std::nullopt });
    }
}

std::string App::page_script(std::string_view window_label) const
{
    std::string script = bridge_script(m_launch_key, window_label);
    for (Module const* module : m_initialised_modules) {
        auto module_script = module->page_script();
        if (module_script.empty())
            continue;
        script += '\n';
        script += module_script;
        script += '\n';
    }
    return script;
}

void App::handle_second_instance(std::vector<std::string> const& arguments)
{
    for (Module* module : m_initialised_modules)
        module->on_second_instance(*this, arguments);
}

void App::shut_down()
{
    if (m_shut_down)
        return;
    m_shut_down = true;
    m_command_worker.stop();
    m_worker.stop();
    for (auto module = m_initialised_modules.rbegin(); module != m_initialised_modules.rend(); ++module)
        (*module)->on_exit(*this);
}

}
