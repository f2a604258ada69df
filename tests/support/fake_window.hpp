// The one fake window of the native tests: a window with a window manager that does what it is
// asked at once (unless told not to). It records every call made on it, answers the queries from
// its public fields, and makes a chosen method fail with a chosen text.
#pragma once

#include "shell/window.hpp"

#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace quorvel::testing {

class FakeWindow final : public shell::Window {
public:
    explicit FakeWindow(std::string label = "main")
        : m_label(std::move(label))
    {
    }

    // A window labelled "main" whose frame is at `at` with the size `frame`, on a screen
    // of `screen_size` (physical pixels).
    static FakeWindow framed(shell::PhysicalPosition at, shell::PhysicalSize frame, shell::PhysicalSize screen_size)
    {
        FakeWindow window;
        window.position = at;
        window.outer = frame;
        window.screen = screen_size;
        return window;
    }

    // What the queries answer; the requests change the flags when `confirms` is set.
    shell::PhysicalPosition position {};
    shell::PhysicalSize outer { 400, 600 };
    shell::PhysicalSize inner { 400, 600 };
    std::optional<shell::PhysicalSize> screen; // none: the screen size is unknown
    double scale = 1.0;
    bool on_top = false;
    bool maximized = false;
    bool minimized = false;
    bool dragging = false;
    int closed = 0;
    // False: requests are recorded but never take effect, as on an X server without a window
    // manager.
    bool confirms = true;
    // A method's name → the error text that method answers (after recording the call).
    std::map<std::string, std::string, std::less<>> failures;
    // Every call but label() and scale_factor(), in order: the method's name, then its values
    // ("is_minimized", "focus 777", "set_size 520.0x680.5", "set_always_on_top 1").
    std::vector<std::string> calls;

    std::string_view label() const override { return m_label; }
    Result<bool> is_always_on_top() override { return answer("is_always_on_top", on_top); }
    VoidResult set_always_on_top(bool value) override
    {
        return change("set_always_on_top " + std::to_string(value), [&] { on_top = value; });
    }
    VoidResult minimize() override
    {
        return change("minimize", [&] { minimized = true; });
    }
    Result<bool> is_minimized() override { return answer("is_minimized", minimized); }
    VoidResult unminimize() override
    {
        return change("unminimize", [&] { minimized = false; });
    }
    VoidResult maximize() override
    {
        return change("maximize", [&] { maximized = true; });
    }
    VoidResult unmaximize() override
    {
        return change("unmaximize", [&] { maximized = false; });
    }
    Result<bool> is_maximized() override { return answer("is_maximized", maximized); }
    VoidResult close() override
    {
        return change("close", [&] { ++closed; });
    }
    VoidResult show() override { return change("show", [] { }); }
    VoidResult focus(std::uint32_t timestamp) override { return change("focus " + std::to_string(timestamp), [] { }); }
    Result<shell::PhysicalPosition> outer_position() override { return answer("outer_position", position); }
    Result<shell::PhysicalSize> outer_size() override { return answer("outer_size", outer); }
    Result<shell::PhysicalSize> inner_size() override { return answer("inner_size", inner); }
    Result<shell::PhysicalSize> screen_size() override
    {
        if (!screen) {
            calls.emplace_back("screen_size");
            return fail("screen size unknown");
        }
        return answer("screen_size", *screen);
    }
    double scale_factor() override { return scale; }
    VoidResult set_size(shell::LogicalSize size) override
    {
        return change("set_size " + number(size.width) + "x" + number(size.height), [] { });
    }
    VoidResult set_position(shell::LogicalPosition at) override
    {
        return change("set_position " + number(at.x) + "," + number(at.y), [] { });
    }
    // Succeeds as if a button were held on the page (the shell's tests drag this way).
    VoidResult start_dragging() override
    {
        return change("start_dragging", [&] { dragging = true; });
    }
    VoidResult apply_vibrancy() override
    {
        calls.emplace_back("apply_vibrancy");
        return fail("not supported on this platform");
    }

private:
    static std::string number(double value) { return nlohmann::json(value).dump(); }

    // The method's name is the call's first word.
    std::optional<std::string> failure_of(std::string const& call) const
    {
        auto found = failures.find(call.substr(0, call.find(' ')));
        return found == failures.end() ? std::nullopt : std::optional<std::string>(found->second);
    }
    template<typename T>
    Result<T> answer(std::string call, T const& value)
    {
        calls.push_back(std::move(call));
        if (auto failure = failure_of(calls.back()))
            return fail(*failure);
        return value;
    }
    VoidResult change(std::string call, std::function<void()> const& take_effect)
    {
        calls.push_back(std::move(call));
        if (auto failure = failure_of(calls.back()))
            return fail(*failure);
        if (confirms)
            take_effect();
        return {};
    }

    std::string m_label;
};

}
