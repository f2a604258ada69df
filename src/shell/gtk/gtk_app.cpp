// The GTK backend's application: GtkApplication for the single instance and the loop, the web
// context with the app's scheme, and the start sequence. Start order on the first launch: the data
// folder's lock (then what interrupted saves left there is cleared), modules, web context, windows
// (shown), the set-up hook (whose failure is shown in a dialog before the process ends), each
// window's page, then the windows' icons.
// Every scheme request is answered here on the main thread, so no page request is served before
// the hook has returned.
#include "shell/gtk/gtk_app.hpp"

#include "shell/backend.hpp"
#include "shell/bridge.hpp"
#include "shell/gtk/main_thread.hpp"
#include "shell/gtk/start_failure_dialog.hpp"
#include "util/atomic_file.hpp"

#include <gio/gio.h>
#include <glib-unix.h>
#include <gtk/gtk.h>
#include <libsoup/soup.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace quorvel::shell::gtk {

namespace {

constexpr int SETUP_FAILURE_EXIT_CODE = 101;
// How long the dialog that tells why start-up stopped waits for the user before the process ends.
constexpr auto START_FAILURE_DIALOG_LIMIT = std::chrono::seconds(120);
// How old a temporary file of a save must be before a start removes it: far longer than any save.
constexpr auto STALE_TEMPORARY_AGE = std::chrono::minutes(10);

std::vector<char*> argv_of(std::vector<std::string>& arguments)
{
    std::vector<char*> argv;
    for (auto& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    return argv;
}

void finish_not_found(WebKitURISchemeRequest* request)
{
    g_autoptr(GError) error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "not found");
    webkit_uri_scheme_request_finish_error(request, error);
}

// Version "0.6.15" as three numbers for the automation session's browser version.
void parse_version(std::string const& version, guint64 (&parts)[3])
{
    std::size_t start = 0;
    for (int i = 0; i < 3; ++i) {
        parts[i] = g_ascii_strtoull(version.c_str() + std::min(start, version.size()), nullptr, 10);
        auto dot = version.find('.', start);
        if (dot == std::string::npos)
            break;
        start = dot + 1;
    }
}

}

GtkApp::GtkApp(AppParts parts, Context context, Launch launch, bool automation)
    : App(std::move(parts), std::move(context))
    , m_launch(std::move(launch))
    , m_automation(automation)
{
}

GtkApp::~GtkApp()
{
    m_windows.clear();
}

int GtkApp::run()
{
    m_application = adopt_ref(gtk_application_new(context().identifier.c_str(), G_APPLICATION_HANDLES_COMMAND_LINE));
    g_signal_connect(m_application.get(), "command-line", G_CALLBACK(on_command_line), this);

    std::vector<std::string> arguments = m_launch.arguments;
    if (arguments.empty())
        arguments.push_back(m_launch.executable);
    auto argv = argv_of(arguments);
    int status = g_application_run(G_APPLICATION(m_application.get()), static_cast<int>(arguments.size()), argv.data());
    stop_watching_signals();

    if (!m_started) // a second launch: the running instance got our arguments
        return status;

    shut_down();
    bool restart = restart_requested();
    if (restart)
        relaunch();
    m_windows.clear();
    return restart ? 0 : m_exit_code;
}

int GtkApp::on_command_line(GApplication*, GApplicationCommandLine* command_line, void* self)
{
    auto* app = static_cast<GtkApp*>(self);
    if (!g_application_command_line_get_is_remote(command_line)) {
        if (!app->m_started)
            app->start();
        return 0;
    }
    // Another launch handed its arguments over: bring the window forward and let the modules
    // (deep links) look at them.
    int argc = 0;
    g_auto(GStrv) argv = g_application_command_line_get_arguments(command_line, &argc);
    std::vector<std::string> arguments(argv, argv + argc);
    if (Window* main = app->main_window()) {
        (void)main->unminimize();
        (void)main->show();
        (void)main->focus(0);
    }
    app->handle_second_instance(arguments);
    return 0;
}

