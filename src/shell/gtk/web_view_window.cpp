// The window `main` on GTK 3 + WebKitGTK 4.1 under X11.
//
// Window-manager state (keep-above, maximised, minimised) is read from the window's
// _NET_WM_STATE (x11_window_state.hpp). Requests to change it are asynchronous: the setters only
// send them, and a timer on the main loop watches the property until the window manager has
// answered (or a bounded wait runs out) before when_settled() callers go on; the loop never blocks
// meanwhile.
//
// The page's bridge messages arrive here (script messages with reply) and go to App for checking
// and routing; the reply is sent back as a JS value built from the reply's JSON text.
#include "shell/gtk/web_view_window.hpp"

#include "shell/bridge.hpp"
#include "shell/gtk/crash_panel.hpp"
#include "shell/gtk/hardware_acceleration.hpp"
#include "shell/gtk/x11_window_state.hpp"
#include "shell/page_script.hpp"
#include "shell/system_opener.hpp"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <cassert>
#include <chrono>
#include <cmath>
#include <cstring>
#include <optional>
#include <vector>

#if !WEBKIT_CHECK_VERSION(2, 40, 0)
#error "WebKitGTK 2.40 or later is needed for script messages with reply"
#endif

namespace quorvel::shell::gtk {

namespace {

using WmState = WindowManagerState;

// How long a state change waits for the window manager to confirm it.
constexpr auto WINDOW_MANAGER_WAIT = std::chrono::milliseconds(1000);
constexpr auto WINDOW_MANAGER_POLL = std::chrono::milliseconds(10);

GdkWindow* gdk_window_of(GtkWidget* window)
{
    return window == nullptr ? nullptr : gtk_widget_get_window(window);
}

bool is_mapped(GdkWindow* window)
{
    return window != nullptr && (gdk_window_get_state(window) & GDK_WINDOW_STATE_WITHDRAWN) == 0
        && gdk_window_is_visible(window);
}

// The page's own origin pattern for the user-script allow list.
std::string allow_pattern(std::string const& origin)
{
    return origin + "/*";
}

// Keeps the reply channel of one bridge message alive until it is answered; dropping it
// unanswered makes WebKit answer undefined, which the bridge script turns into a rejection.
struct PendingReply {
    GObjectPtr<JSCContext> context;
    WebKitScriptMessageReply* reply;
    PendingReply(JSCContext* context_, WebKitScriptMessageReply* reply_)
        : context(take_ref(context_))
        , reply(webkit_script_message_reply_ref(reply_))
    {
    }
    ~PendingReply() { webkit_script_message_reply_unref(reply); }
    PendingReply(PendingReply const&) = delete;
    PendingReply& operator=(PendingReply const&) = delete;
};

bool is_openable_externally(char const* uri)
{
    g_autofree char* scheme = g_uri_parse_scheme(uri);
    if (scheme == nullptr)
        return false;
    g_autofree char* lowered = g_ascii_strdown(scheme, -1);
    std::string_view name(lowered);
    return name == "http" || name == "https" || name == "mailto" || name == "tel";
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
    GList* icons = nullptr;
    for (int size : { 16, 32, 48, 64, 128, 256 }) {
        if (size < icon.width && size < icon.height)
            icons = g_list_append(icons, gdk_pixbuf_scale_simple(full, size, size, GDK_INTERP_HYPER));
    }
    icons = g_list_append(icons, full);
    gtk_window_set_icon_list(window, icons);
    g_list_free_full(icons, g_object_unref);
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

int physical(double logical, double scale)
{
    return static_cast<int>(std::lround(logical * scale));
}

// The window's outer box, frame included, in physical pixels; empty when the window is closed.
std::optional<GdkRectangle> physical_frame(GtkWidget* widget)
{
    GdkWindow* window = gdk_window_of(widget);
    if (window == nullptr)
        return std::nullopt;
    GdkRectangle frame {};
    gdk_window_get_frame_extents(window, &frame);
    double scale = static_cast<double>(gtk_widget_get_scale_factor(widget));
    return GdkRectangle { physical(frame.x, scale), physical(frame.y, scale), physical(frame.width, scale),
                          physical(frame.height, scale) };
}

}

WebViewWindow::WebViewWindow(App& app, WindowDefinition definition, WebKitWebContext* context,
                             GtkApplication* application, bool automation)
    : m_app(app)
    , m_definition(std::move(definition))
{
    m_window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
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
    forget_press();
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
    window->forget_press();
    // Nothing more will be confirmed: whoever waits goes on now.
    if (window->m_settle_timer != 0) {
        g_source_remove(window->m_settle_timer);
        window->m_settle_timer = 0;
    }
    window->m_expected.clear();
    window->run_settled_callbacks();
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
    WebKitUserScript* user_script = webkit_user_script_new(script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                           WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow_list,
                                                           nullptr);
    webkit_user_content_manager_add_script(m_content.get(), user_script);
    webkit_user_script_unref(user_script);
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

int WebViewWindow::on_script_message(WebKitUserContentManager*, void* value_pointer, void* reply_pointer, void* self)
{
    auto* window = static_cast<WebViewWindow*>(self);
    auto* value = JSC_VALUE(value_pointer);
    auto* reply = static_cast<WebKitScriptMessageReply*>(reply_pointer);

    auto pending = std::make_shared<PendingReply>(jsc_value_get_context(value), reply);
    g_autofree char* json = jsc_value_to_json(value, 0);
    std::optional<std::string_view> message;
    if (json != nullptr)
        message = std::string_view(json);

    PageCaller caller;
    caller.window_label = window->m_definition.label;
    if (window->m_web_view != nullptr) {
        if (char const* uri = webkit_web_view_get_uri(window->m_web_view))
            caller.page_uri = uri;
    }
    window->m_app.handle_page_message(message, caller, [pending](EncodedReply encoded) {
        // A result goes as a string holding its JSON text (the page parses it once); an error as
        // the object {ok: false, error: text}, so the page tells the two apart. The text is
        // handed over, not copied: a long task list is megabytes.
        auto* owned = new std::string(std::move(encoded.text));
        g_autoptr(GBytes) bytes = g_bytes_new_with_free_func(owned->data(), owned->size(),
                                                             [](gpointer data) { delete static_cast<std::string*>(data); }, owned);
        g_autoptr(JSCValue) text = jsc_value_new_string_from_bytes(pending->context.get(), bytes);
        if (encoded.ok) {
            webkit_script_message_reply_return_value(pending->reply, text);
            return;
        }
        g_autoptr(JSCValue) answer = jsc_value_new_object(pending->context.get(), nullptr, nullptr);
        g_autoptr(JSCValue) no = jsc_value_new_boolean(pending->context.get(), FALSE);
        jsc_value_object_set_property(answer, "ok", no);
        jsc_value_object_set_property(answer, "error", text);
        webkit_script_message_reply_return_value(pending->reply, answer);
    });
    return TRUE;
}

int WebViewWindow::on_decide_policy(WebKitWebView*, void* decision_pointer, int type, void* self)
{
    auto* window = static_cast<WebViewWindow*>(self);
    auto* decision = WEBKIT_POLICY_DECISION(decision_pointer);
    auto decision_type = static_cast<WebKitPolicyDecisionType>(type);
    if (decision_type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION
        && decision_type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION)
        return FALSE;

    WebKitNavigationAction* action
        = webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    char const* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    if (uri == nullptr) {
        webkit_policy_decision_ignore(decision);
        return TRUE;
    }
    if (decision_type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION
        && is_app_page(uri, window->m_app.context().page_scheme)) {
        webkit_policy_decision_use(decision);
        return TRUE;
    }
    // Off the app origin, or a new window: nothing ever leaves the app's pages in the web view. A
    // link the user followed to the web, mail or a phone number goes to the desktop's opener.
    bool followed_by_user = webkit_navigation_action_is_user_gesture(action)
        || webkit_navigation_action_get_navigation_type(action) == WEBKIT_NAVIGATION_TYPE_LINK_CLICKED;
    if (followed_by_user && is_openable_externally(uri)) {
        if (auto opened = open_with_system_opener(uri); !opened)
            g_printerr("[shell] failed to open external url: %s\n", opened.error().message.c_str());
    }
    webkit_policy_decision_ignore(decision);
    return TRUE;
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

// The page's process died (a crash, or the memory limit): without a reload the window would show
// its last picture forever and take no input. The page reloads from the app origin, keeping the
// bridge script; a page that keeps dying at once is not reloaded in a tight loop after a few
// tries: the crash panel says what happened and lets the user reload it (or close the window).
void WebViewWindow::on_web_process_terminated(WebKitWebView* web_view, int reason, void* self)
{
    constexpr int MAX_QUICK_RELOADS = 3;
    constexpr auto QUICK_RELOAD_SPAN = std::chrono::seconds(30);
    auto* window = static_cast<WebViewWindow*>(self);
    char const* cause = reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT ? "exceeded its memory limit"
        : reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API                   ? "was ended by the application"
                                                                           : "crashed";
    auto now = std::chrono::steady_clock::now();
    if (now - window->m_reload_span_start > QUICK_RELOAD_SPAN) {
        window->m_reload_span_start = now;
        window->m_quick_reloads = 0;
    }
    if (reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API) {
        g_printerr("[shell] the page's web process %s; not reloading\n", cause);
        return;
    }
    if (window->m_quick_reloads >= MAX_QUICK_RELOADS) {
        g_printerr("[shell] the page's web process %s; not reloading it again, showing a way to reload\n", cause);
        window->show_crash_panel(reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT ? "went over its memory limit" : "crashed");
        return;
    }
    ++window->m_quick_reloads;
    g_printerr("[shell] the page's web process %s; reloading the page\n", cause);
    webkit_web_view_reload(web_view);
}

void WebViewWindow::show_crash_panel(std::string const& what_happened)
{
    if (m_stack == nullptr)
        return;
    if (m_crash_panel == nullptr) {
        m_crash_panel = std::make_unique<CrashPanel>([this] { reload_after_crashes(); }, [this] { (void)close(); });
        gtk_container_add(GTK_CONTAINER(m_stack), m_crash_panel->widget());
    }
    m_crash_panel->show(what_happened);
    gtk_stack_set_visible_child(GTK_STACK(m_stack), m_crash_panel->widget());
    m_crash_panel->focus();
}

// The user asked for the page again: it gets the same few quick reloads as at start.
void WebViewWindow::reload_after_crashes()
{
    if (m_web_view == nullptr)
        return;
    m_quick_reloads = 0;
    m_reload_span_start = std::chrono::steady_clock::now();
    gtk_stack_set_visible_child(GTK_STACK(m_stack), GTK_WIDGET(m_web_view));
    gtk_widget_grab_focus(GTK_WIDGET(m_web_view));
    g_printerr("[shell] reloading the page as asked\n");
    webkit_web_view_reload(m_web_view);
}

int WebViewWindow::on_configure(GtkWidget*, GdkEvent*, void* self)
{
    // Tells the window's own page about a new size or position (physical pixels), once per change.
    auto* window = static_cast<WebViewWindow*>(self);
    if (auto size = window->inner_size(); size
        && (size->width != window->m_reported_size.width || size->height != window->m_reported_size.height)) {
        window->m_reported_size = *size;
        nlohmann::ordered_json payload { { "width", size->width }, { "height", size->height } };
        window->deliver_event("window://resized", payload.dump());
    }
    if (auto position = window->outer_position(); position
        && (position->x != window->m_reported_position.x || position->y != window->m_reported_position.y)) {
        window->m_reported_position = *position;
        nlohmann::ordered_json payload { { "x", position->x }, { "y", position->y } };
        window->deliver_event("window://moved", payload.dump());
    }
    return FALSE;
}

int WebViewWindow::on_button_press(GtkWidget*, GdkEvent* event, void* self)
{
    auto* window = static_cast<WebViewWindow*>(self);
    window->forget_press();
    if (event->type == GDK_BUTTON_PRESS)
        window->m_held_press = gdk_event_copy(event);
    return FALSE;
}

int WebViewWindow::on_button_release(GtkWidget*, GdkEvent*, void* self)
{
    static_cast<WebViewWindow*>(self)->forget_press();
    return FALSE;
}

void WebViewWindow::forget_press()
{
    if (m_held_press != nullptr) {
        gdk_event_free(m_held_press);
        m_held_press = nullptr;
    }
}

// A window-manager flag: what the window manager set once the window is managed, else the state
// GTK will ask for when it maps the window.
Result<bool> WebViewWindow::read_state_flag(bool WmState::*flag, int gdk_state_bit)
{
    GdkWindow* window = gdk_window_of(m_window);
    if (window == nullptr)
        return fail("window is closed");
    if (!is_mapped(window))
        return (gdk_window_get_state(window) & gdk_state_bit) != 0;
    auto state = read_window_manager_state(window);
    if (!state)
        return fail("not an X11 window");
    return (*state).*flag;
}

// Sends a window-manager request and, for a managed window, notes what the window manager is
// expected to show; not confirming in time is no error: the next read tells the truth.
VoidResult WebViewWindow::request_state(void (*request)(GtkWindow*), bool WmState::*flag, bool wanted)
{
    if (m_window == nullptr)
        return fail("window is closed");
    request(GTK_WINDOW(m_window));
    GdkWindow* window = gdk_window_of(m_window);
    gdk_display_flush(gtk_widget_get_display(m_window));
    if (is_mapped(window)) {
        m_expected.push_back({ flag, wanted, std::chrono::steady_clock::now() + WINDOW_MANAGER_WAIT });
        if (m_settle_timer == 0)
            m_settle_timer = g_timeout_add(static_cast<guint>(WINDOW_MANAGER_POLL.count()), on_settle_timer, this);
    }
    return {};
}

void WebViewWindow::when_settled(std::function<void()> then)
{
    m_settled_callbacks.push_back(std::move(then));
    run_settled_callbacks();
}

// Runs the waiting callbacks in order while nothing is pending; a callback that asks for a new
// change makes the rest wait for that one too.
void WebViewWindow::run_settled_callbacks()
{
    if (m_running_settled)
        return;
    m_running_settled = true;
    while (m_expected.empty() && !m_settled_callbacks.empty()) {
        auto then = std::move(m_settled_callbacks.front());
        m_settled_callbacks.pop_front();
        then();
    }
    m_running_settled = false;
}

int WebViewWindow::on_settle_timer(void* self)
{
    auto* window = static_cast<WebViewWindow*>(self);
    auto state = read_window_manager_state(gdk_window_of(window->m_window));
    auto now = std::chrono::steady_clock::now();
    std::erase_if(window->m_expected, [&](Expectation const& expected) {
        return !state || (*state).*expected.flag == expected.wanted || now >= expected.deadline;
    });
    bool keep = !window->m_expected.empty();
    if (!keep)
        window->m_settle_timer = 0;
    window->run_settled_callbacks();
    return keep ? G_SOURCE_CONTINUE : G_SOURCE_REMOVE;
}

Result<bool> WebViewWindow::is_always_on_top()
{
    return read_state_flag(&WmState::above, GDK_WINDOW_STATE_ABOVE);
}

VoidResult WebViewWindow::set_always_on_top(bool on_top)
{
    auto request = on_top ? +[](GtkWindow* window) { gtk_window_set_keep_above(window, TRUE); }
                          : +[](GtkWindow* window) { gtk_window_set_keep_above(window, FALSE); };
    return request_state(request, &WmState::above, on_top);
}

VoidResult WebViewWindow::minimize()
{
    return request_state(gtk_window_iconify, &WmState::hidden, true);
}

Result<bool> WebViewWindow::is_minimized()
{
    return read_state_flag(&WmState::hidden, GDK_WINDOW_STATE_ICONIFIED);
}

VoidResult WebViewWindow::unminimize()
{
    return request_state(gtk_window_deiconify, &WmState::hidden, false);
}

VoidResult WebViewWindow::maximize()
{
    return request_state(gtk_window_maximize, &WmState::maximized, true);
}

VoidResult WebViewWindow::unmaximize()
{
    return request_state(gtk_window_unmaximize, &WmState::maximized, false);
}

Result<bool> WebViewWindow::is_maximized()
{
    return read_state_flag(&WmState::maximized, GDK_WINDOW_STATE_MAXIMIZED);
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
    auto frame = physical_frame(m_window);
    if (!frame)
        return fail("window is closed");
    return PhysicalPosition { frame->x, frame->y };
}

Result<PhysicalSize> WebViewWindow::outer_size()
{
    auto frame = physical_frame(m_window);
    if (!frame)
        return fail("window is closed");
    return PhysicalSize { frame->width, frame->height };
}

Result<PhysicalSize> WebViewWindow::screen_size()
{
    GdkWindow* window = gdk_window_of(m_window);
    if (window == nullptr)
        return fail("window is closed");
    GdkWindow* root = gdk_screen_get_root_window(gdk_window_get_screen(window));
    double scale = scale_factor();
    return PhysicalSize { physical(gdk_window_get_width(root), scale), physical(gdk_window_get_height(root), scale) };
}

Result<PhysicalSize> WebViewWindow::inner_size()
{
    if (m_window == nullptr)
        return fail("window is closed");
    int width = 0;
    int height = 0;
    gtk_window_get_size(GTK_WINDOW(m_window), &width, &height);
    double scale = scale_factor();
    return PhysicalSize { physical(width, scale), physical(height, scale) };
}

double WebViewWindow::scale_factor()
{
    return m_window == nullptr ? 1.0 : static_cast<double>(gtk_widget_get_scale_factor(m_window));
}

VoidResult WebViewWindow::set_size(LogicalSize size)
{
    if (m_window == nullptr)
        return fail("window is closed");
    if (!(size.width >= 1 && size.height >= 1) || size.width > 1e6 || size.height > 1e6)
        return fail("invalid window size");
    gtk_window_resize(GTK_WINDOW(m_window), static_cast<int>(std::lround(size.width)),
                      static_cast<int>(std::lround(size.height)));
    return {};
}

VoidResult WebViewWindow::set_position(LogicalPosition position)
{
    if (m_window == nullptr)
        return fail("window is closed");
    if (!std::isfinite(position.x) || !std::isfinite(position.y) || std::fabs(position.x) > 1e6
        || std::fabs(position.y) > 1e6)
        return fail("invalid window position");
    gtk_window_move(GTK_WINDOW(m_window), static_cast<int>(std::lround(position.x)),
                    static_cast<int>(std::lround(position.y)));
    return {};
}

VoidResult WebViewWindow::start_dragging()
{
    if (m_window == nullptr)
        return fail("window is closed");
    if (m_held_press == nullptr)
        return fail("no mouse button is pressed");
    GdkEventButton const& press = m_held_press->button;
    gtk_window_begin_move_drag(GTK_WINDOW(m_window), static_cast<int>(press.button), static_cast<int>(press.x_root),
                               static_cast<int>(press.y_root), press.time);
    forget_press(); // the window manager owns the pointer now; the release goes to it
    return {};
}

VoidResult WebViewWindow::apply_vibrancy()
{
    if (m_window == nullptr)
        return fail("window is closed");
    return fail("not supported on this platform");
}

}
