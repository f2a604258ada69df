// The window `main` on GTK 3 + WebKitGTK 4.1 under X11: builds the window and its web view, wires
// their signals to the part that handles each (bridge_reply, navigation_policy, crash_recovery,
// window_drag, window_manager_settle, window_geometry), and closes the way a user would.
#include "shell/gtk/web_view_window.hpp"

#include "shell/bridge.hpp"
#include "shell/gtk/bridge_reply.hpp"
#include "shell/gtk/hardware_acceleration.hpp"
#include "shell/gtk/navigation_policy.hpp"
#include "shell/page_script.hpp"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#if !WEBKIT_CHECK_VERSION(2, 40, 0)
#error "WebKitGTK 2.40 or later is needed for script messages with reply"
#endif

namespace quorvel::shell::gtk {

namespace {

using WmState = WindowManagerState;

// The page's own origin pattern for the user-script allow list.
std::string allow_pattern(std::string const& origin)
{
    return origin + "/*";
}

// Workaround: GDK on X11 silently drops the whole _NET_WM_ICON list from the first icon that would
// make the property larger than 262,144 values, and a 512 × 512 icon alone is 262,146. So the
// window gets the icon scaled to the usual sizes first, then the full size last, where dropping it
// loses nothing. It can go (for one gtk_window_set_icon) once GDK splits or scales a large icon
// itself, or the shipped icon is no larger than 256 × 256.
void set_icon_list_within_x11_limit(GtkWindow* window, WindowIcon const& icon)
{
    g_autoptr(GBytes) pixels = g_bytes_new_static(icon.rgba.data(), icon.rgba.size());
    GdkPixbuf* full = gdk_pixbuf_new_from_bytes(pixels, GDK_COLORSPACE_RGB, TRUE, 8, icon.width, icon.height,
                                                icon.width * 4);
    g_autolist(GdkPixbuf) icons = nullptr;
    for (int size : { 16, 32, 48, 64, 128, 256 }) {
        if (size < icon.width && size < icon.height)
            icons = g_list_append(icons, gdk_pixbuf_scale_simple(full, size, size, GDK_INTERP_HYPER));
    }
    icons = g_list_append(icons, full);
    gtk_window_set_icon_list(window, icons);
}

// Workaround: GTK 3 paints a toplevel opaque unless it has the screen's RGBA visual and paints
// itself; with both, transparent areas of the page show what lies behind the window (black under
// a server without a compositor). It goes with GTK 3: GTK 4 windows are transparent by CSS.
void make_toplevel_transparent(GtkWidget* window)
{
    if (GdkVisual* visual = gdk_screen_get_rgba_visual(gtk_widget_get_screen(window)))
        gtk_widget_set_visual(window, visual);
    gtk_widget_set_app_paintable(window, TRUE);
}

}

WebViewWindow::WebViewWindow(App& app, WindowDefinition definition, WebKitWebContext* context,
                             GtkApplication* application, bool automation)
    : m_app(app)
    , m_definition(std::move(definition))
    , m_window(gtk_window_new(GTK_WINDOW_TOPLEVEL))
    , m_settle(m_window)
{
    GtkWindow* window = GTK_WINDOW(m_window);
    gtk_window_set_application(window, application);
    gtk_window_set_title(window, m_definition.title.c_str());
    gtk_window_set_default_size(window, m_definition.width, m_definition.height);
    gtk_window_set_resizable(window, m_definition.resizable);
    gtk_window_set_decorated(window, m_definition.decorations);
    if (m_definition.min_width > 0 || m_definition.min_height > 0) {
        GdkGeometry hints {};
        hints.min_width = m_definition.min_width;
        hints.min_height = m_definition.min_height;
        gtk_window_set_geometry_hints(window, nullptr, &hints, GDK_HINT_MIN_SIZE);
    }
    if (m_definition.centre)
        gtk_window_set_position(window, GTK_WIN_POS_CENTER);
    if (m_definition.transparent)
        make_toplevel_transparent(m_window);

    m_content = adopt_ref(webkit_user_content_manager_new());
    g_autoptr(WebKitSettings) settings = webkit_settings_new();
    webkit_settings_set_enable_developer_extras(settings, m_definition.developer_tools);
    webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
    webkit_settings_set_hardware_acceleration_policy(settings, hardware_acceleration_policy());
    m_web_view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager",
                                              m_content.get(), "settings", settings,
                                              "is-controlled-by-automation", automation ? TRUE : FALSE, nullptr));
    if (m_definition.transparent) {
        GdkRGBA clear { 0, 0, 0, 0 };
        webkit_web_view_set_background_color(m_web_view, &clear);
    }
    // The page sits in a stack so that the crash panel can take its place without taking the
    // web view out of the window. Only the shown child counts for the window's size.
    m_stack = gtk_stack_new();
    gtk_stack_set_homogeneous(GTK_STACK(m_stack), FALSE);
    gtk_container_add(GTK_CONTAINER(m_window), m_stack);
    gtk_container_add(GTK_CONTAINER(m_stack), GTK_WIDGET(m_web_view));
    m_crash_recovery = std::make_unique<CrashRecovery>(m_stack, m_web_view, [this] { (void)close(); });

    webkit_user_content_manager_register_script_message_handler_with_reply(m_content.get(), BRIDGE_CHANNEL, nullptr);
    std::string signal = std::string("script-message-with-reply-received::") + BRIDGE_CHANNEL;
    g_signal_connect(m_content.get(), signal.c_str(), G_CALLBACK(on_script_message), this);
    g_signal_connect(m_web_view, "decide-policy", G_CALLBACK(on_decide_policy), this);
    g_signal_connect(m_web_view, "create", G_CALLBACK(on_create), this);
    g_signal_connect(m_web_view, "button-press-event", G_CALLBACK(on_button_press), this);
    g_signal_connect(m_web_view, "button-release-event", G_CALLBACK(on_button_release), this);
    g_signal_connect(m_web_view, "close", G_CALLBACK(on_close_request), this);
    g_signal_connect(m_web_view, "web-process-terminated", G_CALLBACK(on_web_process_terminated), this);
    g_signal_connect(m_window, "configure-event", G_CALLBACK(on_configure), this);
    g_signal_connect(m_window, "delete-event", G_CALLBACK(on_delete_request), this);
    g_signal_connect(m_window, "destroy", G_CALLBACK(on_destroy), this);

    if (m_definition.visible) {
        gtk_widget_show_all(m_window);
        if (m_definition.focus)
            gtk_window_present(window);
    } else {
        gtk_widget_show(m_stack);
        gtk_widget_show(GTK_WIDGET(m_web_view));
    }
}