void GtkApp::start()
{
    m_started = true;
    // The single-instance name only reaches processes on the same bus; the lock also stops a
    // second process from another session before it touches a file of the data folder.
    if (!context().locked_data_dir.empty()) {
        auto lock = util::DataFolderLock::acquire(context().locked_data_dir);
        if (!lock) {
            g_printerr("%s.\n", lock.error().message.c_str());
            exit_impl(SETUP_FAILURE_EXIT_CODE);
            return;
        }
        if (!lock->repaired().empty())
            g_printerr("[shell] %s\n", lock->repaired().c_str());
        m_data_lock = std::move(*lock);
        // With the folder locked nobody else is saving there, so a temporary file of a save is
        // what a crash or a kill cut short. The age keeps clear of any writer that ignores the
        // lock (an older Quorvel) mid-save.
        auto removed = util::remove_stale_temporary_files(context().locked_data_dir, STALE_TEMPORARY_AGE);
        if (!removed.empty()) {
            g_printerr("[shell] removed %zu temporary file(s) that interrupted saves left in %s\n", removed.size(),
                       context().locked_data_dir.c_str());
        }
    }
    // The application stays alive while it has windows; the hold covers the start itself.
    g_application_hold(G_APPLICATION(m_application.get()));
    watch_signals();

    initialise_modules();
    create_web_context();
    for (auto const& definition : context().windows) {
        m_windows.push_back(
            std::make_unique<WebViewWindow>(*this, definition, m_web_context.get(), m_application.get(), m_automation));
    }

    if (auto set_up = run_setup_hook(); !set_up) {
        g_printerr("error while running the set-up hook: %s\n", set_up.error().message.c_str());
        if (set_up.error().notice)
            show_start_failure(*set_up.error().notice);
        g_application_release(G_APPLICATION(m_application.get()));
        exit_impl(SETUP_FAILURE_EXIT_CODE);
        return;
    }
    for (auto& window : m_windows) {
        if (window->is_open())
            window->load_page(page_script(window->label()), page_uri(window->start_path()));
    }
    // The icons are scaled from the full-size one, which takes tens of milliseconds: done while the
    // web process starts rather than before it.
    if (context().icon) {
        for (auto& window : m_windows)
            window->set_icon(*context().icon);
    }
    g_application_release(G_APPLICATION(m_application.get()));
}

void GtkApp::show_start_failure(StartFailureNotice const& notice)
{
    // The windows will never show a page: only the dialog stays on the screen. The first stays
    // its parent, so the dialog is not a stray window of its own.
    GtkWindow* parent = nullptr;
    for (auto& window : m_windows) {
        if (!window->is_open())
            continue;
        GtkWidget* toplevel = gtk_widget_get_toplevel(GTK_WIDGET(window->web_view()));
        gtk_widget_hide(toplevel);
        if (parent == nullptr)
            parent = GTK_WINDOW(toplevel);
    }
    show_start_failure_dialog(notice, parent, START_FAILURE_DIALOG_LIMIT);
}

void GtkApp::create_web_context()
{
    g_autoptr(WebKitWebsiteDataManager) data_manager = nullptr;
    if (context().web_storage_dir.empty()) {
        data_manager = webkit_website_data_manager_new_ephemeral();
    } else {
        std::filesystem::path base(context().web_storage_dir);
        std::string data_dir = (base / "data").string();
        std::string cache_dir = (base / "cache").string();
        data_manager = webkit_website_data_manager_new("base-data-directory", data_dir.c_str(),
                                                       "base-cache-directory", cache_dir.c_str(), nullptr);
    }
    m_web_context = adopt_ref(webkit_web_context_new_with_website_data_manager(data_manager));
    // One page whose every file comes from memory on our own scheme: the browser's page cache and
    // large memory caches would only keep second copies.
    webkit_web_context_set_cache_model(m_web_context.get(), WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);

    // The page's scheme must count as secure (module scripts, crypto.randomUUID, storage) and
    // allow CORS for its own requests.
    std::string const& scheme = context().page_scheme;
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(m_web_context.get());
    webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
    webkit_web_context_register_uri_scheme(m_web_context.get(), scheme.c_str(), on_scheme_request, this, nullptr);

#ifdef QUORVEL_TEST_BUILD
    if (m_automation) {
        webkit_web_context_set_automation_allowed(m_web_context.get(), TRUE);
        g_signal_connect(m_web_context.get(), "automation-started", G_CALLBACK(on_automation_started), this);
    }
#endif
}

