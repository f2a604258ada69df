// A reply dropped unanswered makes WebKit answer undefined, which the bridge script turns into a
// rejection; so the reply channel is owned by App's answer callback until it runs.
#include "shell/gtk/bridge_reply.hpp"

#include "shell/bridge.hpp"
#include "shell/gtk/gobject_ptr.hpp"

#include <webkit2/webkit2.h>

#include <memory>
#include <optional>
#include <string_view>

namespace quorvel::shell::gtk {

namespace {

// The reply channel of one bridge message and the JS context its answer is built in.
struct PendingReply {
    GObjectPtr<JSCContext> context;
    OwnedPtr<WebKitScriptMessageReply, webkit_script_message_reply_unref> reply;
};

}

void answer_bridge_message(App& app, std::string const& window_label, WebKitWebView* web_view, JSCValue* value,
                           WebKitScriptMessageReply* reply)
{
    auto pending = std::make_shared<PendingReply>(PendingReply {
        take_ref(jsc_value_get_context(value)),
        OwnedPtr<WebKitScriptMessageReply, webkit_script_message_reply_unref>(webkit_script_message_reply_ref(reply)),
    });
    g_autofree char* json = jsc_value_to_json(value, 0);
    std::optional<std::string_view> message;
    if (json != nullptr)
        message = std::string_view(json);

    PageCaller caller;
    caller.window_label = window_label;
    if (web_view != nullptr) {
        if (char const* uri = webkit_web_view_get_uri(web_view))
            caller.page_uri = uri;
    }
    app.handle_page_message(message, caller, [pending](EncodedReply encoded) {
        // A result goes as a string holding its JSON text (the page parses it once); an error as
        // the object {ok: false, error: text}, so the page tells the two apart. The text is
        // handed over, not copied: a long task list is megabytes.
        auto* owned = new std::string(std::move(encoded.text));
        g_autoptr(GBytes) bytes = g_bytes_new_with_free_func(owned->data(), owned->size(),
                                                             [](gpointer data) { delete static_cast<std::string*>(data); }, owned);
        g_autoptr(JSCValue) text = jsc_value_new_string_from_bytes(pending->context.get(), bytes);
        if (encoded.ok) {
            webkit_script_message_reply_return_value(pending->reply.get(), text);
            return;
        }
        g_autoptr(JSCValue) answer = jsc_value_new_object(pending->context.get(), nullptr, nullptr);
        g_autoptr(JSCValue) no = jsc_value_new_boolean(pending->context.get(), FALSE);
        jsc_value_object_set_property(answer, "ok", no);
        jsc_value_object_set_property(answer, "error", text);
        webkit_script_message_reply_return_value(pending->reply.get(), answer);
    });
}

}
