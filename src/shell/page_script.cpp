// The page side of the bridge. The script is constant text; only the launch key and the window
// label are put in, each as a JSON string literal passed as an argument of the outer function.
// The key lives in that closure: page scripts can call invoke() but never read the key, and the
// channel's postMessage is captured before any page script runs so it cannot be replaced under us.
#include "shell/page_script.hpp"

#include <nlohmann/json.hpp>

namespace quorvel::shell {

namespace {

// The text is the inside of a function: its early returns and the names launchKey, windowLabel,
// channelName and dragAttribute work only within the wrapper that bridge_script adds. It installs
// nothing in a sub-frame, on a second run or without the channel. A refused argument is named by
// its path: {value: {x: NaN}} for command c gives "invalid args `value` for command `c`: invalid
// value: NaN, expected a finite number (at value.x)". The root counts as a level, so 256 nested
// containers pass and the next is refused.
constexpr std::string_view BRIDGE_BODY = R"js(
  'use strict';
  if (window.top !== window || Object.prototype.hasOwnProperty.call(window, '__QUORVEL_SHELL__')) return;
  const handlers = window.webkit && window.webkit.messageHandlers;
  const channel = handlers && handlers[channelName];
  if (!channel) return;
  const post = channel.postMessage.bind(channel);
  const freeze = Object.freeze;
  const listeners = new Map();
  let nextListenerId = 1;

  function errorText(error) {
    if (typeof error === 'string') return error;
    if (error && typeof error.message === 'string') return error.message;
    return String(error);
  }

  // Arguments cross to the core as JSON. A value JSON cannot carry is refused here, at once and
  // with an argument error: posted as it is, a function, a symbol or a DOM node leaves the call
  // unanswered, NaN and Infinity silently become null (a NaN due date would clear the due date),
  // and a value nested thousands deep crashes the page's web process. The walk keeps its own
  // stack, so a deep value cannot overflow the script's.
  const MAX_ARGUMENT_DEPTH = 256;
  const tagOf = Function.prototype.call.bind(Object.prototype.toString);
  const isArray = Array.isArray;
  const ownKeys = Object.keys;
  const isFiniteNumber = Number.isFinite;

  function leafProblem(value) {
    switch (typeof value) {
      case 'string':
      case 'boolean':
      case 'undefined':
        return null;
      case 'number':
        return isFiniteNumber(value) ? null : 'invalid value: ' + String(value) + ', expected a finite number';
      case 'object': {
        if (value === null || isArray(value)) return null;
        const tag = tagOf(value);
        if (tag === '[object Object]' || tag === '[object Date]') return null;
        return 'invalid type: ' + tag.slice(8, -1) + ' object, expected JSON data';
      }
      default:
        return 'invalid type: ' + typeof value + ', expected JSON data';
    }
  }

  function isContainer(value) {
    return typeof value === 'object' && value !== null && (isArray(value) || tagOf(value) === '[object Object]');
  }

  // [segments of the path to the first value JSON cannot carry, what is wrong], or null.
  function unsendable(root) {
    const problem = leafProblem(root);
    if (problem !== null) return [[], problem];
    if (!isContainer(root)) return null;
    const open = [{ value: root, keys: ownKeys(root), next: 0 }];
    const path = [];
    while (open.length > 0) {
      const top = open[open.length - 1];
      if (top.next === top.keys.length) {
        open.pop();
        path.pop();
        continue;
      }
      const key = top.keys[top.next++];
      const segment = isArray(top.value) ? '[' + key + ']' : (open.length === 1 ? key : '.' + key);
      const child = top.value[key];
      const childProblem = leafProblem(child);
      if (childProblem !== null) return [path.concat([segment]), childProblem];
      if (!isContainer(child)) continue;
      for (const frame of open) {
        if (frame.value === child) return [path.concat([segment]), 'circular reference, expected JSON data'];
      }
      if (open.length >= MAX_ARGUMENT_DEPTH)
        return [path.concat([segment]), 'nested deeper than ' + MAX_ARGUMENT_DEPTH + ' levels'];
      path.push(segment);
      open.push({ value: child, keys: ownKeys(child), next: 0 });
    }
    return null;
  }

  function argumentError(cmd, found) {
    const [segments, problem] = found;
    const command = ' for command `' + String(cmd) + '`: ';
    if (segments.length === 0) return 'invalid args' + command + problem;
    let where = segments.join('');
    if (where.length > 64) where = where.slice(0, 64) + '…';
    const inside = segments.length > 1 ? ' (at ' + where + ')' : '';
    return 'invalid args `' + segments[0] + '`' + command + problem + inside;
  }

  function invoke(cmd, args) {
    let sent;
    try {
      const found = unsendable(args);
      if (found !== null) return Promise.reject(argumentError(cmd, found));
      sent = post({ key: launchKey, cmd: cmd, args: args === undefined ? {} : args });
    } catch (error) {
      return Promise.reject(errorText(error));
    }
    return Promise.resolve(sent).then(
      (reply) => {
        if (typeof reply === 'string') return JSON.parse(reply);
        throw reply && typeof reply.error === 'string' ? reply.error : 'invalid reply from the shell';
      },
      (error) => { throw errorText(error); });
  }

  function listen(event, handler) {
    if (typeof handler !== 'function') return Promise.reject('listen needs a handler function');
    const id = nextListenerId++;
    return invoke('plugin:event|listen', { event: event, handler: id }).then(() => {
      let forEvent = listeners.get(event);
      if (!forEvent) {
        forEvent = new Map();
        listeners.set(event, forEvent);
      }
      forEvent.set(id, handler);
      return function unlisten() {
        const current = listeners.get(event);
        if (!current || !current.delete(id)) return Promise.resolve();
        if (current.size === 0) listeners.delete(event);
        return invoke('plugin:event|unlisten', { event: event, eventId: id }).then(() => undefined, () => undefined);
      };
    });
  }

