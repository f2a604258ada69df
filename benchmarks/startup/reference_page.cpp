// The baseline of the start-up benchmark: the least a WebKitGTK program needs to do what the app
// does at start — a 400×600 window, a page served on a secure custom scheme, one script message
// with reply, painted the way the app paints (the app's hardware-acceleration policy: no GL
// compositing unless QUORVEL_HARDWARE_ACCELERATION asks for it). It creates the file named by its
// first argument right after its first reply, as the app does in test builds
// (QUORVEL_FIRST_REPLY_MARKER). Its second argument is the folder for the web view's storage.
#include "shell/gtk/hardware_acceleration.hpp"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <string>

namespace {

constexpr char const PAGE[] = R"html(<!doctype html>
<html><head><meta charset="utf-8"><title>reference</title></head>
<body><script type="module">
  window.webkit.messageHandlers.bench.postMessage({ cmd: 'hello', args: {} });
</script></body></html>)html";

char const* g_marker = nullptr;
bool g_replied = false;

void serve(WebKitURISchemeRequest* request, gpointer)
{
    GInputStream* stream = g_memory_input_stream_new_from_data(PAGE, sizeof PAGE - 1, nullptr);
    WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, sizeof PAGE - 1);
    webkit_uri_scheme_response_set_content_type(response, "text/html");
    webkit_uri_scheme_request_finish_with_response(request, response);
    g_object_unref(response);
    g_object_unref(stream);
}

gboolean on_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply, gpointer)
{
    JSCValue* answer = jsc_value_new_from_json(jsc_value_get_context(value), R"({"ok":true,"value":null})");
    webkit_script_message_reply_return_value(reply, answer);
    g_object_unref(answer);
    if (!g_replied) {
        g_replied = true;
        if (std::FILE* file = std::fopen(g_marker, "w"))
            std::fclose(file);
    }
    return TRUE;
}

}

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s <marker file> <storage folder>\n", argv[0]);
        return 2;
    }
    g_marker = argv[1];
    std::string data = std::string(argv[2]) + "/data";
    std::string cache = std::string(argv[2]) + "/cache";
    gtk_init(&argc, &argv);

    WebKitWebsiteDataManager* manager = webkit_website_data_manager_new(
        "base-data-directory", data.c_str(), "base-cache-directory", cache.c_str(), nullptr);
    WebKitWebContext* context = webkit_web_context_new_with_website_data_manager(manager);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
    webkit_security_manager_register_uri_scheme_as_secure(security, "bench-app");
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, "bench-app");
    webkit_web_context_register_uri_scheme(context, "bench-app", serve, nullptr, nullptr);

    WebKitUserContentManager* content = webkit_user_content_manager_new();
    webkit_user_content_manager_register_script_message_handler_with_reply(content, "bench", nullptr);
    g_signal_connect(content, "script-message-with-reply-received::bench", G_CALLBACK(on_message), nullptr);

    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_default_size(GTK_WINDOW(window), 400, 600);
    WebKitSettings* settings = webkit_settings_new();
    webkit_settings_set_hardware_acceleration_policy(settings, quorvel::shell::gtk::hardware_acceleration_policy());
    GtkWidget* view = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager",
                                              content, "settings", settings, nullptr));
    gtk_container_add(GTK_CONTAINER(window), view);
    g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
    gtk_widget_show_all(window);
    webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), "bench-app://localhost/");
    gtk_main();

    g_object_unref(settings);
    g_object_unref(content);
    g_object_unref(context);
    g_object_unref(manager);
    return 0;
}