WebViewWindow::~WebViewWindow()
{
    destroy();
    if (m_content != nullptr)
        g_signal_handlers_disconnect_by_data(m_content.get(), this);
}

void WebViewWindow::destroy()
{
    if (m_window != nullptr)
        gtk_widget_destroy(m_window); // on_destroy clears the pointers
}

void WebViewWindow::on_destroy(GtkWidget*, void* self)
{
    auto* window = static_cast<WebViewWindow*>(self);
    window->m_window = nullptr;
    window->m_stack = nullptr;
    window->m_web_view = nullptr;
    window->m_drag.forget();
    window->m_crash_recovery->window_gone();
    window->m_settle.window_gone();
}

void WebViewWindow::set_icon(WindowIcon const& icon)
{
    if (m_window == nullptr || icon.width <= 0 || icon.height <= 0
        || icon.rgba.size() != static_cast<std::size_t>(icon.width) * icon.height * 4)
        return;
    set_icon_list_within_x11_limit(GTK_WINDOW(m_window), icon);
}

void WebViewWindow::load_page(std::string const& script, std::string const& uri)
{
    if (m_web_view == nullptr)
        return;
    std::string pattern = allow_pattern(m_app.origin());
    char const* allow_list[] = { pattern.c_str(), nullptr };
    g_autoptr(WebKitUserScript) user_script = webkit_user_script_new(
        script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME, WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow_list,
        nullptr);
    webkit_user_content_manager_add_script(m_content.get(), user_script);
    webkit_web_view_load_uri(m_web_view, uri.c_str());
}

void WebViewWindow::deliver_event(std::string_view event, std::string const& payload_json)
{
    if (m_web_view == nullptr)
        return;
    // The name and the payload's JSON text travel as arguments of a constant function body, so no
    // event data ever becomes script text.
    GVariantBuilder arguments;
    g_variant_builder_init(&arguments, G_VARIANT_TYPE("a{sv}"));
    std::string name(event);
    g_variant_builder_add(&arguments, "{sv}", "event", g_variant_new_string(name.c_str()));
    g_variant_builder_add(&arguments, "{sv}", "payload", g_variant_new_string(payload_json.c_str()));
    auto body = event_delivery_body();
    webkit_web_view_call_async_javascript_function(m_web_view, body.data(), static_cast<gssize>(body.size()),
                                                   g_variant_builder_end(&arguments), nullptr, nullptr, nullptr,
                                                   nullptr, nullptr);
}

int WebViewWindow::on_script_message(WebKitUserContentManager*, void* value, void* reply, void* self)
{
    auto* window = static_cast<WebViewWindow*>(self);
    answer_bridge_message(window->m_app, window->m_definition.label, window->m_web_view, JSC_VALUE(value),
                          static_cast<WebKitScriptMessageReply*>(reply));
    return TRUE;
}

int WebViewWindow::on_decide_policy(WebKitWebView*, void* decision, int type, void* self)
{
    auto* window = static_cast<WebViewWindow*>(self);
    return decide_navigation(WEBKIT_POLICY_DECISION(decision), type, window->m_app.context().page_scheme) ? TRUE : FALSE;
}

GtkWidget* WebViewWindow::on_create(WebKitWebView*, void*, void*)
{
    return nullptr; // the app never opens a second web view
}

void WebViewWindow::on_close_request(WebKitWebView*, void* self)
{
    // The page (or an automation session ending) asked to close: close the window as a user would.
    (void)static_cast<WebViewWindow*>(self)->close();
}