  function deliver(event, payloadJson) {
    const forEvent = listeners.get(event);
    if (!forEvent) return;
    let payload;
    try {
      payload = JSON.parse(payloadJson);
    } catch (error) {
      return;
    }
    for (const [id, handler] of Array.from(forEvent)) {
      try {
        handler({ event: event, id: id, payload: payload });
      } catch (error) {
        console.error('[shell] listener of ' + event + ' failed:', error);
      }
    }
  }

  function windowCommand(name) {
    return () => invoke('plugin:window|' + name, { label: windowLabel });
  }
  function windowSetter(name) {
    return (value) => invoke('plugin:window|' + name, { label: windowLabel, value: value });
  }
  const currentWindow = freeze({
    label: windowLabel,
    innerSize: windowCommand('inner_size'),
    outerSize: windowCommand('outer_size'),
    outerPosition: windowCommand('outer_position'),
    scaleFactor: windowCommand('scale_factor'),
    isMaximized: windowCommand('is_maximized'),
    isMinimized: windowCommand('is_minimized'),
    isAlwaysOnTop: windowCommand('is_always_on_top'),
    maximize: windowCommand('maximize'),
    unmaximize: windowCommand('unmaximize'),
    unminimize: windowCommand('unminimize'),
    toggleMaximize: windowCommand('internal_toggle_maximize'),
    show: windowCommand('show'),
    setFocus: windowCommand('set_focus'),
    startDragging: windowCommand('start_dragging'),
    setSize: windowSetter('set_size'),
    setPosition: windowSetter('set_position'),
    listen: listen,
  });
  const getCurrent = () => currentWindow;

  const shell = {
    invoke: invoke,
    listen: listen,
    event: freeze({ listen: listen }),
    window: freeze({ getCurrent: getCurrent }),
    getCurrentWindow: getCurrent,
    currentWindow: currentWindow,
    plugins: {},
  };
  Object.defineProperty(shell, '__deliver', { value: deliver });
  Object.defineProperty(window, '__QUORVEL_SHELL__', { value: freeze(shell), enumerable: true });

  // Drag regions: a press on a marked element followed by a move hands the pointer to the window
  // manager; a double click toggles maximise. Starting on the first move (not on the press) keeps
  // the double click intact.
  function inDragRegion(target) {
    const element = target instanceof Element ? target.closest('[' + dragAttribute + ']') : null;
    return element !== null && element.getAttribute(dragAttribute) !== 'false';
  }
  let pressedInRegion = false;
  document.addEventListener('mousedown', (e) => {
    pressedInRegion = e.button === 0 && e.detail < 2 && inDragRegion(e.target);
  }, true);
  document.addEventListener('mousemove', (e) => {
    if (!pressedInRegion) return;
    pressedInRegion = false;
    if ((e.buttons & 1) === 1) currentWindow.startDragging().catch(() => undefined);
  }, true);
  document.addEventListener('mouseup', () => { pressedInRegion = false; }, true);
  document.addEventListener('dblclick', (e) => {
    if (e.button === 0 && inDragRegion(e.target)) currentWindow.toggleMaximize().catch(() => undefined);
  }, true);
)js";

// Also a function body: `event` and `payload` must be supplied by whoever runs it. `payload` has
// to be a string of JSON text, because deliver() parses it and silently drops the event if that
// fails. The test of `shell` covers pages where the bridge returned early and installed nothing.
// deliver() parses once and gives all handlers the same object, and it walks a copy of the
// listener map, so a handler may call unlisten while it runs.
constexpr std::string_view EVENT_DELIVERY_BODY = R"js(
  const shell = window.__QUORVEL_SHELL__;
  if (shell && typeof shell.__deliver === 'function') shell.__deliver(event, payload);
)js";

std::string literal(std::string_view text)
{
    return nlohmann::json(std::string(text)).dump(-1, ' ', true, nlohmann::json::error_handler_t::replace);
}

}

// Builds the whole script for one window: a function expression around the constant body, called
// on the spot with four literals. With key k and label main the result has the form (function
// (launchKey, windowLabel, ...) {...})("k", "main", ...); and a newline. The returned text
// contains the launch key in readable form, so it must be handled with the same care as the key,
// for instance kept out of logs.
std::string bridge_script(std::string_view launch_key, std::string_view window_label)
{
    // These names are the ones the body uses, so renaming one here means renaming it there. They
    // are matched to the values by position alone.
    std::string script = "(function (launchKey, windowLabel, channelName, dragAttribute) {";
    // The body is added as it stands, with no placeholders to fill in, so nothing in the key or
    // label can change its code.
    script += BRIDGE_BODY;
    // Closes the function and opens its argument list. The parentheses around the function make it
    // an expression, which is what allows the immediate call.
    script += "})(";
    // The order must be that of the parameter list above. All four values are strings, so a swap
    // would still compile and run: the label would be sent as the key, for example.
    script += literal(launch_key) + ", " + literal(window_label) + ", " + literal(BRIDGE_CHANNEL) + ", "
        + literal(DRAG_REGION_ATTRIBUTE);
    script += ");\n";
    return script;
}

// The view points at a string constant, so it stays valid for the whole run and needs no copy. The
// text is the same for every event; what changes is passed as `event` and `payload`, so no event
// data has to be escaped into the script.
std::string_view event_delivery_body()
{
    return EVENT_DELIVERY_BODY;
}

}