void GtkApp::on_scheme_request(WebKitURISchemeRequest* request, void* self)
{
    auto* app = static_cast<GtkApp*>(self);
    // Parse without decoding: the asset lookup percent-decodes the path itself.
    g_autoptr(GUri) uri = g_uri_parse(webkit_uri_scheme_request_get_uri(request), G_URI_FLAGS_ENCODED, nullptr);
    if (uri == nullptr) {
        finish_not_found(request);
        return;
    }
    char const* host = g_uri_get_host(uri);
    bool on_app_origin = host != nullptr && g_ascii_strcasecmp(host, "localhost") == 0 && g_uri_get_port(uri) == -1;
    std::string path = g_uri_get_path(uri);
    if (!on_app_origin) {
        finish_not_found(request);
        return;
    }

    auto file = app->context().assets(path);
    if (!file) {
        finish_not_found(request);
        return;
    }
    auto* bytes = new std::string(std::move(file->bytes));
    g_autoptr(GBytes) body = g_bytes_new_with_free_func(bytes->data(), bytes->size(),
                                              [](gpointer data) { delete static_cast<std::string*>(data); }, bytes);
    g_autoptr(GInputStream) stream = g_memory_input_stream_new_from_bytes(body);
    g_autoptr(WebKitURISchemeResponse) response = webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(body)));
    webkit_uri_scheme_response_set_status(response, 200, nullptr);
    webkit_uri_scheme_response_set_content_type(response, file->content_type.c_str());
    // The MIME type alone does not reach the page's fetch(); the header does.
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    soup_message_headers_append(headers, "Content-Type", file->content_type.c_str());
    webkit_uri_scheme_response_set_http_headers(response, headers); // takes ownership
    webkit_uri_scheme_request_finish_with_response(request, response);
}

void GtkApp::on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, void* self)
{
    auto* app = static_cast<GtkApp*>(self);
    g_autoptr(WebKitApplicationInfo) info = webkit_application_info_new();
    webkit_application_info_set_name(info, app->context().product_name.c_str());
    guint64 version[3] = { 0, 0, 0 };
    parse_version(app->context().version, version);
    webkit_application_info_set_version(info, version[0], version[1], version[2]);
    webkit_automation_session_set_application_info(session, info);
    g_signal_connect(session, "create-web-view", G_CALLBACK(on_automation_create_web_view), self);
}

WebKitWebView* GtkApp::on_automation_create_web_view(WebKitAutomationSession*, void* self)
{
    // The session drives the app's own main window; it never gets a window of its own.
    auto* app = static_cast<GtkApp*>(self);
    for (auto& window : app->m_windows) {
        if (window->is_open())
            return window->web_view();
    }
    return nullptr;
}

Window* GtkApp::window_impl(std::string_view label)
{
    for (auto& window : m_windows) {
        if (window->is_open() && window->label() == label)
            return window.get();
    }
    return nullptr;
}

void GtkApp::emit_impl(std::string_view event, std::string const& payload_json)
{
    for (auto& window : m_windows)
        window->deliver_event(event, payload_json);
}

void GtkApp::when_windows_settled_impl(std::function<void()> then)
{
    // Each window in turn; the app has one, so the chain is short.
    settle_from(0, std::move(then));
}