// The window manager asks to close (its close button, Alt+F4): the page is asked first, as leaving
// it would ask, so a page holding what it could not save can keep the window open. WebKit runs the
// page's beforeunload and, unless the user chose to stay, sends "close" (on_close_request), whose
// close() lets the next delete-event through. A page whose process no longer answers cannot be
// asked and is closed at once. Closes the app asks for itself (close()) are never asked again.
int WebViewWindow::on_delete_request(GtkWidget*, GdkEvent*, void* self)
{
    auto* window = static_cast<WebViewWindow*>(self);
    if (window->m_close_approved || window->m_web_view == nullptr
        || !webkit_web_view_get_is_web_process_responsive(window->m_web_view))
        return FALSE;
    webkit_web_view_try_close(window->m_web_view);
    return TRUE;
}

void WebViewWindow::on_web_process_terminated(WebKitWebView*, int reason, void* self)
{
    static_cast<WebViewWindow*>(self)->m_crash_recovery->web_process_ended(reason);
}

int WebViewWindow::on_configure(GtkWidget*, GdkEvent*, void* self)
{
    auto* window = static_cast<WebViewWindow*>(self);
    window->m_geometry.window_configured(window->m_window, [window](std::string_view event, std::string const& payload) {
        window->deliver_event(event, payload);
    });
    return FALSE;
}

int WebViewWindow::on_button_press(GtkWidget*, GdkEvent* event, void* self)
{
    static_cast<WebViewWindow*>(self)->m_drag.on_press(event);
    return FALSE;
}

int WebViewWindow::on_button_release(GtkWidget*, GdkEvent*, void* self)
{
    static_cast<WebViewWindow*>(self)->m_drag.on_release();
    return FALSE;
}

void WebViewWindow::when_settled(std::function<void()> then)
{
    m_settle.when_settled(std::move(then));
}

Result<bool> WebViewWindow::is_always_on_top()
{
    return read_window_manager_flag(m_window, &WmState::above, GDK_WINDOW_STATE_ABOVE);
}

VoidResult WebViewWindow::set_always_on_top(bool on_top)
{
    auto request = on_top ? +[](GtkWindow* window) { gtk_window_set_keep_above(window, TRUE); }
                          : +[](GtkWindow* window) { gtk_window_set_keep_above(window, FALSE); };
    return m_settle.request(request, &WmState::above, on_top);
}

VoidResult WebViewWindow::minimize()
{
    return m_settle.request(gtk_window_iconify, &WmState::hidden, true);
}

Result<bool> WebViewWindow::is_minimized()
{
    return read_window_manager_flag(m_window, &WmState::hidden, GDK_WINDOW_STATE_ICONIFIED);
}

VoidResult WebViewWindow::unminimize()
{
    return m_settle.request(gtk_window_deiconify, &WmState::hidden, false);
}

VoidResult WebViewWindow::maximize()
{
    return m_settle.request(gtk_window_maximize, &WmState::maximized, true);
}

VoidResult WebViewWindow::unmaximize()
{
    return m_settle.request(gtk_window_unmaximize, &WmState::maximized, false);
}

Result<bool> WebViewWindow::is_maximized()
{
    return read_window_manager_flag(m_window, &WmState::maximized, GDK_WINDOW_STATE_MAXIMIZED);
}

VoidResult WebViewWindow::close()
{
    if (m_window == nullptr)
        return fail("window is closed");
    m_close_approved = true;
    gtk_window_close(GTK_WINDOW(m_window));
    return {};
}

VoidResult WebViewWindow::show()
{
    if (m_window == nullptr)
        return fail("window is closed");
    gtk_widget_show_all(m_window);
    return {};
}

VoidResult WebViewWindow::focus(std::uint32_t timestamp)
{
    if (m_window == nullptr)
        return fail("window is closed");
    gtk_window_present_with_time(GTK_WINDOW(m_window), timestamp == 0 ? GDK_CURRENT_TIME : timestamp);
    return {};
}

Result<PhysicalPosition> WebViewWindow::outer_position()
{
    return gtk::outer_position(m_window);
}

Result<PhysicalSize> WebViewWindow::outer_size()
{
    return gtk::outer_size(m_window);
}

Result<PhysicalSize> WebViewWindow::screen_size()
{
    return gtk::screen_size(m_window);
}

Result<PhysicalSize> WebViewWindow::inner_size()
{
    return gtk::inner_size(m_window);
}

double WebViewWindow::scale_factor()
{
    return gtk::scale_factor(m_window);
}

VoidResult WebViewWindow::set_size(LogicalSize size)
{
    return set_window_size(m_window, size);
}

VoidResult WebViewWindow::set_position(LogicalPosition position)
{
    return set_window_position(m_window, position);
}

VoidResult WebViewWindow::start_dragging()
{
    if (m_window == nullptr)
        return fail("window is closed");
    return m_drag.start(GTK_WINDOW(m_window));
}

VoidResult WebViewWindow::apply_vibrancy()
{
    if (m_window == nullptr)
        return fail("window is closed");
    return fail("not supported on this platform");
}

}
