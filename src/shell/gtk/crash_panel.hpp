// What a window shows in place of its page once the page's web process keeps dying: what
// happened, and buttons to reload the page or close the window. Plain GTK widgets, so they show
// whatever state the web process is in.
#pragma once

#include <functional>
#include <string>

typedef struct _GtkWidget GtkWidget;

namespace quorvel::shell::gtk {

class CrashPanel {
public:
    // Builds the panel (not shown yet). `on_reload` and `on_close` run on the main thread when
    // their buttons are pressed. The window that shows the panel must be destroyed before it.
    CrashPanel(std::function<void()> on_reload, std::function<void()> on_close);
    CrashPanel(CrashPanel const&) = delete;
    CrashPanel& operator=(CrashPanel const&) = delete;
    ~CrashPanel();

    // The panel's top widget; the caller adds it to a container, which then owns it.
    [[nodiscard]] GtkWidget* widget() const { return m_box; }
    // Says what happened (e.g. "crashed") and shows the panel's widgets.
    void show(std::string const& what_happened);
    // Gives the Reload button the keyboard focus (once the panel is on the screen).
    void focus();

private:
    static void on_reload_clicked(GtkWidget*, void* self);
    static void on_close_clicked(GtkWidget*, void* self);

    std::function<void()> m_on_reload;
    std::function<void()> m_on_close;
    GtkWidget* m_box = nullptr;    // our own reference, so the panel outlives its container's
    GtkWidget* m_detail = nullptr; // the label saying what happened
    GtkWidget* m_reload = nullptr;
    GtkWidget* m_close = nullptr;
};

}
