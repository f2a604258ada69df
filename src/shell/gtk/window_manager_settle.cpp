// Window-manager requests are asynchronous on X11: the window manager may take a few round trips
// to change _NET_WM_STATE, or never do it (a bare X server has no window manager at all). The
// callers who must see the result (a command answering the state it set) wait here on the main
// loop, never in a blocking loop, and at most CONFIRMATION_WAIT.
#include "shell/gtk/window_manager_settle.hpp"

#include <gtk/gtk.h>

#include <algorithm>
#include <cassert>

namespace quorvel::shell::gtk {

namespace {

GdkWindow* gdk_window_of(GtkWidget* window)
{
    return window == nullptr ? nullptr : gtk_widget_get_window(window);
}

bool is_mapped(GdkWindow* window)
{
    return window != nullptr && (gdk_window_get_state(window) & GDK_WINDOW_STATE_WITHDRAWN) == 0
        && gdk_window_is_visible(window);
}

}

Result<bool> read_window_manager_flag(GtkWidget* widget, bool WindowManagerState::*flag, int gdk_state_bit)
{
    GdkWindow* window = gdk_window_of(widget);
    if (window == nullptr)
        return fail("window is closed");
    if (!is_mapped(window))
        return (gdk_window_get_state(window) & gdk_state_bit) != 0;
    auto state = read_window_manager_state(window);
    if (!state)
        return fail("not an X11 window");
    return (*state).*flag;
}

WindowManagerSettle::WindowManagerSettle(GtkWidget* window)
    : m_window(window)
{
}

WindowManagerSettle::~WindowManagerSettle()
{
    stop_timer();
}

VoidResult WindowManagerSettle::request(void (*send)(GtkWindow*), bool WindowManagerState::*flag, bool wanted)
{
    if (m_phase == Phase::Gone)
        return fail("window is closed");
    send(GTK_WINDOW(m_window));
    gdk_display_flush(gtk_widget_get_display(m_window));
    if (is_mapped(gdk_window_of(m_window))) {
        m_expected.push_back({ flag, wanted, std::chrono::steady_clock::now() + CONFIRMATION_WAIT });
        if (m_phase == Phase::Idle) {
            m_timer = g_timeout_add(static_cast<guint>(POLL_INTERVAL.count()), on_poll, this);
            m_phase = Phase::Waiting;
        }
    }
    assert_phase();
    return {};
}

void WindowManagerSettle::when_settled(std::function<void()> then)
{
    m_callbacks.push_back(std::move(then));
    run_callbacks();
}

void WindowManagerSettle::window_gone()
{
    m_window = nullptr;
    stop_timer();
    m_expected.clear();
    m_phase = Phase::Gone;
    assert_phase();
    run_callbacks();
}

int WindowManagerSettle::on_poll(void* self)
{
    auto* settle = static_cast<WindowManagerSettle*>(self);
    assert(settle->m_phase == Phase::Waiting);
    auto state = read_window_manager_state(gdk_window_of(settle->m_window));
    auto now = std::chrono::steady_clock::now();
    std::erase_if(settle->m_expected, [&](Expectation const& expected) {
        return !state || (*state).*expected.flag == expected.wanted || now >= expected.deadline;
    });
    bool keep = !settle->m_expected.empty();
    if (!keep) {
        settle->m_timer = 0; // returning G_SOURCE_REMOVE ends the source
        settle->m_phase = Phase::Idle;
    }
    settle->assert_phase();
    settle->run_callbacks();
    return keep ? G_SOURCE_CONTINUE : G_SOURCE_REMOVE;
}

// Runs the waiting callbacks in order while nothing is pending; a callback that asks for a new
// change makes the rest wait for that one too.
void WindowManagerSettle::run_callbacks()
{
    if (m_running_callbacks)
        return;
    m_running_callbacks = true;
    while (m_phase != Phase::Waiting && !m_callbacks.empty()) {
        auto then = std::move(m_callbacks.front());
        m_callbacks.pop_front();
        then();
    }
    m_running_callbacks = false;
}

void WindowManagerSettle::stop_timer()
{
    if (m_timer != 0) {
        g_source_remove(m_timer);
        m_timer = 0;
    }
}

void WindowManagerSettle::assert_phase() const
{
    switch (m_phase) {
    case Phase::Idle:
        assert(m_expected.empty() && m_timer == 0 && m_window != nullptr);
        break;
    case Phase::Waiting:
        assert(!m_expected.empty() && m_timer != 0 && m_window != nullptr);
        break;
    case Phase::Gone:
        assert(m_expected.empty() && m_timer == 0 && m_window == nullptr);
        break;
    }
}

}
