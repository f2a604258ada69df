// Navigation and new-window requests are decided here; every other kind of policy decision is
// WebKit's own. A page that tries to leave the app origin stays where it is.
#include "shell/gtk/navigation_policy.hpp"

#include "shell/bridge.hpp"
#include "shell/system_opener.hpp"

#include <webkit2/webkit2.h>

#include <string_view>

namespace quorvel::shell::gtk {

namespace {

bool is_openable_externally(char const* uri)
{
    g_autofree char* scheme = g_uri_parse_scheme(uri);
    if (scheme == nullptr)
        return false;
    g_autofree char* lowered = g_ascii_strdown(scheme, -1);
    std::string_view name(lowered);
    return name == "http" || name == "https" || name == "mailto" || name == "tel";
}

}

bool decide_navigation(WebKitPolicyDecision* decision, int type, std::string const& page_scheme)
{
    auto decision_type = static_cast<WebKitPolicyDecisionType>(type);
    if (decision_type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION
        && decision_type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION)
        return false;

    WebKitNavigationAction* action
        = webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    char const* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    if (uri == nullptr) {
        webkit_policy_decision_ignore(decision);
        return true;
    }
    if (decision_type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && is_app_page(uri, page_scheme)) {
        webkit_policy_decision_use(decision);
        return true;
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
    return true;
}

}
