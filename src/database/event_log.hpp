// The store's entry to the event log: the data directory of a StoreDir, and the quoted debug
// form in which the store writes optional texts into its log lines.
#pragma once

#include "database/store_dir.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace quorvel::database {

// Appends "<now RFC 3339 UTC> | <message>" to events.log in the data directory of `store`
// (resolved and created as every store operation does). Never fails: when the directory cannot
// be found or made, or the file cannot be written, the line is dropped silently.
// Thread-safe.
void log_event(StoreDir const& store, std::string_view message) noexcept;

// The debug form of an optional text in log lines: None when absent, otherwise Some("…") with
// quotation marks and backslashes escaped by a backslash, NUL, tab, carriage return and line
// feed as \0 \t \r \n, and other non-printing characters (control, format, separator and
// private-use characters) as \u{hex} in lowercase without leading zeros. Bytes that are not
// UTF-8 are written as \u{fffd}.
std::string debug_form(std::optional<std::string_view> text);

}
