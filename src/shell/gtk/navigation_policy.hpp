// Where the web view may go: only the app's own pages load in it; a link the user followed to the
// web, mail or a phone number goes to the desktop's opener; nothing else goes anywhere.
#pragma once

#include <string>

typedef struct _WebKitPolicyDecision WebKitPolicyDecision;

namespace quorvel::shell::gtk {

// Decides a "decide-policy" request of type `type` (a WebKitPolicyDecisionType) for a web view
// whose app pages use `page_scheme`. Answers whether it decided; a response decision is left to
// WebKit (false).
bool decide_navigation(WebKitPolicyDecision* decision, int type, std::string const& page_scheme);

}
