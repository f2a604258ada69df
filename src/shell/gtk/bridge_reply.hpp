// The page's bridge channel on WebKitGTK: a script message with reply goes to App for checking
// and routing, and App's answer goes back to the page as a JS value built from the reply's JSON
// text. Script text is never built from the message.
#pragma once

#include "shell/app.hpp"

#include <string>

typedef struct _WebKitWebView WebKitWebView;
typedef struct _JSCValue JSCValue;
typedef struct _WebKitScriptMessageReply WebKitScriptMessageReply;

namespace quorvel::shell::gtk {

// Hands the message `value` from `web_view` (showing the window `window_label`) to `app` and keeps
// `reply` (a reference of its own) until App answers, on the main thread, now or later.
void answer_bridge_message(App& app, std::string const& window_label, WebKitWebView* web_view, JSCValue* value,
                           WebKitScriptMessageReply* reply);

}
