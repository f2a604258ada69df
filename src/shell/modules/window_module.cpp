// Each command finds its window, runs one Window operation and shapes the reply. Nothing here
// waits on the window manager beyond what the Window operations themselves do.
#include "shell/modules/window_module.hpp"

#include <cmath>

namespace quorvel::shell::modules {

namespace {

using Reply = Result<nlohmann::ordered_json>;
using WindowHandler = std::function<Reply(Window&, nlohmann::json const& args, MonitorSource const& monitors)>;

nlohmann::ordered_json position_json(PhysicalPosition position)
{
    // nlohmann builds an object from this list because each inner pair starts with a string.
    // ordered_json keeps the members as written, x before y.
    return { { "x", position.x }, { "y", position.y } };
}

nlohmann::ordered_json size_json(PhysicalSize size)
{
    return { { "width", size.width }, { "height", size.height } };
}

nlohmann::ordered_json monitor_json(Monitor const& monitor)
{
    // `name` is present even when the desktop does not know it, as null, so each monitor has the
    // same members. `primary` is not sent.
    return {
        { "name", monitor.name ? nlohmann::ordered_json(*monitor.name) : nlohmann::ordered_json(nullptr) },
        { "position", position_json(monitor.position) },
        { "size", size_json(monitor.size) },
        { "workArea",
          { { "position", position_json(monitor.work_area_position) }, { "size", size_json(monitor.work_area_size) } } },
        { "scaleFactor", monitor.scale_factor },
    };
}

// Passes an error through unchanged and calls `shape` on success alone, so the shaping functions
// never see a failed result.
template<typename T, typename Shape>
Reply reply_of(Result<T> const& result, Shape&& shape)
{
    if (!result)
        return tl::unexpected(result.error());
    return shape(*result);
}

// The two numbers of `value` named `first` and `second`, finite, and positive when `positive`.
Result<std::pair<double, double>> pair_argument(nlohmann::json const& args, char const* first, char const* second,
                                                bool positive)
{
    // The wanted form is spelt out from the arguments: for set_size it reads "{width, height} with
    // positive numbers", for set_position "{x, y} with numbers".
    std::string expected = std::string("{") + first + ", " + second + "} with " + (positive ? "positive " : "")
        + "numbers";
    // Built before the checks so that each of them returns the same message, whatever part of
    // `value` is wrong.
    auto invalid = fail("invalid argument `value`: expected " + expected);
    if (!args.is_object())
        return invalid;
    auto value = args.find("value");
    if (value == args.end() || !value->is_object())
        return invalid;
    auto a = value->find(first);
    auto b = value->find(second);
    // The two end() tests must come first: an iterator at the end may not be dereferenced.
    if (a == value->end() || b == value->end() || !a->is_number() || !b->is_number())
        return invalid;
    double x = a->get<double>();
    double y = b->get<double>();
    // isfinite is needed besides the sign test, because comparing NaN with 0 is false and would
    // let it through. With `positive` set, 0 is refused too; without it a position such as x =
    // -1920 is accepted.
    if (!std::isfinite(x) || !std::isfinite(y) || (positive && (x <= 0 || y <= 0)))
        return invalid;
    return std::pair { x, y };
}

Reply set_size(Window& window, nlohmann::json const& args, MonitorSource const&)
{
    auto size = pair_argument(args, "width", "height", true);
    if (!size)
        return tl::unexpected(size.error());
    return null_reply(window.set_size({ size->first, size->second }));
}

// Negative coordinates are allowed, since a monitor can lie to the left of or above the origin.
Reply set_position(Window& window, nlohmann::json const& args, MonitorSource const&)
{
    auto position = pair_argument(args, "x", "y", false);
    if (!position)
        return tl::unexpected(position.error());
    return null_reply(window.set_position({ position->first, position->second }));
}

Reply available_monitors(Window&, nlohmann::json const&, MonitorSource const& monitors)
{
    auto list = nlohmann::ordered_json::array();
    // The source is asked on each call, so the reply follows screens being plugged in or removed.
    // With no screens the reply is [].
    for (auto const& monitor : monitors())
        list.push_back(monitor_json(monitor));
    return list;
}

// Position and size are read from the window in physical pixels, the unit of the monitor list, so
// they are compared without scaling. With two 1920 by 1080 screens side by side, a 400 by 300
// window at x = 1800, y = 100 covers 120 * 300 = 36000 pixels of the left one and 280 * 300 =
// 84000 of the right one, which is chosen.
Reply current_monitor(Window& window, nlohmann::json const&, MonitorSource const& monitors)
{
    auto position = window.outer_position();
    if (!position)
        return tl::unexpected(position.error());
    auto size = window.outer_size();
    if (!size)
        return tl::unexpected(size.error());
    auto found = monitor_for(monitors(), *position, *size);
    // Null means there were no monitors to choose from; a window off every screen still gets the
    // nearest one.
    return found ? monitor_json(*found) : nlohmann::ordered_json(nullptr);
}

// Makes a handler for a command that reads one property: `query` returns a Result, and `shape`
// turns its value into JSON. Both are copied into the handler, and the call's arguments are
// ignored.
template<typename Query, typename Shape>
WindowHandler query(Query query, Shape shape)
{
    return [query, shape](Window& window, nlohmann::json const&, MonitorSource const&) {
        return reply_of(query(window), shape);
    };
}

// The counterpart for commands that change the window and have no value to report.
template<typename Action>
WindowHandler action(Action action)
{
    return [action](Window& window, nlohmann::json const&, MonitorSource const&) { return null_reply(action(window)); };
}

nlohmann::ordered_json bool_json(bool value)
{
    return nlohmann::ordered_json(value);
}

}

std::vector<NamedCommand> window_commands(WindowLookup windows, MonitorSource monitors)
{
    struct Entry {
        char const* command;
        WindowHandler handler;
    };
    // scale_factor is wrapped in a Result because its getter gives a plain number and reply_of
    // expects a Result.
    Entry const entries[] = {
        { "inner_size", query([](Window& w) { return w.inner_size(); }, size_json) },
        { "outer_size", query([](Window& w) { return w.outer_size(); }, size_json) },
        { "outer_position", query([](Window& w) { return w.outer_position(); }, position_json) },
        { "scale_factor", query([](Window& w) { return Result<double>(w.scale_factor()); },
                                [](double scale) { return nlohmann::ordered_json(scale); }) },
        { "is_maximized", query([](Window& w) { return w.is_maximized(); }, bool_json) },
        { "is_minimized", query([](Window& w) { return w.is_minimized(); }, bool_json) },
        { "is_always_on_top", query([](Window& w) { return w.is_always_on_top(); }, bool_json) },
        { "maximize", action([](Window& w) { return w.maximize(); }) },
        { "unmaximize", action([](Window& w) { return w.unmaximize(); }) },
        { "unminimize", action([](Window& w) { return w.unminimize(); }) },
        { "show", action([](Window& w) { return w.show(); }) },
        { "set_focus", action([](Window& w) { return w.focus(0); }) },
        { "set_size", set_size },
        { "set_position", set_position },
        { "available_monitors", available_monitors },
        { "current_monitor", current_monitor },
    };
    std::vector<NamedCommand> commands;
    for (auto const& entry : entries) {
        // The lookup, the monitor source and the entry's handler are copied in, as the local table
        // does not outlive this function.
        ModuleHandler handler = [windows, monitors, handler = entry.handler](ModuleCall const& call) -> Reply {
            std::string label = call.window_label;
            // The calling window is the default when `label` is absent. A label that is present
            // but not a string is an error, so a faulty call does not act on the wrong window.
            if (call.args.is_object() && call.args.contains("label")) {
                auto given = string_argument(call.args, "label");
                if (!given)
                    return tl::unexpected(given.error());
                label = std::move(*given);
            }
            // Looked up on every call and not kept, since a window may have been closed between
            // two calls.
            Window* window = windows(label);
            if (window == nullptr)
                return fail("window not found: " + label);
            return handler(*window, call.args, monitors);
        };
        // The main thread is required: the desktop's monitor list may be read from there alone.
        commands.push_back({ command_name("window", entry.command), ModuleCommand { std::move(handler), Execution::MainThread } });
    }
    return commands;
}

WindowModule::WindowModule(MonitorSource monitors)
    : m_monitors(std::move(monitors))
{
}

Result<std::vector<NamedCommand>> WindowModule::build_commands(App& app)
{
    // `app` is captured by reference and must outlive the commands. The monitor source is copied,
    // so the handlers do not refer back to this module.
    return window_commands([&app](std::string_view label) { return app.window(label); }, m_monitors);
}

}
