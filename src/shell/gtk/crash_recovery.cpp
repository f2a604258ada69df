// Without a reload the window would show the dead page's last picture forever and take no input.
// The page reloads from the app origin, keeping the bridge script; a page that keeps dying at once
// is not reloaded in a tight loop.
#include "shell/gtk/crash_recovery.hpp"

#include "shell/gtk/crash_panel.hpp"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

namespace quorvel::shell::gtk {

CrashRecovery::CrashRecovery(GtkWidget* stack, WebKitWebView* web_view, std::function<void()> close_window)
    : m_stack(stack)
    , m_web_view(web_view)
    , m_close_window(std::move(close_window))
{
}

CrashRecovery::~CrashRecovery() = default;

void CrashRecovery::window_gone()
{
    m_stack = nullptr;
    m_web_view = nullptr;
}

void CrashRecovery::web_process_ended(int reason)
{
    char const* cause = reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT ? "exceeded its memory limit"
        : reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API                   ? "was ended by the application"
                                                                           : "crashed";
    auto now = std::chrono::steady_clock::now();
    if (now - m_span_start > QUICK_RELOAD_SPAN) {
        m_span_start = now;
        m_quick_reloads = 0;
    }
    if (reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API) {
        g_printerr("[shell] the page's web process %s; not reloading\n", cause);
        return;
    }
    if (m_quick_reloads >= MAX_QUICK_RELOADS) {
        g_printerr("[shell] the page's web process %s; not reloading it again, showing a way to reload\n", cause);
        show_panel(reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT ? "went over its memory limit" : "crashed");
        return;
    }
    ++m_quick_reloads;
    g_printerr("[shell] the page's web process %s; reloading the page\n", cause);
    if (m_web_view != nullptr)
        webkit_web_view_reload(m_web_view);
}

void CrashRecovery::show_panel(std::string const& what_happened)
{
    if (m_stack == nullptr)
        return;
    if (m_panel == nullptr) {
        m_panel = std::make_unique<CrashPanel>([this] { reload_as_asked(); }, [this] { m_close_window(); });
        gtk_container_add(GTK_CONTAINER(m_stack), m_panel->widget());
    }
    m_panel->show(what_happened);
    gtk_stack_set_visible_child(GTK_STACK(m_stack), m_panel->widget());
    m_panel->focus();
}

// The user asked for the page again: it gets the same few quick reloads as at start.
void CrashRecovery::reload_as_asked()
{
    if (m_web_view == nullptr)
        return;
    m_quick_reloads = 0;
    m_span_start = std::chrono::steady_clock::now();
    gtk_stack_set_visible_child(GTK_STACK(m_stack), GTK_WIDGET(m_web_view));
    gtk_widget_grab_focus(GTK_WIDGET(m_web_view));
    g_printerr("[shell] reloading the page as asked\n");
    webkit_web_view_reload(m_web_view);
}

}
