// A top-level GTK window holding one WebKit web view: the window of the configuration, the page's
// bridge channel, the navigation rule and the Window operations on X11.
#pragma once

#include "shell/app.hpp"
#include "shell/context.hpp"
#include "shell/window.hpp"
#include "shell/gtk/gobject_ptr.hpp"
#include "shell/gtk/x11_window_state.hpp"

#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <vector>
#include <string>
#include <string_view>

typedef struct _GtkApplication GtkApplication;
typedef struct _GtkWidget GtkWidget;
typedef struct _GtkWindow GtkWindow;
typedef struct _WebKitWebContext WebKitWebContext;
typedef struct _WebKitWebView WebKitWebView;
typedef struct _WebKitUserContentManager WebKitUserContentManager;
typedef union _GdkEvent GdkEvent;

namespace quorvel::shell::gtk {

class CrashPanel;

class WebViewWindow final : public Window {
public:
    // Creates the window and its web view (not yet showing any page) and shows it when the
    // definition says visible. `automation`: the web view is created as controlled by automation.
    WebViewWindow(App& app, WindowDefinition definition, WebKitWebContext* context, GtkApplication* application,
                  bool automation);
    ~WebViewWindow() override;
    WebViewWindow(WebViewWindow const&) = delete;
    WebViewWindow& operator=(WebViewWindow const&) = delete;

    // Gives the window `icon` (straight RGBA) in the usual sizes; an icon whose pixels do not
    // match its size is ignored.
    void set_icon(WindowIcon const& icon);
    // Adds the document-start script (top frame, app origin only) and loads `uri`.
    void load_page(std::string const& script, std::string const& uri);
    // Hands one event to the page's listeners; a window that is gone is skipped.
    void deliver_event(std::string_view event, std::string const& payload_json);

    [[nodiscard]] bool is_open() const { return m_window != nullptr; }
    [[nodiscard]] WebKitWebView* web_view() const { return m_web_view; }
    void destroy();

    [[nodiscard]] std::string_view label() const override { return m_definition.label; }
    void when_settled(std::function<void()> then) override;
    // The page's path on the app origin this window starts on.
    [[nodiscard]] std::string const& start_path() const { return m_definition.start_path; }
    [[nodiscard]] Result<bool> is_always_on_top() override;
    [[nodiscard]] VoidResult set_always_on_top(bool on_top) override;
    [[nodiscard]] VoidResult minimize() override;
    [[nodiscard]] Result<bool> is_minimized() override;
    [[nodiscard]] VoidResult unminimize() override;
    [[nodiscard]] VoidResult maximize() override;
    [[nodiscard]] VoidResult unmaximize() override;
    [[nodiscard]] Result<bool> is_maximized() override;
    [[nodiscard]] VoidResult close() override;
    [[nodiscard]] VoidResult show() override;
    [[nodiscard]] VoidResult focus(std::uint32_t timestamp) override;
    [[nodiscard]] Result<PhysicalPosition> outer_position() override;
    [[nodiscard]] Result<PhysicalSize> outer_size() override;
    [[nodiscard]] Result<PhysicalSize> screen_size() override;
    [[nodiscard]] Result<PhysicalSize> inner_size() override;
    [[nodiscard]] double scale_factor() override;
    [[nodiscard]] VoidResult set_size(LogicalSize size) override;
    [[nodiscard]] VoidResult set_position(LogicalPosition position) override;
    [[nodiscard]] VoidResult start_dragging() override;
    [[nodiscard]] VoidResult apply_vibrancy() override;

private:
    static void on_destroy(GtkWidget*, void* self);
    static int on_button_press(GtkWidget*, GdkEvent* event, void* self);
    static int on_button_release(GtkWidget*, GdkEvent* event, void* self);
    static int on_script_message(WebKitUserContentManager*, void* value, void* reply, void* self);
    static int on_decide_policy(WebKitWebView*, void* decision, int type, void* self);
    static GtkWidget* on_create(WebKitWebView*, void* action, void* self);
    static void on_close_request(WebKitWebView*, void* self);
    static int on_delete_request(GtkWidget*, GdkEvent* event, void* self);
    static int on_configure(GtkWidget*, GdkEvent* event, void* self);
    static void on_web_process_terminated(WebKitWebView* web_view, int reason, void* self);

    static int on_settle_timer(void* self);

    // Shows the crash panel in the page's place ("crashed", "went over its memory limit").
    void show_crash_panel(std::string const& what_happened);
    void reload_after_crashes();

    void forget_press();
    void run_settled_callbacks();
    [[nodiscard]] Result<bool> read_state_flag(bool WindowManagerState::*flag, int gdk_state_bit);
    [[nodiscard]] VoidResult request_state(void (*request)(GtkWindow*), bool WindowManagerState::*flag, bool wanted);

    App& m_app;
    WindowDefinition m_definition;
    GtkWidget* m_window = nullptr;                   // owned by GTK (a toplevel); null once destroyed
    GtkWidget* m_stack = nullptr;                    // child of m_window: the page or the crash panel
    WebKitWebView* m_web_view = nullptr;             // child of m_stack
    GObjectPtr<WebKitUserContentManager> m_content;  // our own reference
    GdkEvent* m_held_press = nullptr;                // copy of the press still held on the page
    PhysicalSize m_reported_size {};                 // last size/position told to the page
    PhysicalPosition m_reported_position {};
    std::chrono::steady_clock::time_point m_reload_span_start {}; // reloads after a dead web process
    int m_quick_reloads = 0;
    std::unique_ptr<CrashPanel> m_crash_panel;       // made when the page keeps dying; its widget is in m_stack
    bool m_close_approved = false; // close() was called: the next delete-event closes the window

    // A window-manager state change asked for and not yet seen in _NET_WM_STATE.
    struct Expectation {
        bool WindowManagerState::*flag;
        bool wanted;
        std::chrono::steady_clock::time_point deadline;
    };
    std::vector<Expectation> m_expected;
    std::deque<std::function<void()>> m_settled_callbacks; // when_settled() callers, in order
    unsigned m_settle_timer = 0;                           // GLib source polling the state
    bool m_running_settled = false;
};

}
