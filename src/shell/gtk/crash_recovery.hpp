// What a window does when its page's web process dies (a crash, or the memory limit): it reloads
// the page a few times, and when the page keeps dying at once, it shows the crash panel in the
// page's place, from which the user reloads the page or closes the window.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>

typedef struct _GtkWidget GtkWidget;
typedef struct _WebKitWebView WebKitWebView;

namespace quorvel::shell::gtk {

class CrashPanel;

class CrashRecovery {
public:
    static constexpr int MAX_QUICK_RELOADS = 3;
    static constexpr auto QUICK_RELOAD_SPAN = std::chrono::seconds(30);

    // `stack` (a GtkStack) shows `web_view` or, once made, the panel; both belong to the window,
    // which calls window_gone() when it is destroyed. `close_window` runs on the panel's Close.
    CrashRecovery(GtkWidget* stack, WebKitWebView* web_view, std::function<void()> close_window);
    ~CrashRecovery();
    CrashRecovery(CrashRecovery const&) = delete;
    CrashRecovery& operator=(CrashRecovery const&) = delete;

    // The web process ended for `reason` (a WebKitWebProcessTerminationReason): reloads the page,
    // shows the panel after MAX_QUICK_RELOADS reloads within QUICK_RELOAD_SPAN, and leaves an end
    // the application asked for alone.
    void web_process_ended(int reason);
    void window_gone();

private:
    // Shows the crash panel in the page's place ("crashed", "went over its memory limit").
    void show_panel(std::string const& what_happened);
    void reload_as_asked();

    GtkWidget* m_stack;        // null once the window is gone
    WebKitWebView* m_web_view; // null once the window is gone
    std::function<void()> m_close_window;
    std::chrono::steady_clock::time_point m_span_start {}; // of the current run of quick reloads
    int m_quick_reloads = 0;
    std::unique_ptr<CrashPanel> m_panel; // made when the page keeps dying; its widget is in m_stack
};

}
