// The wire format of the page bridge, kept apart from WebKit so it can be tested on hostile
// input: parsing a page's request, encoding the reply, the per-launch key and the origin check.
#pragma once

#include "util/result.hpp"

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace quorvel::shell {

// One request as the page's bridge script posts it: {"key": ..., "cmd": ..., "args": ...}.
struct PageRequest {
    std::string key;
    std::string command;
    nlohmann::json args; // {} when the message has no "args"
};

// The refusal every malformed or unauthorised bridge message gets. It says nothing about which
// check failed, so a page cannot probe for the key.
inline constexpr std::string_view BRIDGE_REFUSAL = "bridge request refused";

// The JSON text with every lone UTF-16 surrogate escape (\uD800 to \uDFFF not in a high-low
// pair) replaced by \uFFFD, and bytes that are not UTF-8 replaced by U+FFFD. The page's strings
// may hold lone surrogates (half of a cut emoji); the JSON text WebKit makes of them is valid JSON
// but not valid Unicode, which the JSON reader refuses.
[[nodiscard]] std::string repair_lone_surrogates(std::string_view json_text);

// Parses the message's JSON text (after repair_lone_surrogates). Fails with BRIDGE_REFUSAL when
// the text is not JSON, not an object, or lacks a string "key" or a string "cmd".
[[nodiscard]] Result<PageRequest> parse_page_request(std::string_view message_json);

// What the bridge script receives for one request. On success the result as compact JSON text,
// encoded once and parsed once by the page: a text keeps the key order that records such as Task
// fix, which an object handed across by WebKit (a dictionary) would not. On failure the command's
// error text, which reaches the page as {ok: false, error} and its promise rejects with. Invalid
// UTF-8 in strings is replaced, never thrown on.
struct EncodedReply {
    bool ok;          // true: `text` is the result's JSON text; false: `text` is the error text
    std::string text;
};
[[nodiscard]] EncodedReply encode_reply(Result<nlohmann::ordered_json> const& reply);

// A result already written as JSON text: compact, one value, valid UTF-8 (as encode_reply would
// write it). A long list is written this way record by record, never built as one JSON value
// first, which would take several times the time and memory of the text itself.
struct JsonText {
    std::string text;
};
// The text passes through as it is.
[[nodiscard]] EncodedReply encode_reply(Result<JsonText> reply);
// `value` written as encode_reply writes a result.
[[nodiscard]] JsonText to_json_text(nlohmann::ordered_json const& value);

// A fresh per-launch key: 32 bytes from the kernel's random source, as 64 hex digits.
// Aborts the process when the random source fails (there is no safe key without it).
[[nodiscard]] std::string generate_launch_key();

// Compares two keys in time that depends only on their lengths.
[[nodiscard]] bool launch_keys_equal(std::string_view expected, std::string_view given);

// "scheme://localhost", the origin of the page served on the app's own scheme.
[[nodiscard]] std::string app_origin(std::string_view page_scheme);

// Whether `uri` is a page of the app origin: scheme `page_scheme` (any case), host "localhost",
// no user info, no port. Anything unparseable is not.
[[nodiscard]] bool is_app_page(std::string_view uri, std::string_view page_scheme);

// Event names the page can listen to and the core can emit: non-empty, at most 256 bytes, made of
// ASCII letters, digits and "-", "/", ":", "_".
[[nodiscard]] bool is_valid_event_name(std::string_view name);

}
