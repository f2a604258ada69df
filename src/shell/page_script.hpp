// The script the shell puts into every page of the app origin at document start (top frame only).
#pragma once

#include <string>
#include <string_view>

namespace quorvel::shell {

// The name of the script-message channel the bridge script posts to.
inline constexpr char const* BRIDGE_CHANNEL = "quorvel";

// The attribute that marks an element as a drag region of the frameless window: a press and move
// on it moves the window, a double click toggles maximise; the value "false" opts an element (and
// what it contains) out.
inline constexpr char const* DRAG_REGION_ATTRIBUTE = "data-quorvel-drag-region";

// The bridge: defines window.__QUORVEL_SHELL__ with
//   invoke(cmd, args) -> Promise of the reply; a refused call or a command error rejects with
//                        the plain error string;
//   listen(event, handler) / event.listen -> Promise of an unlisten function; the handler gets
//                        {event, id, payload};
//   window.getCurrent() / getCurrentWindow() -> the handle of this page's window;
//   plugins -> an object the modules' page scripts fill;
// and the drag-region handler. `launch_key` stays in the script's closure; both values are
// embedded as JSON string literals.
[[nodiscard]] std::string bridge_script(std::string_view launch_key, std::string_view window_label);

// JavaScript function body that hands one core event to the page's listeners, for a call with the
// arguments `event` (the name) and `payload` (the payload's JSON text).
[[nodiscard]] std::string_view event_delivery_body();

}
