// The running application on GTK: one GtkApplication (single instance over D-Bus), one web
// context serving the app's scheme, and the windows of the configuration.
#pragma once

#include "shell/app.hpp"
#include "shell/gtk/web_view_window.hpp"
#include "util/data_folder_lock.hpp"

#include <memory>
#include <optional>
#include <vector>

typedef struct _GApplicationCommandLine GApplicationCommandLine;
typedef struct _GApplication GApplication;
typedef struct _WebKitURISchemeRequest WebKitURISchemeRequest;
typedef struct _WebKitAutomationSession WebKitAutomationSession;

namespace quorvel::shell::gtk {

class GtkApp final : public App {
public:
    GtkApp(AppParts parts, Context context, Launch launch, bool automation);
    ~GtkApp() override;

    // Runs the GtkApplication to its end; returns the process's exit code (see Builder::run).
    [[nodiscard]] int run();

private:
    Window* window_impl(std::string_view label) override;
    void emit_impl(std::string_view event, std::string const& payload_json) override;
    void exit_impl(int code) override;
    void when_windows_settled_impl(std::function<void()> then) override;

    static int on_command_line(GApplication*, GApplicationCommandLine* command_line, void* self);
    static void on_scheme_request(WebKitURISchemeRequest* request, void* self);
    static void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, void* self);
    static WebKitWebView* on_automation_create_web_view(WebKitAutomationSession*, void* self);

    // First launch: modules, web context, windows, the set-up hook, then the pages.
    void start();
    void create_web_context();
    // Hides the windows and shows why start-up stopped until the user closes it.
    void show_start_failure(StartFailureNotice const& notice);
    void relaunch();
    void settle_from(std::size_t index, std::function<void()> then);
    // SIGTERM, SIGINT and SIGHUP end the loop like a window close (exit code 0, stores written out).
    void watch_signals();
    void stop_watching_signals();
    static int on_stop_signal(void* data);

    struct StopSignal {
        GtkApp* app;
        int number;
    };

    Launch m_launch;
    bool m_automation;
    GObjectPtr<GtkApplication> m_application;
    GObjectPtr<WebKitWebContext> m_web_context;
    std::vector<std::unique_ptr<WebViewWindow>> m_windows;
    std::vector<unsigned> m_signal_sources;   // GLib sources of watch_signals()
    bool m_started = false;
    int m_exit_code = 0;
    std::optional<util::DataFolderLock> m_data_lock; // held from start() to the end of the process
};

}
