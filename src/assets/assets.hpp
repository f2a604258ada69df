// The page's files, embedded in the executable at build time (see tools/asset_table_gen), and the
// lookup that answers a request of the app's own scheme. Holds no state and never touches the
// file system; safe to call from any thread.
#pragma once

#include "assets/asset_table.hpp"

#include <span>
#include <string>
#include <string_view>

namespace quorvel::assets {

// The entry whose key is exactly `key` ("/" + path, e.g. "/index.html"), or nullptr.
// One hash of the key and one comparison.
const Asset* find(std::string_view key);

// The entry that answers a request for `request_path`, the path component of the request URI
// (still percent-encoded, without query or fragment). The path is percent-decoded and one
// trailing "/" dropped; an empty path means "/index.html". Then, first hit wins: the path itself,
// the path + ".html", the path + "/index.html", "/index.html". So every client-side route gets
// index.html. A path that cannot be decoded (a bad escape, an encoded NUL) matches no file and
// gets index.html too. nullptr only when the table has no "/index.html".
const Asset* resolve(std::string_view request_path);

// The file's bytes, decompressed. The generator checks every stream when it builds the table, so
// a stream that fails here means the executable itself is damaged: this prints a message and
// aborts rather than serve broken bytes.
std::string decompress(const Asset& asset);

// Every entry, sorted by key.
std::span<const Asset> all();

// The same lookups on another table (the generator's output for a test folder).
const Asset* find(const AssetTable& table, std::string_view key);
const Asset* resolve(const AssetTable& table, std::string_view request_path);

namespace detail {
// Defined by the generated source: the table of the page's build folder.
const AssetTable& embedded_table();
}

}