void GtkApp::settle_from(std::size_t index, std::function<void()> then)
{
    while (index < m_windows.size() && !m_windows[index]->is_open())
        ++index;
    if (index >= m_windows.size()) {
        then();
        return;
    }
    m_windows[index]->when_settled([this, index, then = std::move(then)]() mutable { settle_from(index + 1, std::move(then)); });
}

void GtkApp::exit_impl(int code)
{
    m_exit_code = code;
    if (m_application != nullptr)
        g_application_quit(G_APPLICATION(m_application.get()));
}

// A logout, a closed terminal (SIGHUP) or Ctrl+C ends the app the way closing its window does:
// the loop ends with 0, then shut_down() lets the modules write out (the key-value store saves
// every store it holds). GLib turns the signals into main-loop callbacks, so nothing runs in
// signal-handler context.
void GtkApp::watch_signals()
{
    for (int signal_number : { SIGTERM, SIGINT, SIGHUP }) {
        m_signal_sources.push_back(g_unix_signal_add_full(
            G_PRIORITY_DEFAULT, signal_number, on_stop_signal, new StopSignal { this, signal_number },
            [](gpointer data) { delete static_cast<StopSignal*>(data); }));
    }
}

void GtkApp::stop_watching_signals()
{
    for (guint source : m_signal_sources)
        g_source_remove(source);
    m_signal_sources.clear();
}

int GtkApp::on_stop_signal(void* data)
{
    auto* stop = static_cast<StopSignal*>(data);
    char const* name = stop->number == SIGTERM ? "SIGTERM" : stop->number == SIGINT ? "SIGINT" : "SIGHUP";
    g_printerr("[shell] %s received; closing\n", name);
    stop->app->exit_impl(0);
    return G_SOURCE_CONTINUE;
}

void GtkApp::relaunch()
{
    // Give up the single-instance name first, or the new process would hand its arguments to this
    // dying one and exit.
    if (GDBusConnection* bus = g_application_get_dbus_connection(G_APPLICATION(m_application.get()))) {
        g_autoptr(GVariant) released = g_dbus_connection_call_sync(
            bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "ReleaseName",
            g_variant_new("(s)", context().identifier.c_str()), G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, 2000,
            nullptr, nullptr);
        g_dbus_connection_flush_sync(bus, nullptr, nullptr);
    }
    // Everything is written by now; the next process must find the data folder free.
    if (m_data_lock)
        m_data_lock->release();
    std::vector<std::string> arguments = m_launch.arguments;
    if (arguments.empty())
        arguments.push_back(m_launch.executable);
    arguments.front() = m_launch.executable;
    auto argv = argv_of(arguments);
    g_autoptr(GError) error = nullptr;
    if (!g_spawn_async(nullptr, argv.data(), nullptr, G_SPAWN_DEFAULT, nullptr, nullptr, nullptr, &error))
        g_printerr("[shell] failed to restart: %s\n", error->message);
}

}

namespace quorvel::shell::backend {

void prepare_process_environment()
{
    // Workaround: keep-above, window positions and key grabs need X11, so GDK is told to use it
    // (XWayland serves on Wayland desktops). It goes when the window operations and the shortcut
    // have Wayland (portal) implementations.
    setenv("GDK_BACKEND", "x11", /*overwrite=*/0);
}

Result<int> run(AppParts parts, Context context, Launch launch)
{
    gtk::mark_main_thread();
    bool automation = false;
#ifdef QUORVEL_TEST_BUILD
    automation = std::find(launch.arguments.begin() + (launch.arguments.empty() ? 0 : 1), launch.arguments.end(),
                           "--automation")
        != launch.arguments.end();
#endif
    if (!gtk_init_check(nullptr, nullptr))
        return fail("cannot open the display (an X11 display is needed; try xvfb-run)");
    gtk::GtkApp app(std::move(parts), std::move(context), std::move(launch), automation);
    return app.run();
}

}
